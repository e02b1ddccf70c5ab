/*
 * Turns I420 frames into opaque ARGB pictures and hands them to the external render callback.
 * renderExternally checks the render switch and the callback slot first, converts with toArgb, and
 * then calls the slot with a strides array whose first entry is the padded row length.
 */
#include "argbpicture.h"

#include <algorithm>

namespace zegoliveroom {

namespace {

// Saturates a fixed-point channel to 0..255: 300 gives 255 and -5 gives 0.
uint8_t clamp(int value) { return static_cast<uint8_t>(std::min(255, std::max(0, value))); }

}  // namespace

ArgbPicture toArgb(const rtcsim::I420Frame& frame) {
  ArgbPicture picture;
  picture.width = frame.width;
  picture.height = frame.height;
  // The padding bytes at the end of each row stay zero from the assign below.
  picture.stride = rtcsim::paddedStride(frame.width * 4);
  picture.bytes.assign(static_cast<size_t>(picture.stride) * frame.height, 0);
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* yRow = frame.y.data() + static_cast<size_t>(y) * frame.yStride;
    // Chroma is subsampled by two both ways, so rows y and y+1 share one chroma row and pixels x
    // and x+1 share one sample.
    const uint8_t* uRow = frame.u.data() + static_cast<size_t>(y / 2) * frame.uStride;
    const uint8_t* vRow = frame.v.data() + static_cast<size_t>(y / 2) * frame.vStride;
    auto* out = reinterpret_cast<uint32_t*>(picture.bytes.data() + static_cast<size_t>(y) * picture.stride);
    for (int x = 0; x < frame.width; ++x) {
      // BT.601 studio range in fixed point scaled by 256, with +128 for rounding: Y=235, U=V=128
      // gives c=65262 and (65262+128)>>8 = 255 for each channel, which is white.
      const int c = 298 * (yRow[x] - 16);
      const int d = uRow[x / 2] - 128;
      const int e = vRow[x / 2] - 128;
      const uint32_t r = clamp((c + 409 * e + 128) >> 8);
      const uint32_t g = clamp((c - 100 * d - 208 * e + 128) >> 8);
      const uint32_t b = clamp((c + 516 * d + 128) >> 8);
      out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  return picture;
}

void renderExternally(Callbacks& callbacks, const std::string& streamId, const rtcsim::I420Frame& frame) {
  // Checked before converting, so no picture is built while rendering is off or nobody receives
  // it.
  if (!callbacks.renderEnabled.load() || !callbacks.render.get()) return;
  const ArgbPicture picture = toArgb(frame);
  // picture lives in this stack frame, so the bytes passed are valid only for the duration of the
  // call.
  callbacks.render.call([&](ZEGO::EXTERNAL_RENDER::IZegoExternalRenderCallback2* callback) {
    int strides[4] = {picture.stride, 0, 0, 0};
    callback->OnVideoDataCallback(picture.bytes.data(), static_cast<unsigned int>(picture.bytes.size()),
                                  streamId.c_str(), picture.width, picture.height, strides);
  });
}

}  // namespace zegoliveroom
