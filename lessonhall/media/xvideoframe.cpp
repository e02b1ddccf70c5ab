/*
 * Copies the SDK's I420 pictures into planes held by one reference-counted block, so XVideoFrame
 * records can be copied through queued signals without copying pixels. copyOf fills the scalar
 * fields first. Only for a picture that isDrawable accepts does it allocate and copy the three
 * planes and point the record's buffers into them. The block's constructor and destructor raise
 * and lower a process-wide atomic count of live pictures. The metatype registration runs once,
 * however many threads call it.
 */
#include "xvideoframe.h"

#include "agorartc/mediaengine.h"

#include <QMetaType>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {
// Atomic because blocks are made and destroyed on whatever thread holds the first or the last
// copy.
std::atomic<int> g_livePictures{0};
}

struct XVideoFrame::Planes {
  Planes() { ++g_livePictures; }
  ~Planes() { --g_livePictures; }
  // Not copyable: records share one block through the shared pointer and never duplicate it.
  Planes(const Planes&) = delete;
  Planes& operator=(const Planes&) = delete;

  std::unique_ptr<uint8_t[]> y;
  std::unique_ptr<uint8_t[]> u;
  std::unique_ptr<uint8_t[]> v;
  size_t yBytes = 0;
  size_t uBytes = 0;
  size_t vBytes = 0;
};

namespace {

std::unique_ptr<uint8_t[]> copyPlane(const void* source, size_t bytes) {
  std::unique_ptr<uint8_t[]> plane(new uint8_t[bytes]);
  std::memcpy(plane.get(), source, bytes);
  return plane;
}

}  // namespace

bool XVideoFrame::isDrawable(int width, int height, int yStride, int uStride, int vStride, const void* y,
                             const void* u, const void* v) {
  if (width <= 0 || height <= 0 || !y || !u || !v) return false;
  // Chroma width rounds up. A picture 5 pixels wide needs 5/2 + 5%2 = 3 bytes per chroma row.
  const int chromaWidth = width / 2 + width % 2;
  return yStride >= width && uStride >= chromaWidth && vStride >= chromaWidth;
}

XVideoFrame XVideoFrame::copyOf(const agora::media::VideoFrame& frame) {
  XVideoFrame copy;
  copy.type = frame.type;
  copy.width = frame.width;
  copy.height = frame.height;
  copy.yStride = frame.yStride;
  copy.uStride = frame.uStride;
  copy.vStride = frame.vStride;
  copy.rotation = frame.rotation;
  copy.renderTimeMs = frame.renderTimeMs;
  copy.avsync_type = frame.avsync_type;
  // An unreadable picture still carries its size and timing, but its buffers stay null and it has
  // no planes.
  if (!isDrawable(frame.width, frame.height, frame.yStride, frame.uStride, frame.vStride, frame.yBuffer,
                  frame.uBuffer, frame.vBuffer))
    return copy;

  auto planes = std::make_shared<Planes>();
  const size_t rows = static_cast<size_t>(frame.height);
  const size_t chroma = static_cast<size_t>(chromaRows(frame.height));
  // Whole strides are copied, padding included. 480 rows at stride 640 give 307200 Y bytes, and
  // 240 chroma rows at stride 320 give 76800 bytes each.
  planes->yBytes = rows * static_cast<size_t>(frame.yStride);
  planes->uBytes = chroma * static_cast<size_t>(frame.uStride);
  planes->vBytes = chroma * static_cast<size_t>(frame.vStride);
  planes->y = copyPlane(frame.yBuffer, planes->yBytes);
  planes->u = copyPlane(frame.uBuffer, planes->uBytes);
  planes->v = copyPlane(frame.vBuffer, planes->vBytes);
  copy.yBuffer = planes->y.get();
  copy.uBuffer = planes->u.get();
  copy.vBuffer = planes->v.get();
  // Moved in last, after the pointers are taken, so the buffers point into the block this record
  // now holds.
  copy.m_planes = std::move(planes);
  return copy;
}

size_t XVideoFrame::yPlaneBytes() const {
  return m_planes ? m_planes->yBytes : 0;
}

size_t XVideoFrame::uPlaneBytes() const {
  return m_planes ? m_planes->uBytes : 0;
}

size_t XVideoFrame::vPlaneBytes() const {
  return m_planes ? m_planes->vBytes : 0;
}

void XVideoFrame::releasePlanes() {
  m_planes.reset();
  // The pointers are cleared as well, so the record never points into planes another copy may
  // free.
  yBuffer = uBuffer = vBuffer = nullptr;
}

int XVideoFrame::livePictures() {
  return g_livePictures.load();
}

void registerVideoFrameTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    qRegisterMetaType<XVideoFrame>("XVideoFrame");
    qRegisterMetaType<XVideoFrame>("XVideoFrame&");
  });
}
