#include "messagecapture.h"
#include "pixels.h"
#include "widgetkit/qroundprogressbar.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <functional>

namespace {

constexpr int kSide = 200;
const QColor kRed(220, 30, 30);

// The widget painted, as ARGB pixels.
QImage paint(QRoundProgressBar& bar) {
  return bar.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The pixel at an angle (degrees counter-clockwise from 3 o'clock) and a distance from the centre of a
// bar kSide wide.
QColor at(const QImage& image, double degrees, double radius) {
  const double r = degrees * M_PI / 180.0;
  const QPointF centre(kSide / 2.0, kSide / 2.0);
  return image.pixelColor(QPointF(centre.x() + radius * std::cos(r), centre.y() - radius * std::sin(r)).toPoint());
}

bool colourful(const QColor& c) {
  return qAbs(c.red() - c.green()) > 40 || qAbs(c.green() - c.blue()) > 40 || qAbs(c.red() - c.blue()) > 40;
}

TEST(RoundProgressBar, RangeAndValueStayInOrder) {
  QRoundProgressBar bar;
  EXPECT_EQ(bar.minimum(), 0);
  EXPECT_EQ(bar.maximum(), 100);
  EXPECT_EQ(bar.value(), 0);
  EXPECT_EQ(bar.nullPosition(), QRoundProgressBar::PositionTop);
  EXPECT_EQ(bar.barStyle(), QRoundProgressBar::BarRing);
  EXPECT_EQ(bar.format(), "%p%");
  EXPECT_EQ(bar.decimals(), 1);
  EXPECT_EQ(bar.minimumSizeHint(), QSize(32, 32));
  EXPECT_TRUE(bar.hasHeightForWidth());
  EXPECT_EQ(bar.heightForWidth(77), 77);

  struct Step {
    const char* what;
    std::function<void()> act;
    double min, max, value;
  } steps[] = {
      {"value inside", [&] { bar.setValue(57.5); }, 0, 100, 57.5},
      {"value above", [&] { bar.setValue(250); }, 0, 100, 100},
      {"value below, as an int", [&] { bar.setValue(-3); }, 0, 100, 0},
      {"reversed range", [&] { bar.setRange(10, 0); }, 0, 10, 0},
      {"value into it", [&] { bar.setValue(8); }, 0, 10, 8},
      {"a range that cuts the value", [&] { bar.setRange(0, 5); }, 0, 5, 5},
      {"a minimum above the maximum swaps the ends", [&] { bar.setMinimum(20); }, 5, 20, 5},
      {"a maximum below the minimum too", [&] { bar.setMaximum(-4); }, -4, 5, 5},
      {"an empty range", [&] { bar.setRange(3, 3); }, 3, 3, 3},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(bar.minimum(), s.min) << s.what;
    EXPECT_EQ(bar.maximum(), s.max) << s.what;
    EXPECT_EQ(bar.value(), s.value) << s.what;
  }
}

TEST(RoundProgressBar, FormatPlaceholdersAndDecimals) {
  // valueToText is protected: a bar that shows it.
  struct Bar : QRoundProgressBar {
    using QRoundProgressBar::valueToText;
  } bar;
  bar.setRange(10, 60);
  struct Case {
    const char* format;
    int decimals;
    double value;
    const char* text;
  } cases[] = {{"%p%", 1, 35, "50.0%"},        {"%v of %m", 0, 35, "35 of 51"},  {"%v", 2, 12.345, "12.35"},
               {"%V %P %M", 1, 35, "%V %P %M"}, {"(%p%) %v", 0, 60, "(100%) 60"}, {"", 1, 35, ""}};
  for (const Case& c : cases) {
    bar.setFormat(c.format);
    bar.setDecimals(c.decimals);
    EXPECT_EQ(bar.valueToText(c.value), QString(c.text)) << c.format;
  }
  bar.setDecimals(-1);
  EXPECT_EQ(bar.decimals(), 1) << "a negative count is ignored";
  bar.resetFormat();
  EXPECT_TRUE(bar.format().isNull());
}

// The value shape covers the part of the range still left, clockwise from the null position.
TEST(RoundProgressBar, TheValueShapeIsThePartStillLeft) {
  struct Case {
    QRoundProgressBar::BarStyle style;
    double value;
    double nullPosition;
    QList<double> covered;
    QList<double> open;
  } cases[] = {
      // Value 57 of 100 leaves 43: 154.8 degrees clockwise from the top, down to -64.8.
      {QRoundProgressBar::BarPie, 57, 90, {80, 0, -55}, {-75, 180, 100}},
      {QRoundProgressBar::BarPie, 75, 90, {80, 45, 10}, {135, 225, 315}},
      {QRoundProgressBar::BarPie, 25, 90, {45, 225, 315, 190}, {135, 100, 170}},
      {QRoundProgressBar::BarPie, 50, 0, {-10, 270, 190}, {90, 10, 170}},
      // Samples stay off the edge line drawn from the centre to the null position.
      {QRoundProgressBar::BarPie, 100, 90, {}, {0, 80, 180, 270}},
      // At the minimum the whole range is left.
      {QRoundProgressBar::BarPie, 0, 90, {0, 80, 180, 270}, {}},
      {QRoundProgressBar::BarRing, 75, 90, {45, 10, 80}, {135, 225, 315}},
      {QRoundProgressBar::BarRing, 50, 180, {100, 170}, {190, 270, 350}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " value " << c.value << " null " << c.nullPosition);
    QRoundProgressBar bar;
    bar.resize(kSide, kSide);
    bar.setBarStyle(c.style);
    bar.setNullPosition(c.nullPosition);
    bar.setDataColors({{0.0, kRed}, {1.0, kRed}});
    bar.setValue(c.value);
    bar.setFormat(QString());
    const QImage image = paint(bar);
    // Outside the ring's inner disc.
    const double radius = c.style == QRoundProgressBar::BarRing ? 88 : 60;
    for (double a : c.covered) EXPECT_TRUE(pixels::near(at(image, a, radius), kRed, 8)) << a << " degrees";
    for (double a : c.open) {
      EXPECT_TRUE(pixels::near(at(image, a, radius), bar.palette().base().color(), 8))
          << a << " degrees shows " << qPrintable(pixels::describe(at(image, a, radius)));
    }
  }
}

TEST(RoundProgressBar, TheArcStyleIsAGradientArcOnAGreyCircle) {
  struct Case {
    double value;
    QList<double> coloured;
    QList<double> grey;
  } cases[] = {
      // The arc starts two degrees short of the null position (1318 sixteenths of a degree for 90).
      {75, {70, 40, 10}, {150, 210, 300}},
      {10, {60, 0, -90, 180, 130}, {100}},
      {100, {}, {0, 90, 180, 270}},
      {0, {0, 60, 180, 270}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value);
    QRoundProgressBar bar;
    bar.resize(kSide, kSide);
    bar.setBarStyle(QRoundProgressBar::BarArc);
    bar.setOutlinePenWidth(10);
    bar.setDataPenWidth(10);
    bar.setValue(c.value);
    const QImage image = paint(bar);
    const double onTheLine = kSide / 2.0 - 1 - 5;
    for (double a : c.coloured) EXPECT_TRUE(colourful(at(image, a, onTheLine))) << a << " degrees";
    for (double a : c.grey) {
      EXPECT_TRUE(pixels::near(at(image, a, onTheLine), QColor(232, 232, 232), 6))
          << a << " degrees shows " << qPrintable(pixels::describe(at(image, a, onTheLine)));
    }
    EXPECT_TRUE(pixels::near(at(image, 45, 40), bar.palette().window().color(), 2)) << "no disc inside";
  }
}

TEST(RoundProgressBar, AnEmptyRangeHasNoValueShape) {
  lumtest::MessageCapture capture;
  QRoundProgressBar bar;
  bar.resize(kSide, kSide);
  bar.setBarStyle(QRoundProgressBar::BarPie);
  bar.setDataColors({{0.0, kRed}, {1.0, kRed}});
  bar.setRange(40, 40);
  const QImage image = paint(bar);
  for (double a : {0.0, 90.0, 180.0, 270.0}) EXPECT_FALSE(pixels::near(at(image, a, 60), kRed, 40)) << a;
  // Nor a widget without pixels.
  bar.resize(0, 0);
  paint(bar);
  EXPECT_TRUE(capture.messages().isEmpty()) << qPrintable(capture.messages().join('\n'));
}

// The centre of a 200 x 200 ring, inside its inner disc.
QImage centre(double value, const QString& format = "%p%", int decimals = 1) {
  QRoundProgressBar bar;
  bar.resize(kSide, kSide);
  bar.setFormat(format);
  bar.setDecimals(decimals);
  bar.setValue(value);
  return paint(bar).copy(QRect(kSide / 2 - 45, kSide / 2 - 45, 90, 90));
}

// Rows of the centre that hold text (darker than the disc).
int textRows(const QImage& image) {
  int rows = 0;
  for (int y = 0; y < image.height(); ++y) {
    bool dark = false;
    for (int x = 0; x < image.width() && !dark; ++x) dark = qGray(image.pixel(x, y)) < 100;
    rows += dark;
  }
  return rows;
}

TEST(RoundProgressBar, TheCentreShowsTheValueOverTen) {
  struct Group {
    QList<double> values;  // all show the same text
  } groups[] = {{{50, 57, 59.9}}, {{60, 64}}, {{0, 3, 9.99}}, {{100}}};
  QList<QImage> firsts;
  for (const Group& g : groups) {
    const QImage first = centre(g.values.first());
    EXPECT_GT(textRows(first), 10) << g.values.first() << ": some text";
    for (double v : g.values) EXPECT_EQ(centre(v), first) << v << " against " << g.values.first();
    for (const QImage& other : firsts) EXPECT_NE(first, other) << g.values.first();
    firsts << first;
  }
}

// A 200 x 200 bar of one style, range, value and null position.
QImage drawnBar(QRoundProgressBar::BarStyle style, double min, double max, double value, double nullPosition = 90) {
  QRoundProgressBar bar;
  bar.resize(kSide, kSide);
  bar.setBarStyle(style);
  bar.setDataColors({{0.0, kRed}, {1.0, kRed}});
  bar.setNullPosition(nullPosition);
  bar.setRange(min, max);
  bar.setValue(value);
  return paint(bar);
}

QImage centreOf(const QImage& image) { return image.copy(QRect(kSide / 2 - 45, kSide / 2 - 45, 90, 90)); }

// Values beyond the int range draw as the end of that range would: the centre shows the largest or the
// smallest int over ten, and the shape is that of a full or empty bar (none for a range without a finite
// length). A value that is no number shows 0.
TEST(RoundProgressBar, ValuesPastTheIntRangeDrawAsAFullOrEmptyBar) {
  constexpr double kTop = std::numeric_limits<int>::max();
  constexpr double kBottom = std::numeric_limits<int>::min();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double min, max, value;
    double sameMin, sameMax, sameValue;  // a bar within the int range that draws the same
  } cases[] = {
      {"1e12 of 0..1e12", 0, 1e12, 1e12, 0, kTop, kTop},
      {"-1e12 of -1e12..0", -1e12, 0, -1e12, kBottom, 0, kBottom},
      {"infinity of 0..infinity", 0, kInf, kInf, kTop, kTop, kTop},
      {"minus infinity of minus infinity..0", -kInf, 0, -kInf, kBottom, kBottom, kBottom},
      {"a range that is no number", kNaN, kNaN, 5, 3, 3, 0},
      {"no number in 0..100 is the minimum", 0, 100, kNaN, 0, 100, 0},
      {"infinity in 0..100 is the maximum", 0, 100, kInf, 0, 100, 100},
  };
  for (QRoundProgressBar::BarStyle style : {QRoundProgressBar::BarRing, QRoundProgressBar::BarPie, QRoundProgressBar::BarArc}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", style " << style);
      const QImage drawn = drawnBar(style, c.min, c.max, c.value);
      EXPECT_EQ(drawn, drawnBar(style, c.sameMin, c.sameMax, c.sameValue));
      if (style == QRoundProgressBar::BarRing) {
        EXPECT_GT(textRows(centreOf(drawn)), 10) << "some text";
      }
    }
  }
  // The arc's start: a null position a whole number of turns of its sixteenths away draws the same arc,
  // one that is no number draws none.
  const double turnsAway = 90 + 384 * 4294967296.0;  // 384 degrees are 5760 sixteenths at 15 per degree
  EXPECT_EQ(drawnBar(QRoundProgressBar::BarArc, 0, 100, 57, turnsAway), drawnBar(QRoundProgressBar::BarArc, 0, 100, 57, 90));
  EXPECT_EQ(drawnBar(QRoundProgressBar::BarArc, 0, 100, 57, kNaN), drawnBar(QRoundProgressBar::BarArc, 57, 57, 57));
  EXPECT_EQ(drawnBar(QRoundProgressBar::BarArc, 0, 100, 57, kInf), drawnBar(QRoundProgressBar::BarArc, 57, 57, 57));
}

