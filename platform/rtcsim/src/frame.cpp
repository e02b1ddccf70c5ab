/*
 * Converts between a tightly packed I420 buffer (the Y plane, then U, then V, each row exactly its
 * plane's width) and an I420Frame whose planes have padded strides. fromPacked zero-fills each
 * plane at its padded size and copies the visible rows in; packed copies them back out without the
 * padding. Both place U right after width * height luma bytes and V right after chromaWidth *
 * chromaRows U bytes, so a 4 by 2 frame has U at offset 8.
 */
#include "rtcsim/frame.h"

#include <cstring>

namespace rtcsim {

namespace {

// Copies width bytes from each source row to each destination row; offsets are computed in size_t
// so row * stride cannot overflow int on large frames.
void copyRows(const uint8_t* from, int fromStride, uint8_t* to, int toStride, int width, int rows) {
  for (int row = 0; row < rows; ++row) {
    std::memcpy(to + static_cast<size_t>(row) * toStride, from + static_cast<size_t>(row) * fromStride,
                static_cast<size_t>(width));
  }
}

}  // namespace

I420Frame I420Frame::fromPacked(const uint8_t* packed, int width, int height) {
  I420Frame frame;
  frame.width = width;
  frame.height = height;
  const int chromaWidth = chromaSize(width);
  const int chromaRows = chromaSize(height);
  frame.yStride = paddedStride(width);
  frame.uStride = paddedStride(chromaWidth);
  frame.vStride = frame.uStride;
  // Bytes past each row's width stay zero, since the copies below fill only width bytes per row.
  frame.y.assign(static_cast<size_t>(frame.yStride) * height, 0);
  frame.u.assign(static_cast<size_t>(frame.uStride) * chromaRows, 0);
  frame.v.assign(static_cast<size_t>(frame.vStride) * chromaRows, 0);
  const uint8_t* u = packed + static_cast<size_t>(width) * height;
  const uint8_t* v = u + static_cast<size_t>(chromaWidth) * chromaRows;
  copyRows(packed, width, frame.y.data(), frame.yStride, width, height);
  copyRows(u, chromaWidth, frame.u.data(), frame.uStride, chromaWidth, chromaRows);
  copyRows(v, chromaWidth, frame.v.data(), frame.vStride, chromaWidth, chromaRows);
  return frame;
}

std::vector<uint8_t> I420Frame::packed() const {
  const int chromaWidth = chromaSize(width);
  const int chromaRows = chromaSize(height);
  std::vector<uint8_t> out(packedI420Size(width, height));
  uint8_t* u = out.data() + static_cast<size_t>(width) * height;
  uint8_t* v = u + static_cast<size_t>(chromaWidth) * chromaRows;
  copyRows(y.data(), yStride, out.data(), width, width, height);
  copyRows(this->u.data(), uStride, u, chromaWidth, chromaWidth, chromaRows);
  copyRows(this->v.data(), vStride, v, chromaWidth, chromaWidth, chromaRows);
  return out;
}

}  // namespace rtcsim
