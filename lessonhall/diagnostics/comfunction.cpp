#include "comfunction.h"

#include <QGuiApplication>
#include <QScreen>

namespace ComFunction {

double scaledWidth(int value) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int width = screen ? screen->availableGeometry().width() : 1366;
  return static_cast<double>(value * width) / 1366.0;
}

double scaledHeight(int value) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int height = screen ? screen->availableGeometry().height() : 728;
  return static_cast<double>(value * height) / 728.0;
}

}  // namespace ComFunction