TEST(RoundProgressBar, AnEmptyFormatHidesTheTextAndDecimalsShrinkIt) {
  EXPECT_EQ(centre(57, QString()), centre(10, QString()));
  EXPECT_EQ(textRows(centre(57, QString())), 0);
  EXPECT_EQ(centre(57, "anything"), centre(57, "%p%")) << "only the format's emptiness counts";

  // 0.35 - 0.08 per decimal of the inner disc, and never below 0.05.
  const int rows[] = {textRows(centre(57, "%p%", 0)), textRows(centre(57, "%p%", 1)), textRows(centre(57, "%p%", 3))};
  EXPECT_GT(rows[0], rows[1]);
  EXPECT_GT(rows[1], rows[2]);
  EXPECT_EQ(centre(57, "%p%", 4), centre(57, "%p%", 9)) << "the smallest size";
}

TEST(RoundProgressBar, AWideBarPaintsASquareOfItsHeight) {
  QRoundProgressBar bar;
  bar.resize(kSide + 100, kSide);
  bar.setValue(30);
  const QImage image = paint(bar);
  const QColor window = bar.palette().window().color();
  EXPECT_TRUE(pixels::near(image.pixelColor(kSide + 50, kSide / 2), window, 2));
  EXPECT_FALSE(pixels::near(at(image, 45, 88), window, 10)) << "the ring";
}

