#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The simulated camera's picture. It moves (the bars shift every frame), its colour is a hue chosen by the
// sender's uid, and its top eight rows carry a mark of 64 blocks (bright for 1, dark for 0): the uid (32
// bits), the frame number (24 bits) and the pattern variant (8 bits, one per simulated camera). The mark
// survives the trip through the relay untouched, so a receiver can tell whose picture it got and which.
namespace rtcsim {

struct PatternMark {
  uint32_t uid = 0;
  uint32_t frameNumber = 0;  // low 24 bits
  uint8_t variant = 0;
};

// Chroma of a uid's hue.
struct Chroma {
  uint8_t u = 128;
  uint8_t v = 128;
};
Chroma hueOfUid(uint32_t uid);

// Draws into a packed I420 buffer of width x height (width at least 64, height at least 8).
void drawTestPattern(uint8_t* packed, int width, int height, const PatternMark& mark);
std::vector<uint8_t> testPattern(int width, int height, const PatternMark& mark);

// Reads the mark from a Y plane; none when the picture is too small or the rows carry no mark (a block
// that is neither bright nor dark).
std::optional<PatternMark> readPatternMark(const uint8_t* yPlane, int yStride, int width, int height);

}  // namespace rtcsim
