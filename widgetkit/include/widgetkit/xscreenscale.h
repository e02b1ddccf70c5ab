#pragma once

#include "widgetkit/widgetkit_global.h"

#include <QRect>
#include <QSize>

// The layout arithmetic of sizes drawn for a 1366 x 768 design screen, of which 728 pixels of height
// are available. widgetkit applies it to the primary screen; the widths divide in integers while the
// heights divide in floating point, and the widgets' sizes rest on exactly these quotients.
class WIDGETKIT_EXPORT XScreenScale {
 public:
  // screen: the whole screen; available: its available area. Empty rectangles scale everything to 0.
  XScreenScale(const QRect& screen, const QRect& available) : m_screen(screen), m_available(available) {}
  // The primary screen of the running application (empty without one).
  static XScreenScale primary();

  double widthByScreen(int value) const;
  double heightByScreen(int value) const;
  // The image's density is divided out first (a multiple below 1 counts as 1).
  int imageWidthByScreen(int value, int imageMultiple) const;
  int imageHeightByScreen(int value, int imageMultiple) const;
  QSize ratioScale(int width, int height) const;
  int smallRatioScale(int value) const;

  int availableWidth() const { return m_available.width(); }
  int availableHeight() const { return m_available.height(); }

 private:
  QRect m_screen;
  QRect m_available;
};
