/*
 * Draws a thin scroll bar over the right or bottom edge of a scroll area and keeps it in step with
 * that area's own scroll bar, which bind switches off. bind links the two values in both
 * directions, copies the area's range, and installs this bar as an event filter on the area. The
 * filter places and styles the bar on resize, widens it on mouse enter and narrows it on leave.
 * Each style sheet is filled from one template per orientation. The bar is recorded on the area
 * under a per-orientation property, so binding a second bar of the same orientation takes the
 * filter away from the first.
 */
#include "widgetkit/xhoverscrollbar.h"

#include "bindername.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QVariant>

namespace {

// Property names under which a bound bar is recorded on its area, one per orientation, so one area
// can hold a vertical and a horizontal bar at once.
const char kVerticalProperty[] = "CustomVScrollBar";
const char kHorizontalProperty[] = "CustomHScrollBar";

// Placeholders as filled by scrollBarStyleSheet: %1 thickness, %2 handle radius, %3 side padding,
// %4 arrow button size, %5 border width, %6 end padding. Here %6 pads top and bottom and %3 pads
// left and right. The string is built once, on first call.
const QString& verticalTemplate() {
  static const QString text = QStringLiteral(
      "QScrollBar:vertical{border:%5px solid #E9EBF0;width:%1px;background:rgba(0, 0, 0, 0% );"
      "margin:0px, 0px, 0px, 0px;padding-top:%6px;padding-bottom:%6px;padding-left:%3px;padding-right:%3px;}"
      "QScrollBar::handle:vertical{width:%1px;background:rgba(39, 55, 77, 20% );border-radius:%2px;min-height:20;}"
      "QScrollBar::handle:vertical:hover{width:%1px;background:rgba(39, 55, 77, 35% );border-radius:%2px;min-height:20;}"
      "QScrollBar::add-line:vertical{height:%4px;width:%4px;border:none;subcontrol-position:bottom;"
      "image: url(:/images/ic_down);}"
      "QScrollBar::sub-line:vertical{height:%4px;width:%4px;border:none;subcontrol-position:top;"
      "image: url(:/images/ic_up);}"
      "QScrollBar::add-line:vertical:hover{height:%4px;width:%4px;border:%5px solid #E9EBF0;"
      "subcontrol-position:bottom;image: url(:/images/ic_down_hover);}"
      "QScrollBar::sub-line:vertical:hover{height:%4px;width:%4px;border:%5px solid #E9EBF0;"
      "subcontrol-position:top;image: url(:/images/ic_up_hover);}"
      "QScrollBar::add-page:vertical{width: %1px;background:rgba(0, 0, 0, 4% );"
      "border-bottom-left-radius: %2px;border-bottom-right-radius: %2px;}"
      "QScrollBar::sub-page:vertical{width:%1px;background:rgba(0, 0, 0, 4% );"
      "border-top-left-radius:%2px;border-top-right-radius:%2px;}");
  return text;
}

// Takes the same six arguments as the vertical template, with the padding axes swapped: %3 pads
// top and bottom and %6 pads left and right. Its arrow buttons carry no picture.
const QString& horizontalTemplate() {
  static const QString text = QStringLiteral(
      "QScrollBar:horizontal{border:%5px solid #E9EBF0;height:%1px;background:rgba(0, 0, 0, 0% );"
      "margin:0px, 0px, 0px, 0px;padding-top:%3px;padding-bottom:%3px;padding-left:%6px;padding-right:%6px;}"
      "QScrollBar::handle:horizontal{height:%1px;background:rgba(39, 55, 77, 20% );border-radius:%2px;min-width:20;}"
      "QScrollBar::handle:horizontal:hover{height:%1px;background:rgba(39, 55, 77, 20% );border-radius:%2px;min-width:20;}"
      "QScrollBar::add-line:horizontal{width:%4px;height:%4px;border:none;subcontrol-position:right;}"
      "QScrollBar::sub-line:horizontal{width:%4px;height:%4px;border:none;subcontrol-position:left;}"
      "QScrollBar::add-line:horizontal:hover{width:%4px;height:%4px;border:%5px solid #E9EBF0;subcontrol-position:right;}"
      "QScrollBar::sub-line:horizontal:hover{width:%4px;height:%4px;border:%5px solid #E9EBF0;subcontrol-position:left;}"
      "QScrollBar::add-page:horizontal{background:rgba(0, 0, 0, 4% );"
      "border-top-right-radius:%2px;border-bottom-right-radius:%2px;}"
      "QScrollBar::sub-page:horizontal{background:rgba(0, 0, 0, 4% );"
      "border-top-left-radius:%2px;border-bottom-left-radius:%2px;}");
  return text;
}

}  // namespace

XHoverScrollBar::XHoverScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent), m_orientation(orientation) {
  setOrientation(orientation);
  // The range stays empty until the area reports one through slt_rangeChanged.
  setRange(0, 0);
  // Starts hidden; slt_rangeChanged shows the bar only once there is something to scroll.
  hide();
}

XHoverScrollBar::~XHoverScrollBar() {
  // Passes bindername the same property and m_named that bind used, so the two calls pair up.
  bindername::unname(this, m_orientation == Qt::Vertical ? kVerticalProperty : kHorizontalProperty, m_named);
}

// The arrow height is used twice: as %4 after taking off both borders, and as the %6 end padding.
// Example: height 12 with border 1 gives 10px arrows and 12px end padding. Nothing is restyled
// here; the change shows at the next resize, enter or leave.
void XHoverScrollBar::setArrowSize(QSize size) {
  m_arrowSize = size;
  m_endPadding = size.height();
}

