// Runs on a real X display (xvfb-run) with an OpenGL context.
#include "xglwidget.h"

#include <QApplication>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct YuvColour {
  int y, u, v;
};

// Eight bars of distinct colours as Y, U and V values.
const YuvColour kBars[] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                           {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};

// What the shader makes of them.
QColor shaderColour(const YuvColour& c) {
  const double y = c.y / 255.0;
  const double u = c.u / 255.0 - 0.5;
  const double v = c.v / 255.0 - 0.5;
  auto channel = [](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, 1.0) * 255.0)); };
  return QColor(channel(y + 1.13983 * v), channel(y - 0.39465 * u - 0.58060 * v), channel(y + 2.03211 * u));
}

struct Planes {
  int width, height;
  std::vector<unsigned char> y, u, v;
};

// Tightly packed planes of the eight bars across width columns.
Planes colourBars(int width, int height) {
  Planes p{width, height, {}, {}, {}};
  const int cw = (width + 1) / 2;
  const int ch = (height + 1) / 2;
  p.y.resize(static_cast<size_t>(width) * height);
  p.u.resize(static_cast<size_t>(cw) * ch);
  p.v.resize(static_cast<size_t>(cw) * ch);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) p.y[static_cast<size_t>(row) * width + x] = kBars[x * 8 / width].y;
  for (int row = 0; row < ch; ++row)
    for (int x = 0; x < cw; ++x) {
      const YuvColour& c = kBars[std::min(7, x * 2 * 8 / width)];
      p.u[static_cast<size_t>(row) * cw + x] = c.u;
      p.v[static_cast<size_t>(row) * cw + x] = c.v;
    }
  return p;
}

bool near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor& c) {
  return QString("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

QImage shown(XGLWidget& widget) {
  QApplication::processEvents();
  return widget.grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
}

// Before the first picture the placeholder shows, upright (its top half is the lighter one).
TEST(XGLWidgetTest, ThePlaceholderShowsBeforeTheFirstPicture) {
  XGLWidget widget;
  widget.resize(320, 180);
  widget.show();
  const QImage image = shown(widget);
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(near(image.pixelColor(20, 20), QColor(0x5a, 0x60, 0x6b), 6)) << describe(image.pixelColor(20, 20)).toStdString();
  EXPECT_TRUE(near(image.pixelColor(20, 160), QColor(0x3b, 0x40, 0x48), 6)) << describe(image.pixelColor(20, 160)).toStdString();
}

// Colour bars come out in the shader's colours, also for odd sizes (rows of chroma that are no multiple
// of four bytes), and the placeholder never takes the place of a plane.
TEST(XGLWidgetTest, ColourBarsShowTheShadersColours) {
  for (const QSize size : {QSize(64, 16), QSize(62, 17), QSize(66, 9)}) {
    XGLWidget widget;
    widget.resize(320, 80);
    widget.show();
    Planes bars = colourBars(size.width(), size.height());
    widget.ShowYuv(bars.y.data(), bars.u.data(), bars.v.data(), static_cast<uint>(bars.width),
                   static_cast<uint>(bars.height));
    const QImage image = shown(widget);
    ASSERT_FALSE(image.isNull());
    for (int bar = 0; bar < 8; ++bar) {
      // The middle of the bar's columns of the picture, on the widget.
      const int first = (bar * size.width() + 7) / 8;
      const int last = ((bar + 1) * size.width() + 7) / 8 - 1;
      const int x = static_cast<int>((first + last + 1) / 2.0 * 320 / size.width());
      const QColor seen = image.pixelColor(x, 40);
      const QColor expected = shaderColour(kBars[bar]);
      EXPECT_TRUE(near(seen, expected, 8)) << size.width() << "x" << size.height() << " bar " << bar << ": "
                                            << describe(seen).toStdString() << " not " << describe(expected).toStdString();
    }
  }
}

}  // namespace
