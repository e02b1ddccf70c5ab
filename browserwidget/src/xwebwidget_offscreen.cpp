// Off-screen rendering of XWebWidget: the frames the browser paints for the widget and the input the
// widget's window hands the browser.
#include "browsermessage.h"
#include "browserview.h"
#include "xcefevent.h"
#include "xwebwidget.h"
#include "xwebwidget_p.h"

#include <QPaintEvent>

void XWebWidget::setTopLayerPixmap(const QPixmap& picture) {
  d->topLayer = picture;
  update();
}

void XWebWidget::clearCursor() {
  if (!d->created) return;
  d->view->SendWindowEvent(XCefEvent("ClearCursorEvent"));
}

void XWebWidget::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

void XWebWidget::mouseDoubleClickEvent(QMouseEvent* event) { QWidget::mouseDoubleClickEvent(event); }

void XWebWidgetPrivate::handlePaintFrame(BrowserPaintFrame* frame) { delete frame; }

bool XWebWidgetPrivate::handleInputMessage(std::uintptr_t window, unsigned int message, std::uintptr_t wParam,
                                           std::intptr_t lParam, long* result) {
  return false;
}
