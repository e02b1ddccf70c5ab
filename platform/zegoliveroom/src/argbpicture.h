#pragma once

#include "callbacks.h"

#include "rtcsim/frame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zegoliveroom {

// A picture as external rendering hands it over: native-endian 0xAARRGGBB pixels (opaque), each row
// padded to a multiple of 64 bytes as a renderer's buffer is.
struct ArgbPicture {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> bytes;
};

// BT.601 studio range, as the camera's and the decoder's I420 is.
ArgbPicture toArgb(const rtcsim::I420Frame& frame);

// Converts and hands the picture to the external render callback when rendering is on and one is set.
void renderExternally(Callbacks& callbacks, const std::string& streamId, const rtcsim::I420Frame& frame);

}  // namespace zegoliveroom
