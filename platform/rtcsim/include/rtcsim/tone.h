#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The simulated microphone: a sine tone whose loudness follows a level script (steps of a duration and a
// level, repeated), and the loudness measure the engines report (0..255 from 16-bit PCM).
namespace rtcsim {

struct LevelStep {
  int durationMs = 1000;
  double level = 0.5;  // 0 silent .. 1 full scale
};

class ToneGenerator {
 public:
  // frequencyHz 0 gives silence.
  ToneGenerator(double frequencyHz, int sampleRate, int channels);

  // Empty: a steady level of 0.5.
  void setLevelScript(std::vector<LevelStep> steps);
  void setFormat(int sampleRate, int channels);
  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }

  // Writes samplesPerChannel interleaved frames and moves on in time.
  void fill(int16_t* out, size_t samplesPerChannel);
  std::vector<int16_t> next(size_t samplesPerChannel);

 private:
  double levelAt(double elapsedMs) const;

  double frequencyHz_;
  int sampleRate_;
  int channels_;
  std::vector<LevelStep> script_;
  double phase_ = 0;
  double elapsedMs_ = 0;
};

// Loudness of a block: the peak magnitude scaled to 0..255.
int pcmLevel(const int16_t* samples, size_t count);

}  // namespace rtcsim
