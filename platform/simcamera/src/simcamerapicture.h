#pragma once

#include <QImage>

#include <cstdint>

// One picture of a simulated camera as Qt Multimedia hands it on: the RTC stand-ins' test pattern of the
// camera's variant (moving with the frame number), converted from I420 to RGB32.
namespace simcamera {

QImage patternPicture(int width, int height, int variant, uint32_t frameNumber);
// Packed I420 (planes back to back) to RGB32, BT.601 studio range. Even sizes only.
QImage rgbOfI420(const uint8_t* packed, int width, int height);

}  // namespace simcamera
