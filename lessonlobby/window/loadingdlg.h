#pragma once

#include <QWidget>

class QLabel;
class QMovie;

namespace lobby {

// The launcher's stand-alone loading dialog: the animated loading picture in a frameless, translucent
// dialog on top. One per process, made on first request and forgotten when it is destroyed.
class loadingDlg : public QWidget {
  Q_OBJECT

 public:
  static loadingDlg* instance();
  ~loadingDlg() override;

  QLabel* label() const { return m_label; }
  QMovie* movie() const { return m_movie; }

 public slots:
  void showDialog();
  void closeDialog();

 signals:
  void CloseShadeSignal();

 private:
  loadingDlg();

  QLabel* m_label = nullptr;
  QMovie* m_movie = nullptr;
  static loadingDlg* s_instance;
};

}  // namespace lobby
