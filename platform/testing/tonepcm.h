#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Synthetic microphone audio for tests: a sine tone as interleaved 16-bit PCM, cut into frames as a
// recording device delivers them. Every channel carries the same tone.
namespace lumtest {

class TonePcm {
 public:
  TonePcm(int sampleRate, int channels, double frequency = 440.0, double amplitude = 0.5)
      : sampleRate_(sampleRate), channels_(channels), frequency_(frequency), amplitude_(amplitude) {}

  // The next samples frames (per channel), continuing the tone where the last call ended.
  std::vector<int16_t> next(int samples) {
    std::vector<int16_t> pcm(static_cast<size_t>(samples) * channels_);
    for (int i = 0; i < samples; ++i, ++position_) {
      const double value = amplitude_ * 32767.0 * std::sin(2.0 * M_PI * frequency_ * position_ / sampleRate_);
      for (int c = 0; c < channels_; ++c) pcm[static_cast<size_t>(i) * channels_ + c] = static_cast<int16_t>(value);
    }
    return pcm;
  }

  // Frames of 10 ms, as the RTC engines hand them over.
  int samplesPerFrame() const { return sampleRate_ / 100; }
  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }

 private:
  int sampleRate_;
  int channels_;
  double frequency_;
  double amplitude_;
  long long position_ = 0;
};

// Rising zero crossings per second of mono PCM: once per period of a clean tone, so its frequency.
inline double risingZeroCrossingsPerSecond(const std::vector<int16_t>& mono, int sampleRate) {
  if (mono.size() < 2) return 0.0;
  int crossings = 0;
  for (size_t i = 1; i < mono.size(); ++i) {
    if (mono[i - 1] < 0 && mono[i] >= 0) ++crossings;
  }
  return crossings * static_cast<double>(sampleRate) / static_cast<double>(mono.size());
}

}  // namespace lumtest
