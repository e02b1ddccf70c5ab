#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Pictures as the simulator moves them: I420. On the wire a picture is packed (planes back to back, each
// row exactly as wide as the plane); what the engines hand to their observers has every row padded to a
// multiple of 64 bytes, as hardware decoders deliver it.
namespace rtcsim {

// Bytes per row of a plane of this width once padded: the next multiple of 64.
inline int paddedStride(int width) { return (width + 63) / 64 * 64; }
// Rows and columns of the chroma planes: an odd size gets its last row and column.
inline int chromaSize(int size) { return (size + 1) / 2; }
// Bytes of a packed picture.
inline size_t packedI420Size(int width, int height) {
  return static_cast<size_t>(width) * height + 2 * static_cast<size_t>(chromaSize(width)) * chromaSize(height);
}

// A picture with padded rows, owning its planes.
struct I420Frame {
  int width = 0;
  int height = 0;
  int yStride = 0;
  int uStride = 0;
  int vStride = 0;
  std::vector<uint8_t> y;  // height x yStride
  std::vector<uint8_t> u;  // chromaSize(height) x uStride
  std::vector<uint8_t> v;
  int64_t renderTimeMs = 0;

  // Copies a packed picture into padded planes (padding bytes are 0).
  static I420Frame fromPacked(const uint8_t* packed, int width, int height);
  // The same picture packed again.
  std::vector<uint8_t> packed() const;
};

}  // namespace rtcsim
