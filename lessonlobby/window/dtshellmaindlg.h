#pragma once

#include "dtshellbasedlg.h"

#include <QString>

class QPushButton;
namespace Ui {
class lumshellmaindlg;
}

// The launcher's window frame: a blue title bar (logo, two title labels, minimise and close buttons)
// above a content area, over the whole available screen. The buttons call the virtual slots onClose()
// and onMini(), which the lesson-list window replaces.
class DTShellMainDlg : public DTShellBaseDlg {
  Q_OBJECT

 public:
  explicit DTShellMainDlg(QWidget* parent = nullptr);
  ~DTShellMainDlg() override;

  void setContentWidget(QWidget* widget) override;
  QWidget* contentWidget() const { return m_content; }

  // Makes the button flat with its picture, 30 px square, 34 px wide under the mouse; the normal picture
  // serves on hover too when hoverImage is empty.
  static void setButtonImages(QPushButton* button, const QString& normalImage, const QString& hoverImage);

 public slots:
  virtual void onClose();
  virtual void onMini();

 protected:
  Ui::lumshellmaindlg* ui() const { return m_ui; }

 private:
  void styleTitleBar();

  Ui::lumshellmaindlg* m_ui;
  QWidget* m_content = nullptr;
};
