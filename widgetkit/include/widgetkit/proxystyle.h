#pragma once

#include "widgetkit/widgetkit_global.h"

#include <QProxyStyle>

// The application's default style without focus rectangles.
class WIDGETKIT_EXPORT ProxyStyle : public QProxyStyle {
 public:
  ProxyStyle();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};
