#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IDTAudioResample;

// The first steps of every speech engine's audio path: one recorded frame of interleaved 16-bit PCM to
// 16 kHz mono. Stereo frames are made mono, other rates resampled (with one channel, as the data then
// is); the buffers persist between frames and only grow, so a steady stream of equal frames allocates
// nothing. One converter per engine; used on the audio thread only.
class SpeechAudioConverter {
 public:
  static constexpr int kTargetRate = 16000;

  SpeechAudioConverter();
  ~SpeechAudioConverter();
  SpeechAudioConverter(const SpeechAudioConverter&) = delete;
  SpeechAudioConverter& operator=(const SpeechAudioConverter&) = delete;

  // The converted frame, or null when nothing came of it (no resampler, or the resampler holds it yet).
  // byteCount receives its length in bytes.
  const int16_t* convert(int samples, int bytesPerSample, int channels, int sampleRate, const void* buffer,
                         int* byteCount);

  // The room the resampler's output is given for a frame: 2 x samples bytes, or 2 x samples x 16000 / rate
  // bytes below 16 kHz.
  static int outputCapacity(int samples, int sampleRate);
  size_t resampleBufferBytes() const { return m_resampleBuffer.size() * sizeof(int16_t); }

 private:
  IDTAudioResample* m_pResampler = nullptr;
  std::vector<int16_t> m_resampleBuffer;
  std::vector<int16_t> m_monoBuffer;
};
