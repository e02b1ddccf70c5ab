#pragma once

#include <QImage>
#include <QWidget>

class XBorderImage;

// The pop-up of the title bar's help button: a picture with one button that asks for the classroom to be
// started again.
class XClassHelpWidget : public QWidget {
  Q_OBJECT

 public:
  // The parent is not used: the pop-up is a window of its own.
  explicit XClassHelpWidget(QWidget* parent = nullptr);

  XBorderImage* button() const { return m_button; }
  const QImage& background() const { return m_background; }

 signals:
  void reloadClassroom();

 public slots:
  void onImageClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_background;
  XBorderImage* m_button = nullptr;
};
