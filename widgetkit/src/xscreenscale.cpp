/*
 * Scales design sizes to the primary screen's available area. The design is 1366 pixels wide with
 * 728 pixels of available height. An instance keeps the screen's full and available geometry;
 * without a GUI application or a screen both are empty, and every result is then 0.
 */
#include "widgetkit/xscreenscale.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr int kDesignWidth = 1366;
constexpr int kDesignHeight = 768;
constexpr int kDesignAvailableHeight = 728;

// Products in 64 bits, so that no argument can overflow them; the quotients are the design arithmetic's.
int scaleInt(int value, int screen, int design) {
  return static_cast<int>(static_cast<qint64>(value) * screen / design);
}
double scaleReal(int value, int screen, double design) {
  return static_cast<double>(static_cast<qint64>(value) * screen) / design;
}

}  // namespace

XScreenScale XScreenScale::primary() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return XScreenScale(QRect(), QRect());
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return XScreenScale(QRect(), QRect());
  return XScreenScale(screen->geometry(), screen->availableGeometry());
}

double XScreenScale::widthByScreen(int value) const {
  return scaleInt(value, m_available.width(), kDesignWidth);
}

double XScreenScale::heightByScreen(int value) const {
  return scaleReal(value, m_available.height(), kDesignAvailableHeight);
}

int XScreenScale::imageWidthByScreen(int value, int imageMultiple) const {
  // The value is divided by the image multiple first, in integers, with multiples below 1 taken as
  // 1. For example, 60 at multiple 2 on a 1920-wide area gives 30·1920/1366 = 42.
  return scaleInt(value / qMax(1, imageMultiple), m_available.width(), kDesignWidth);
}

int XScreenScale::imageHeightByScreen(int value, int imageMultiple) const {
  return scaleInt(value / qMax(1, imageMultiple), m_available.height(), kDesignAvailableHeight);
}

QSize XScreenScale::ratioScale(int width, int height) const {
  if (m_available.isEmpty()) return QSize(0, 0);
  const int w = scaleInt(width, m_available.width(), kDesignWidth);
  const int h = static_cast<int>(scaleReal(height, m_available.height(), kDesignAvailableHeight));
  // On a 1920×1040 area, 380×244 gives w = 534 and h = 348. Keeping the 380:244 ratio, the width
  // limits the result, so it is 534×342.
  return QSize(width, height).scaled(w, h, Qt::KeepAspectRatio);
}

int XScreenScale::smallRatioScale(int value) const {
  // Decided on the whole screen against 768, scaled on the available area against 728.
  if (m_screen.height() / double(kDesignHeight) > m_screen.width() / double(kDesignWidth))
    return scaleInt(value, m_available.width(), kDesignWidth);
  // A 2560×1080 screen is wider than the design, so the value scales by height: with 1040
  // available, 20 becomes 20·1040/728 = 28.
  return static_cast<int>(scaleReal(value, m_available.height(), kDesignAvailableHeight));
}
