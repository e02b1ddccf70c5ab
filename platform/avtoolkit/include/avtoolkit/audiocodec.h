#pragma once

#include <cstdint>

#ifndef AVTOOLKIT_API
#define AVTOOLKIT_API __attribute__((visibility("default")))
#endif

// The toolkit's audio encoders: AAC in ADTS frames and MP3 (MPEG audio layer III frames), 16-bit PCM in.
// Each is one object per process, shared by every caller: set up by init, fed by encode from the audio
// thread, ended by finish. The calls are serialised inside, so set-up on one thread and feeding on another
// never overlap.
//
// encode takes any number of samples; the encoder cuts them into its own frames and hands out whole
// encoded frames only. Frames that do not fit into the given output wait for the next call. finish ends
// the stream: it encodes what the encoder still holds, and those last frames come out of the following
// encode calls (a call with no samples hands out what waits), until the next init starts a new stream.
class ILUMAudioCodec {
 public:
  // A short name of the format ("aac", "mp3").
  virtual const char* format() const = 0;
  // quality: the bit rate in kbit/s. inputSamples: samples per channel of one encoder frame;
  // maxOutputBytes: room that one encode call of up to inputSamples samples needs. False on failure.
  virtual bool init(int sampleRate, int channels, int quality, int* inputSamples, int* maxOutputBytes) = 0;
  // pcm: samples frames of interleaved 16-bit PCM. Returns the bytes written to out, 0 for none.
  virtual int encode(const int16_t* pcm, int samples, unsigned char* out, int outBytes) = 0;
  virtual void finish() = 0;

 protected:
  virtual ~ILUMAudioCodec() = default;
};

class ILUMFaacCodec : public ILUMAudioCodec {};
class ILUMMp3Codec : public ILUMAudioCodec {};

// Samples an encoded stream holds beyond the PCM fed, besides the padding of its last frame: the AAC
// encoder's priming frame; LAME's encoder delay of 576 plus the 529 of decoder delay it pads the end for.
constexpr int kAacEncoderDelaySamples = 1024;
constexpr int kMp3EncoderDelaySamples = 1105;

extern "C" {
// The process-wide encoders; never released.
AVTOOLKIT_API ILUMFaacCodec* LUMFaacCodecCreate();
AVTOOLKIT_API ILUMMp3Codec* LUMMp3CodecCreate();
}
