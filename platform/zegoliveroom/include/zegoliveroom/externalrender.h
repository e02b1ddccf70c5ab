#pragma once

// External rendering: instead of drawing into views, the SDK hands every decoded picture of the streams
// played (under their stream ids) and the own preview (under the empty stream id) to one callback, as
// 32-bit ARGB (each pixel a native-endian 0xAARRGGBB value) with rows of strides[0] bytes, on a render
// thread per stream. Settable before InitSDK and kept across sessions; silent while no session runs.
#include "zegoliveroom/liveroom.h"

namespace ZEGO {
namespace EXTERNAL_RENDER {

enum VideoExternalRenderType { DECODE_RGB_SERIES = 0 };

class IZegoExternalRenderCallback2 {
 public:
  virtual ~IZegoExternalRenderCallback2() = default;
  // data is valid during the call only; strides[1..3] are 0.
  virtual void OnVideoDataCallback(const unsigned char* /*data*/, unsigned int /*length*/, const char* /*streamId*/,
                                   int /*width*/, int /*height*/, int /*strides*/[4]) {}
  // Planar pictures of other render types (not delivered with DECODE_RGB_SERIES).
  virtual void OnVideoDataCallback2(const unsigned char** /*planes*/, unsigned int* /*lengths*/,
                                    const char* /*streamId*/, int /*width*/, int /*height*/, int /*strides*/[4]) {}
};

// enable false: nothing is handed over. Only DECODE_RGB_SERIES is known.
ZEGO_API bool EnableExternalRender(bool enable, int type);
// Returns when no call of the old callback runs any more; not from inside a callback.
ZEGO_API void SetExternalRenderCallback(IZegoExternalRenderCallback2* callback);

}  // namespace EXTERNAL_RENDER
}  // namespace ZEGO
