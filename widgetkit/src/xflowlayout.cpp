/*
 * Lays items out left to right and wraps to a new line when the next item would pass the right
 * edge, so the height depends on the width offered. One pass, doLayout, serves both uses:
 * heightForWidth measures without moving anything, and setGeometry places each item at its size
 * hint. A spacing given as negative falls back to the owner's style or to the parent layout's
 * spacing.
 */
#include "widgetkit/xflowlayout.h"

#include <QApplication>
#include <QWidget>

XFlowLayout::XFlowLayout(QWidget* parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpace(hSpacing), m_vSpace(vSpacing) {
  setContentsMargins(margin, margin, margin, margin);
}

// This constructor leaves the layout without a parent; it is attached later, such as by
// QWidget::setLayout.
XFlowLayout::XFlowLayout(int margin, int hSpacing, int vSpacing) : m_hSpace(hSpacing), m_vSpace(vSpacing) {
  setContentsMargins(margin, margin, margin, margin);
}

XFlowLayout::~XFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void XFlowLayout::addItem(QLayoutItem* item) {
  m_items.append(item);
}

int XFlowLayout::horizontalSpacing() const {
  // A negative stored spacing asks the owner; smartSpacing gives -1 when there is no owner, and
  // doLayout then asks per item.
  return m_hSpace >= 0 ? m_hSpace : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int XFlowLayout::verticalSpacing() const {
  return m_vSpace >= 0 ? m_vSpace : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int XFlowLayout::count() const {
  return m_items.size();
}

QLayoutItem* XFlowLayout::itemAt(int index) const {
  return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* XFlowLayout::takeAt(int index) {
  return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations XFlowLayout::expandingDirections() const {
  return {};
}

bool XFlowLayout::hasHeightForWidth() const {
  return true;
}

int XFlowLayout::heightForWidth(int width) const {
  // Measuring only: testOnly keeps doLayout from moving any item.
  return doLayout(QRect(0, 0, width, 0), true);
}

void XFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, false);
}

QSize XFlowLayout::sizeHint() const {
  // The hint is the widest and tallest minimum of any item plus the margins, so at minimum each
  // item fits alone on a line.
  return minimumSize();
}

QSize XFlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
  int left = 0, top = 0, right = 0, bottom = 0;
  getContentsMargins(&left, &top, &right, &bottom);
  size += QSize(left + right, top + bottom);
  return size;
}

int XFlowLayout::styleSpacing(QLayoutItem* item, Qt::Orientation orientation) const {
  // A widget item takes its style's spacing between two push buttons.
  if (QWidget* widget = item->widget())
    return widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, orientation);
  // Spacers and nested layouts have no widget: they take the layout spacing of the layout's widget's
  // style, or of the application's.
  const QStyle* style = parentWidget() ? parentWidget()->style() : QApplication::style();
  if (!style) return 0;
  const QStyle::PixelMetric pm =
      orientation == Qt::Horizontal ? QStyle::PM_LayoutHorizontalSpacing : QStyle::PM_LayoutVerticalSpacing;
  return qMax(0, style->pixelMetric(pm, nullptr, parentWidget()));
}

// Returns the height used. For example, an inner width of 100 (right edge 99) with 60-wide,
// 20-high items and a spacing of 10 puts item one at x 0; item two would end at 129 > 99, so it
// wraps to y 30, and the result is 30 + 20 + bottom margin.
int XFlowLayout::doLayout(const QRect& rect, bool testOnly) const {
  int left = 0, top = 0, right = 0, bottom = 0;
  getContentsMargins(&left, &top, &right, &bottom);
  const QRect effective = rect.adjusted(+left, +top, -right, -bottom);
  int x = effective.x();
  int y = effective.y();
  int lineHeight = 0;

  for (QLayoutItem* item : m_items) {
    int spaceX = horizontalSpacing();
    if (spaceX == -1) spaceX = styleSpacing(item, Qt::Horizontal);
    int spaceY = verticalSpacing();
    if (spaceY == -1) spaceY = styleSpacing(item, Qt::Vertical);

    const QSize hint = item->sizeHint();
    int nextX = x + hint.width() + spaceX;
    // The first item of a line stays on it, however wide it is.
    if (nextX - spaceX > effective.right() && lineHeight > 0) {
      x = effective.x();
      y = y + lineHeight + spaceY;
      nextX = x + hint.width() + spaceX;
      lineHeight = 0;
    }
    if (!testOnly) item->setGeometry(QRect(QPoint(x, y), hint));
    x = nextX;
    lineHeight = qMax(lineHeight, hint.height());
  }
  // The result is measured from the rect's top, so it includes the top margin through y and adds
  // the bottom margin.
  return y + lineHeight - rect.y() + bottom;
}

int XFlowLayout::smartSpacing(QStyle::PixelMetric pm) const {
  QObject* owner = parent();
  if (!owner) return -1;
  if (owner->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(owner);
    return widget->style()->pixelMetric(pm, nullptr, widget);
  }
  // A parent that is not a widget is taken as a layout, and its spacing is used.
  return static_cast<QLayout*>(owner)->spacing();
}
