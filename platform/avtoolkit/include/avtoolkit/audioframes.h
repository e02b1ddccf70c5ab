#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Frame headers of the two encoded formats the toolkit writes: AAC in ADTS frames and MPEG audio layer
// III (MP3). The encoders cut their output at these boundaries; the local service counts what arrives
// with the same reader. Bytes may come from anywhere: every length is checked before it is read.
namespace avframes {

struct FrameHeader {
  size_t length = 0;   // the whole frame, header included
  int samples = 0;     // per channel
  int sampleRate = 0;
  int channels = 0;
};

// The frame header at data, or false when the bytes there are not one (or too few to tell).
bool readAdtsHeader(const uint8_t* data, size_t size, FrameHeader* header);
bool readMp3Header(const uint8_t* data, size_t size, FrameHeader* header);

// A stream of frames, read from its start. Bytes that are not a frame header are skipped one at a time
// and counted; a frame cut off by the end of the stream is not counted as a frame.
struct FrameCount {
  size_t frames = 0;
  uint64_t samples = 0;   // per channel, all frames
  int sampleRate = 0;     // of the first frame
  int channels = 0;       // of the first frame
  size_t skippedBytes = 0;
  size_t truncatedBytes = 0;  // the cut-off frame at the end
  bool mixedFormat = false;   // a later frame's rate or channel count differs from the first

  // The duration of the frames in milliseconds (0 without frames).
  double milliseconds() const { return sampleRate > 0 ? samples * 1000.0 / sampleRate : 0.0; }
};

FrameCount countAdtsFrames(const uint8_t* data, size_t size);
FrameCount countMp3Frames(const uint8_t* data, size_t size);
inline FrameCount countAdtsFrames(const std::string& bytes) {
  return countAdtsFrames(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
inline FrameCount countMp3Frames(const std::string& bytes) {
  return countMp3Frames(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The 7-byte ADTS header (no CRC) of an AAC-LC frame of payloadBytes; false for a rate ADTS cannot name,
// a channel count outside 1..7 or a frame too long for the header.
bool writeAdtsHeader(int sampleRate, int channels, size_t payloadBytes, uint8_t header[7]);

}  // namespace avframes
