/*
 * Builds the bottom strip as two layers placed in the same grid cell. The back layer holds the
 * bar's picture, pushed to the bottom centre, and the front layer holds six seat tiles in a row
 * with margins scaled to the screen. seatRects reads each tile's picture area in screen
 * coordinates, so its result depends on the widget having been laid out and shown.
 */
#include "xbottomwidget.h"

#include "xstudentvideobg.h"

#include <widgetkit/widgetkit.h>
#include <widgetkit/ximagebuttons.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

XBottomWidget::XBottomWidget(QWidget* parent) : QWidget(parent) {
  setStyleSheet(QStringLiteral("{background-color:blue}"));
  // Both layers go into cell 0,0 and overlap; the front layer is created later, so the seats are
  // painted above the picture.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);

  // Behind the seats: the bar's picture, centred at the bottom.
  auto* back = new QWidget(this);
  back->setObjectName(QStringLiteral("bottomBackLayer"));
  auto* column = new QVBoxLayout(back);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addStretch();
  auto* picture = new XBorderLabel(QStringLiteral("/pic_zbj_xsq"), true, back);
  picture->setObjectName(QStringLiteral("bottomPicture"));
  column->addWidget(picture, 0, Qt::AlignHCenter | Qt::AlignBottom);
  grid->addWidget(back, 0, 0);

  auto* front = new QWidget(this);
  front->setObjectName(QStringLiteral("bottomSeatLayer"));
  auto* row = new QHBoxLayout(front);
  row->setContentsMargins(static_cast<int>(widgetkit::widthByScreen(66)), static_cast<int>(widgetkit::heightByScreen(5)),
                          static_cast<int>(widgetkit::widthByScreen(67)), static_cast<int>(widgetkit::heightByScreen(7)));
  row->setSpacing(widgetkit::smallRatioScale(14));
  // The loop index also picks each tile's picture, so seat n shows picture n.
  for (int n = 0; n < 6; ++n) {
    auto* tile = new XStudentVideoBG(front);
    tile->setObjectName(QStringLiteral("seatTile%1").arg(n));
    tile->setPicture(n);
    row->addWidget(tile);
    m_tiles.append(tile);
  }
  grid->addWidget(front, 0, 0);
}

QList<QRect> XBottomWidget::seatRects() const {
  QList<QRect> rects;
  for (XStudentVideoBG* tile : m_tiles) {
    const QWidget* area = tile->pictureLabel();
    rects.append(QRect(area->mapToGlobal(QPoint(0, 0)), area->size()));
  }
  return rects;
}
