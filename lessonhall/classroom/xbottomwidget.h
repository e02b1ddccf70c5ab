#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

class XStudentVideoBG;

// The strip under the courseware page in lessons where the students' cameras are on: six coloured seats
// in a row whose picture areas become the places of the classmates' video tiles.
class XBottomWidget : public QWidget {
  Q_OBJECT

 public:
  explicit XBottomWidget(QWidget* parent = nullptr);

  // The six seats, numbered 0 to 5 from the left.
  QList<XStudentVideoBG*> seatTiles() const { return m_tiles; }
  // For each seat in order: its picture area's top-left corner on the screen and that area's size.
  QList<QRect> seatRects() const;

 private:
  QList<XStudentVideoBG*> m_tiles;
};
