#include "avtoolkit/audioframes.h"

#include <cstddef>
#include <cstdint>

// Frame counting of bytes that arrive from a client: nothing may be read past the end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const avframes::FrameCount adts = avframes::countAdtsFrames(data, size);
  const avframes::FrameCount mp3 = avframes::countMp3Frames(data, size);
  if (adts.skippedBytes + adts.truncatedBytes > size || mp3.skippedBytes + mp3.truncatedBytes > size) __builtin_trap();
  return 0;
}
