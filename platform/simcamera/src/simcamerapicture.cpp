/*
 * Builds the RTC test pattern as packed I420 and converts it pixel by pixel to RGB32.
 */
#include "simcamerapicture.h"

#include "rtcsim/testpattern.h"

#include <algorithm>

namespace simcamera {

namespace {

uint8_t clamp(int value) { return static_cast<uint8_t>(std::min(255, std::max(0, value))); }

}  // namespace

QImage rgbOfI420(const uint8_t* packed, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  const uint8_t* yPlane = packed;
  const uint8_t* uPlane = yPlane + width * height;
  // For 320 x 240 the U plane starts at byte 76800 and V at 96000; each chroma sample covers a 2 x
  // 2 pixel block.
  const uint8_t* vPlane = uPlane + (width / 2) * (height / 2);
  for (int row = 0; row < height; ++row) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
    for (int column = 0; column < width; ++column) {
      const int c = 298 * (yPlane[row * width + column] - 16);
      const int d = uPlane[(row / 2) * (width / 2) + column / 2] - 128;
      const int e = vPlane[(row / 2) * (width / 2) + column / 2] - 128;
      // Y 16 with neutral chroma gives (0 + 128) >> 8 = 0, black; Y 235 gives (65262 + 128) >> 8 =
      // 255, white; clamp keeps overshoot inside 0 to 255.
      line[column] = qRgb(clamp((c + 409 * e + 128) >> 8), clamp((c - 100 * d - 208 * e + 128) >> 8),
                          clamp((c + 516 * d + 128) >> 8));
    }
  }
  return image;
}

QImage patternPicture(int width, int height, int variant, uint32_t frameNumber) {
  rtcsim::PatternMark mark;
  // Only 24 bits of the frame number travel, so frame 16777216 is marked as 0 again.
  mark.frameNumber = frameNumber & 0xFFFFFF;
  mark.variant = static_cast<uint8_t>(variant);
  const std::vector<uint8_t> packed = rtcsim::testPattern(width, height, mark);
  return rgbOfI420(packed.data(), width, height);
}

}  // namespace simcamera