void XHoverScrollBar::bind(QAbstractScrollArea* area) {
  if (!area) return;
  const bool vertical = m_orientation == Qt::Vertical;
  // The area's own bar stays the source of value and range even though it is never shown.
  QScrollBar* own = vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
  if (vertical)
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  else
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Each bar pushes its value to the other. The loop stops because QScrollBar::setValue emits
  // valueChanged only when the value actually changes.
  connect(own, &QScrollBar::valueChanged, this, &XHoverScrollBar::slt_valueChange_scrollBar);
  connect(this, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
  // Only the maximum is carried over; slt_rangeChanged always keeps the minimum at 0.
  connect(own, &QScrollBar::rangeChanged, this, &XHoverScrollBar::slt_rangeChanged);

  const char* property = vertical ? kVerticalProperty : kHorizontalProperty;
  // If another bar of this orientation was recorded on the area, it loses its filter, so only one
  // bar reacts to the area's resize, enter and leave events.
  auto* previous = qobject_cast<XHoverScrollBar*>(bindername::namedIn(area, property));
  if (previous && previous != this) area->removeEventFilter(previous);
  bindername::nameIn(area, property, QVariant::fromValue(this), m_named);
  area->installEventFilter(this);
}

void XHoverScrollBar::slt_valueChange_scrollBar(int value) {
  setValue(value);
}

// The minimum is forced to 0. Example: a range of (0, 0) hides the bar, and (0, 350) shows it.
void XHoverScrollBar::slt_rangeChanged(int min, int max) {
  Q_UNUSED(min);
  setRange(0, max);
  setVisible(max > 0);
}

// Acts only on scroll areas. The event is then passed on to the base, which decides the return
// value, so nothing is swallowed here.
bool XHoverScrollBar::eventFilter(QObject* watched, QEvent* event) {
  auto* area = qobject_cast<QAbstractScrollArea*>(watched);
  if (area) {
    switch (event->type()) {
      case QEvent::Resize: setScrollBarGeometry(area); break;
      case QEvent::Enter: enterScrollArea(area); break;
      case QEvent::Leave: leaveScrollArea(area); break;
      default: break;
    }
  }
  return QScrollBar::eventFilter(watched, event);
}

// Rest state: full length along the edge with the rest thickness. Example: a 300x200 area with
// m_verticalWidth 8 gives geometry (292, 0, 8, 200). The page step is copied from the area's own
// bar, so clicking the page moves the view as far as the native bar would.
void XHoverScrollBar::setScrollBarGeometry(QAbstractScrollArea* area) {
  const int w = area->width(), h = area->height();
  if (m_orientation == Qt::Vertical) {
    setScrollBarStyleSheet(m_verticalWidth);
    setGeometry(w - m_verticalWidth, 0, m_verticalWidth, h);
    setPageStep(area->verticalScrollBar()->pageStep());
  } else {
    setScrollBarStyleSheet(m_horizontalHeight);
    setGeometry(0, h - m_horizontalHeight, w, m_horizontalHeight);
    setPageStep(area->horizontalScrollBar()->pageStep());
  }
}

void XHoverScrollBar::enterScrollArea(QAbstractScrollArea* area) {
  // With nothing to scroll the bar does not grow.
  if (maximum() <= 0) return;
  const int w = area->width(), h = area->height();
  if (m_orientation == Qt::Vertical) {
    setScrollBarStyleSheet(m_verticalHoverWidth);
    // Example: a 300x200 area with a hover width of 12 gives (288, 1, 12, 198), which leaves 1px
    // free at each end.
    setGeometry(w - m_verticalHoverWidth, 1, m_verticalHoverWidth, h - 2);
  } else {
    setScrollBarStyleSheet(m_horizontalHoverHeight);
    setGeometry(1, h - m_horizontalHoverHeight, w - 2, m_horizontalHoverHeight);
  }
}

// Returns to the rest thickness but keeps the 1px end inset, unlike setScrollBarGeometry, which
// spans the full length.
void XHoverScrollBar::leaveScrollArea(QAbstractScrollArea* area) {
  const int w = area->width(), h = area->height();
  if (m_orientation == Qt::Vertical) {
    setScrollBarStyleSheet(m_verticalWidth);
    setGeometry(w - m_verticalWidth, 1, m_verticalWidth, h - 2);
  } else {
    setScrollBarStyleSheet(m_horizontalHeight);
    setGeometry(1, h - m_horizontalHeight, w - 2, m_horizontalHeight);
  }
}

QString XHoverScrollBar::scrollBarStyleSheet(int thickness) const {
  const QString& text = m_orientation == Qt::Vertical ? verticalTemplate() : horizontalTemplate();
  // One multi-argument arg call fills all six placeholders in a single pass. %2 is thickness/2 -
  // padding - border, using integer division; for example thickness 12, padding 2 and border 1
  // give 3. %4 is the arrow height minus both borders.
  return text.arg(QString::number(thickness), QString::number(thickness / 2 - m_padding - m_borderWidth),
                  QString::number(m_padding), QString::number(m_arrowSize.height() - 2 * m_borderWidth),
                  QString::number(m_borderWidth), QString::number(m_endPadding));
}

void XHoverScrollBar::setScrollBarStyleSheet(int thickness) {
  setStyleSheet(scrollBarStyleSheet(thickness));
}
