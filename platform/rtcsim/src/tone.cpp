/*
 * Generates a sine tone as interleaved 16-bit PCM whose loudness follows a repeating script of
 * levels, and measures the peak level of PCM. phase_ and elapsedMs_ carry over between fill calls,
 * so consecutive buffers continue one waveform and the script advances with the audio produced.
 * next allocates a buffer and delegates to fill; pcmLevel stands apart from the generator.
 */
#include "rtcsim/tone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace rtcsim {

ToneGenerator::ToneGenerator(double frequencyHz, int sampleRate, int channels)
    : frequencyHz_(frequencyHz), sampleRate_(std::max(1, sampleRate)), channels_(std::max(1, channels)) {}

// Steps of zero or negative length are removed, which keeps the script total positive for the
// modulo in levelAt.
void ToneGenerator::setLevelScript(std::vector<LevelStep> steps) {
  steps.erase(std::remove_if(steps.begin(), steps.end(), [](const LevelStep& step) { return step.durationMs <= 0; }),
              steps.end());
  script_ = std::move(steps);
}

void ToneGenerator::setFormat(int sampleRate, int channels) {
  sampleRate_ = std::max(1, sampleRate);
  channels_ = std::max(1, channels);
}

// Without a script the level is 0.5. Otherwise the script repeats: 1000 ms at 1.0 then 500 ms at
// 0.2 gives, at 2700 ms, a point 1200 ms into the cycle and so level 0.2.
double ToneGenerator::levelAt(double elapsedMs) const {
  if (script_.empty()) return 0.5;
  double total = 0;
  for (const LevelStep& step : script_) total += step.durationMs;
  double at = std::fmod(elapsedMs, total);
  for (const LevelStep& step : script_) {
    if (at < step.durationMs) return std::clamp(step.level, 0.0, 1.0);
    at -= step.durationMs;
  }
  return std::clamp(script_.back().level, 0.0, 1.0);
}

void ToneGenerator::fill(int16_t* out, size_t samplesPerChannel) {
  // The level is taken once per buffer, so script changes take effect at buffer boundaries; a
  // frequency of 0 or below gives silence.
  const double level = frequencyHz_ > 0 ? levelAt(elapsedMs_) : 0.0;
  const double step = 2 * 3.14159265358979323846 * frequencyHz_ / sampleRate_;
  for (size_t i = 0; i < samplesPerChannel; ++i) {
    const auto value = static_cast<int16_t>(std::lround(std::sin(phase_) * level * 32767.0));
    for (int channel = 0; channel < channels_; ++channel) out[i * channels_ + channel] = value;
    // Wrapping keeps the phase small, so sin stays precise over long runs.
    phase_ = std::fmod(phase_ + step, 2 * 3.14159265358979323846);
  }
  // 480 samples per channel at 48000 Hz advance the clock by 10 ms.
  elapsedMs_ += 1000.0 * samplesPerChannel / sampleRate_;
}

std::vector<int16_t> ToneGenerator::next(size_t samplesPerChannel) {
  std::vector<int16_t> out(samplesPerChannel * channels_);
  fill(out.data(), samplesPerChannel);
  return out;
}

// Scales the peak absolute sample to 0..255: 32767 gives 255, 16384 gives 127, and -32768 is
// capped at 255.
int pcmLevel(const int16_t* samples, size_t count) {
  int peak = 0;
  for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  return std::min(255, peak * 255 / 32767);
}

}  // namespace rtcsim
