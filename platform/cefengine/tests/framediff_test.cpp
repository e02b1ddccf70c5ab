// What changed between two whole frames of a windowless browser.
#include "cefengine/framediff.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// The frame defaults to white, so every rectangle the tests paint black differs from the first
// frame.
QImage frame(int width, int height, QRgb colour = 0xFFFFFFFF) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

TEST(ChangedRegions, CoverEveryChangedPixelAndNoUnchangedRow) {
  struct Case {
    const char* label;
    std::vector<QRect> painted;  // rectangles painted black into the second frame
    std::vector<QRect> expected;
  };
  // Rectangles whose rows overlap are merged into one band. For example, rows 10–14 and 12–16
  // become rows 10–16 (height 7) spanning x 0–99. Blocks on separate rows stay separate
  // rectangles.
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"one block", {QRect(10, 20, 5, 4)}, {QRect(10, 20, 5, 4)}},
      {"two blocks apart", {QRect(0, 0, 3, 3), QRect(50, 40, 10, 2)}, {QRect(0, 0, 3, 3), QRect(50, 40, 10, 2)}},
      {"two blocks sharing rows", {QRect(0, 10, 2, 5), QRect(90, 12, 10, 5)}, {QRect(0, 10, 100, 7)}},
      {"the whole frame", {QRect(0, 0, 100, 60)}, {QRect(0, 0, 100, 60)}},
      {"last pixel", {QRect(99, 59, 1, 1)}, {QRect(99, 59, 1, 1)}},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.label);
    const QImage before = frame(100, 60);
    // A deep copy, so painting leaves `before` white.
    QImage after = before.copy();
    QPainter painter(&after);
    for (const QRect& rect : item.painted) painter.fillRect(rect, Qt::black);
    // The painter is ended before the frames are compared, so all the painting has been applied.
    painter.end();
    const std::vector<QRect> regions = cefstandin::ChangedRegions(before, after);
    EXPECT_EQ(regions, item.expected);
    // Every region must lie inside the frame, including the single last pixel at (99, 59).
    for (const QRect& region : regions) EXPECT_TRUE(after.rect().contains(region));
  }
}

TEST(ChangedRegions, ANewSizeOrAFirstFrameIsChangedWhole) {
  // With no earlier frame, or a frame of a different size, the whole new frame counts as changed.
  // A null new frame reports nothing.
  EXPECT_EQ(cefstandin::ChangedRegions(QImage(), frame(30, 20)), std::vector<QRect>{QRect(0, 0, 30, 20)});
  EXPECT_EQ(cefstandin::ChangedRegions(frame(10, 10), frame(30, 20)), std::vector<QRect>{QRect(0, 0, 30, 20)});
  EXPECT_TRUE(cefstandin::ChangedRegions(frame(10, 10), QImage()).empty());
}

}  // namespace
