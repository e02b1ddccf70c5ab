/*
 * Converts one recorded frame to 16 kHz mono through a resampler object made with the converter
 * and released with it. Channels are mixed first, then the rate is converted, and each step writes
 * into its own buffer, which only grows.
 */
#include "speechaudioconverter.h"

#include "avtoolkit/audioresample.h"

SpeechAudioConverter::SpeechAudioConverter() : m_pResampler(DTSDKCreate()) {}

SpeechAudioConverter::~SpeechAudioConverter() { DTSDKDestory(&m_pResampler); }

int SpeechAudioConverter::outputCapacity(int samples, int sampleRate) {
  if (sampleRate > 0 && sampleRate < kTargetRate) {
    // Upsampling enlarges the frame by 16000 / rate: 480 samples at 8000 Hz give 2 x 480 x 16000 /
    // 8000 = 1920 bytes. The 64-bit product keeps a large frame from overflowing int.
    return static_cast<int>(2LL * samples * kTargetRate / sampleRate);
  }
  return 2 * samples;
}

const int16_t* SpeechAudioConverter::convert(int samples, int bytesPerSample, int channels, int sampleRate,
                                             const void* buffer, int* byteCount) {
  if (!buffer || samples <= 0) return nullptr;
  int bytes = samples * bytesPerSample;
  const int16_t* data = static_cast<const int16_t*>(buffer);
  if (channels != 1) {
    if (!m_pResampler) return nullptr;
    if (m_monoBuffer.size() < static_cast<size_t>(samples)) m_monoBuffer.resize(static_cast<size_t>(samples));
    m_pResampler->toMono(data, samples, m_monoBuffer.data());
    data = m_monoBuffer.data();
    bytes = 2 * samples;
  }
  // The returned pointer is the caller's own buffer when neither step applies, and otherwise a
  // member buffer that the next convert overwrites.
  if (sampleRate != kTargetRate) {
    if (!m_pResampler) return nullptr;
    const int capacity = outputCapacity(samples, sampleRate);
    if (resampleBufferBytes() < static_cast<size_t>(capacity)) {
      m_resampleBuffer.resize(static_cast<size_t>(capacity) / sizeof(int16_t));
    }
    if (m_pResampler->init(sampleRate, kTargetRate, 1) != 0) return nullptr;
    const int n = m_pResampler->resample(data, samples, m_resampleBuffer.data(), capacity);
    if (n <= 0) return nullptr;
    bytes = 2 * n;
    data = m_resampleBuffer.data();
  }
  if (byteCount) *byteCount = bytes;
  return data;
}
