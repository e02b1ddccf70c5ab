/*
 * Draws a synthetic I420 frame that carries its own identity, and reads that identity back.
 * drawTestPattern fills the Y plane with moving grey bars or a checkerboard. It then overwrites
 * the top kMarkRows rows with 64 blocks that spell uid, frame number and variant in bright or dark
 * luma. Last, it fills both chroma planes with one colour derived from the uid. readPatternMark
 * samples the middle of each block on one row of that band and rebuilds the mark.
 */
#include "rtcsim/testpattern.h"

#include "rtcsim/frame.h"

#include <cmath>
#include <cstring>

namespace rtcsim {

namespace {

constexpr int kMarkRows = 8;
constexpr int kMarkBits = 64;
// Luma levels for one and zero bits; readPatternMark accepts only these exact values.
constexpr uint8_t kBright = 235;
constexpr uint8_t kDark = 16;

// Packs uid into the top 32 bits, the low 24 bits of frameNumber into bits 8 to 31 and variant
// into the low 8; uid 7, frame 0x1000001 and variant 1 give 0x0000000700000101, the frame's top
// bit dropped.
uint64_t markBits(const PatternMark& mark) {
  return (static_cast<uint64_t>(mark.uid) << 32) | (static_cast<uint64_t>(mark.frameNumber & 0xFFFFFF) << 8) |
         mark.variant;
}

}  // namespace

// Spreads uids over the colour wheel: the uid times a fixed constant, in 32-bit arithmetic and
// modulo 360, gives an angle whose cosine and sine place U and V within 100 of 128, so each lies
// in 28 to 228; an angle of 0 gives U 228 and V 128.
Chroma hueOfUid(uint32_t uid) {
  const double degrees = static_cast<double>((uid * 2654435761u) % 360u);
  const double radians = degrees * 3.14159265358979323846 / 180.0;
  Chroma chroma;
  chroma.u = static_cast<uint8_t>(128 + std::lround(100 * std::cos(radians)));
  chroma.v = static_cast<uint8_t>(128 + std::lround(100 * std::sin(radians)));
  return chroma;
}

void drawTestPattern(uint8_t* packed, int width, int height, const PatternMark& mark) {
  // The pattern moves 4 pixels per frame and starts over after 1024 frames; its grey levels 80 and
  // 170 differ from kBright and kDark.
  const int shift = static_cast<int>(mark.frameNumber % 1024) * 4;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = packed + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      // Variant 0: vertical bars moving right; variant 1 and up: a checkerboard moving diagonally.
      const int phase = mark.variant == 0 ? (x + shift) / 16 : (x + shift) / 16 + (y + shift) / 16;
      row[x] = static_cast<uint8_t>(phase % 2 ? 170 : 80);
    }
  }
  const uint64_t bits = markBits(mark);
  // With width 640 each block is 10 pixels wide; a frame narrower than 64 pixels gets no mark, and
  // columns right of the 64th block keep the pattern.
  const int blockWidth = width / kMarkBits;
  for (int y = 0; y < kMarkRows && y < height && blockWidth > 0; ++y) {
    uint8_t* row = packed + static_cast<size_t>(y) * width;
    for (int bit = 0; bit < kMarkBits; ++bit) {
      // The most significant bit goes in the leftmost block.
      const bool one = (bits >> (kMarkBits - 1 - bit)) & 1u;
      std::memset(row + bit * blockWidth, one ? kBright : kDark, static_cast<size_t>(blockWidth));
    }
  }
  const int chromaWidth = chromaSize(width);
  const int chromaRows = chromaSize(height);
  const Chroma chroma = hueOfUid(mark.uid);
  uint8_t* u = packed + static_cast<size_t>(width) * height;
  uint8_t* v = u + static_cast<size_t>(chromaWidth) * chromaRows;
  // The chroma planes follow the Y plane in packed order, each chromaWidth by chromaRows bytes.
  std::memset(u, chroma.u, static_cast<size_t>(chromaWidth) * chromaRows);
  std::memset(v, chroma.v, static_cast<size_t>(chromaWidth) * chromaRows);
}

std::vector<uint8_t> testPattern(int width, int height, const PatternMark& mark) {
  std::vector<uint8_t> packed(packedI420Size(width, height));
  drawTestPattern(packed.data(), width, height, mark);
  return packed;
}

// Reads the row at kMarkRows / 2 and the centre pixel of each block, so an encoder that shifts any
// sampled level by even 1 makes this return nothing.
std::optional<PatternMark> readPatternMark(const uint8_t* yPlane, int yStride, int width, int height) {
  const int blockWidth = width / kMarkBits;
  if (!yPlane || blockWidth < 1 || height < kMarkRows || yStride < width) return std::nullopt;
  const uint8_t* row = yPlane + static_cast<size_t>(kMarkRows / 2) * yStride;
  uint64_t bits = 0;
  for (int bit = 0; bit < kMarkBits; ++bit) {
    const uint8_t value = row[bit * blockWidth + blockWidth / 2];
    if (value != kBright && value != kDark) return std::nullopt;
    bits = (bits << 1) | (value == kBright ? 1u : 0u);
  }
  PatternMark mark;
  mark.uid = static_cast<uint32_t>(bits >> 32);
  // The frame number comes back as its low 24 bits only.
  mark.frameNumber = static_cast<uint32_t>((bits >> 8) & 0xFFFFFF);
  mark.variant = static_cast<uint8_t>(bits & 0xFF);
  return mark;
}

}  // namespace rtcsim
