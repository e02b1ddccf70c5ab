#pragma once

#include <QMetaType>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace agora {
namespace media {
struct VideoFrame;
}
}  // namespace agora

// One I420 picture handed from the SDK threads to the video tiles, with the fields of the SDK's frame in
// the same order. The planes belong to the record: copies of a record (a queued signal makes one) share
// them, and the last copy to go frees them, so a picture still queued when its receiver is destroyed
// is freed with the queued call.
struct XVideoFrame {
  int32_t type = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t yStride = 0;
  int32_t uStride = 0;
  int32_t vStride = 0;
  uint8_t* yBuffer = nullptr;
  uint8_t* uBuffer = nullptr;
  uint8_t* vBuffer = nullptr;
  int32_t rotation = 0;
  int64_t renderTimeMs = 0;
  int32_t avsync_type = 0;

  // A copy of the SDK's picture with planes of its own: height x yStride bytes of Y and
  // (height + 1) / 2 rows of each chroma plane at their strides (padding kept). A picture that
  // isDrawable() refuses gives a record without planes. Throws std::bad_alloc.
  static XVideoFrame copyOf(const agora::media::VideoFrame& frame);

  // Whether the fields describe a picture that can be read: a positive size, three planes, and rows no
  // shorter than the picture's (chroma rows (width + 1) / 2 bytes).
  static bool isDrawable(int width, int height, int yStride, int uStride, int vStride, const void* y,
                         const void* u, const void* v);
  bool isDrawable() const {
    return isDrawable(width, height, yStride, uStride, vStride, yBuffer, uBuffer, vBuffer);
  }

  static int chromaRows(int height) { return (height + 1) / 2; }

  // The bytes of the planes this record holds (0 without planes).
  size_t yPlaneBytes() const;
  size_t uPlaneBytes() const;
  size_t vPlaneBytes() const;

  // Drops this record's share of the planes (the last share frees them) and clears the three pointers.
  // A receiver that is done with a picture may call it; it never has to.
  void releasePlanes();

  // How many copied pictures hold planes now, process-wide.
  static int livePictures();

 private:
  struct Planes;
  std::shared_ptr<Planes> m_planes;
};

Q_DECLARE_METATYPE(XVideoFrame)

// Registers the record under "XVideoFrame" and "XVideoFrame&", the names the queued signals carry.
// Safe to call from any thread, any number of times.
void registerVideoFrameTypes();
