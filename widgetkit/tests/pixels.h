#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// Pixels of grabbed widgets, compared by colour with a small tolerance for antialiasing.
namespace pixels {

inline QImage grab(QWidget* widget) {
  return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The colour in the middle of the grabbed widget.
inline QColor middle(QWidget* widget) {
  const QImage image = grab(widget);
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 3) {
  return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
         qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

inline QString describe(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace pixels
