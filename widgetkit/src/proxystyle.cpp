/*
 * Wraps the application style so that focus rectangles are never drawn, while every other
 * primitive goes to QProxyStyle.
 */
#include "widgetkit/proxystyle.h"

ProxyStyle::ProxyStyle() : QProxyStyle() {}

void ProxyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
  if (element == QStyle::PE_FrameFocusRect) return;
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}
