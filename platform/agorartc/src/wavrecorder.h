#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace agorartc {

// The microphone recorded to a WAV file (16-bit PCM), between the start and the stop of a recording.
class WavRecorder {
 public:
  ~WavRecorder();
  bool start(const std::string& path, int sampleRate, int channels);
  void write(const int16_t* samples, size_t count, int sampleRate, int channels);
  void stop();
  bool recording() const;

 private:
  void finishLocked();
  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
  uint32_t dataBytes_ = 0;
  int sampleRate_ = 0;
  int channels_ = 0;
};

}  // namespace agorartc
