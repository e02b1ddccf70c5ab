#pragma once

// The screen's pixels as the display server shows them (on xcb: the root window's, read from the X
// server), for tests of what windows leave visible of the windows under them; not the widgets' own
// pixels, which know nothing of how the server puts windows together.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace screenpixels {

// The pixels of a global rectangle of the primary screen.
inline QImage at(const QRect& area) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

inline QRgb at(const QPoint& point) { return at(QRect(point, QSize(1, 1))).pixel(0, 0); }

inline bool near(QRgb a, QRgb b, int tolerance = 3) {
  return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
         qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

inline QRgb same(QRgb c) { return c; }

// The pixels of an area (global rectangle; before and after are its images) outside the global rectangle
// drawn that are not expected(before) (what they were, unless said otherwise), within a tolerance; the
// first of them described.
struct Mismatch {
  int count = 0;
  QString first;
};

inline QString hex(QRgb c) { return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')); }

inline Mismatch outside(const QRect& drawn, const QRect& area, const QImage& before, const QImage& after,
                        const std::function<QRgb(QRgb)>& expected = same) {
  Mismatch m;
  for (int y = 0; y < area.height(); ++y) {
    for (int x = 0; x < area.width(); ++x) {
      const QPoint point = area.topLeft() + QPoint(x, y);
      if (drawn.contains(point)) continue;
      const QRgb want = expected(before.pixel(x, y));
      const QRgb got = after.pixel(x, y);
      if (near(want, got)) continue;
      if (m.count++ == 0)
        m.first = QStringLiteral("at (%1,%2): %3, was %4, expected %5")
                      .arg(point.x())
                      .arg(point.y())
                      .arg(hex(got), hex(before.pixel(x, y)), hex(want));
    }
  }
  return m;
}

// What the screen shows of a window's own pixels. drawn is what the window paints, alpha kept
// (QWidget::grab of a translucent window), placed at the global point at; before is the screen's image of
// that rectangle from before the window came. Only the window's opaque pixels that differ from before are
// counted, so that a window under another one cannot pass by what the screen showed there already.
struct Showing {
  int counted = 0;
  int missing = 0;
  QString first;

  // At least so many of its pixels counted, and the screen shows each of them.
  bool whole(int atLeast = 100) const { return counted >= atLeast && missing == 0; }
};

inline Showing showing(const QImage& drawn, const QPoint& at, const QImage& before) {
  const QImage own = drawn.convertToFormat(QImage::Format_ARGB32);
  const QImage now = screenpixels::at(QRect(at, own.size()));
  Showing s;
  for (int y = 0; y < own.height() && y < before.height(); ++y) {
    for (int x = 0; x < own.width() && x < before.width(); ++x) {
      const QRgb want = own.pixel(x, y);
      if (qAlpha(want) != 255 || near(want, before.pixel(x, y))) continue;
      ++s.counted;
      const QRgb got = now.pixel(x, y);
      if (near(want, got)) continue;
      if (s.missing++ == 0)
        s.first = QStringLiteral("at (%1,%2): %3, the window draws %4")
                      .arg(at.x() + x)
                      .arg(at.y() + y)
                      .arg(hex(got), hex(want));
    }
  }
  return s;
}

}  // namespace screenpixels
