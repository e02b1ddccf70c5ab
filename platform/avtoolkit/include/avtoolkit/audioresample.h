#pragma once

#include <cstdint>

#ifndef AVTOOLKIT_API
#define AVTOOLKIT_API __attribute__((visibility("default")))
#endif

// The toolkit's resampler: 16-bit PCM from any rate to any rate, one stream per object. A stream keeps
// its filter state between calls, so successive frames join without clicks; an init with the same
// arguments as the one before keeps that state, other arguments start a fresh stream. One object serves
// one thread at a time.
class IDTAudioResample {
 public:
  // Interleaved two-channel frames to one channel (the mean of both): samples frames in, samples values out.
  // Returns the count written.
  virtual int toMono(const int16_t* in, int samples, int16_t* out) = 0;
  // 0 on success; -1 for a rate or channel count out of range.
  virtual int init(int inRate, int outRate, int channels) = 0;
  // Converts samples frames of in; writes at most outBytes bytes of frames to out and returns the frames
  // written, 0 when none is ready yet, negative without a stream. Input the output has no room for stays
  // in the stream and comes out with the next call.
  virtual int resample(const int16_t* in, int samples, int16_t* out, int outBytes) = 0;
  virtual ~IDTAudioResample() = default;
};

extern "C" {
AVTOOLKIT_API IDTAudioResample* DTSDKCreate();
// Releases the resampler and clears the pointer; null is ignored.
AVTOOLKIT_API void DTSDKDestory(IDTAudioResample** resampler);
}