TEST(RoundProgressBar, TheDataColoursBecomeTheHighlight) {
  QRoundProgressBar bar;
  bar.resize(kSide, kSide);
  bar.setNullPosition(QRoundProgressBar::PositionLeft);
  bar.setDataColors({{0.0, Qt::red}, {0.25, Qt::yellow}, {1.0, Qt::blue}});
  paint(bar);
  const QGradient* gradient = bar.palette().highlight().gradient();
  ASSERT_NE(gradient, nullptr);
  ASSERT_EQ(gradient->type(), QGradient::ConicalGradient);
  EXPECT_EQ(gradient->coordinateMode(), QGradient::StretchToDeviceMode);
  EXPECT_EQ(static_cast<const QConicalGradient*>(gradient)->angle(), 180);
  EXPECT_EQ(static_cast<const QConicalGradient*>(gradient)->center(), QPointF(0.5, 0.5));
  const QGradientStops stops = gradient->stops();
  ASSERT_EQ(stops.size(), 3);
  EXPECT_EQ(stops[0], QGradientStop(0.0, QColor(Qt::blue))) << "positions turned around";
  EXPECT_EQ(stops[1], QGradientStop(0.75, QColor(Qt::yellow)));
  EXPECT_EQ(stops[2], QGradientStop(1.0, QColor(Qt::red)));
}

}  // namespace
