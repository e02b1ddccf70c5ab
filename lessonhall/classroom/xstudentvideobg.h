#pragma once

#include <QFrame>
#include <QRect>

class QLabel;
class XBorderLabel;

// The coloured seat background of a video tile in the bottom bar: a seat picture on a purple card with a
// strip below it, and an overlay of the same picture that stands in while a student is on stage.
class XStudentVideoBG : public QFrame {
  Q_OBJECT

 public:
  explicit XStudentVideoBG(QWidget* parent = nullptr);

  void setPicture(int n);
  void showOverlay(bool on);
  // The frame's rectangle in screen coordinates.
  QRect globalRect() const;

  int picture() const { return m_pictureNumber; }
  XBorderLabel* pictureLabel() const { return m_picture; }
  QLabel* overlay() const { return m_overlay; }

 private:
  XBorderLabel* m_picture = nullptr;
  int m_pictureNumber = 0;
  QLabel* m_overlay = nullptr;
};
