/*
 * Writes 16-bit PCM WAV files. start finishes any earlier recording, opens the new file and writes
 * a header with zero data size. write appends samples whose format matches the recording's and
 * counts their bytes. finishLocked, called by stop, by the next start and by the destructor,
 * rewrites the header with the final size and closes the file. Every public method takes the mutex
 * first.
 */
#include "wavrecorder.h"

#include <cstring>

namespace agorartc {

namespace {

// Writes little-endian bytes whatever the host's byte order, as the WAV format requires.
void put32(unsigned char* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}
void put16(unsigned char* p, uint16_t value) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
}

// Builds the 44-byte PCM header. The byte rate is rate * channels * 2, so 16000 Hz mono gives
// 32000, and each frame is channels * 2 bytes. The RIFF size 36 + dataBytes is the file length
// less 8.
void writeHeader(std::FILE* file, int sampleRate, int channels, uint32_t dataBytes) {
  unsigned char header[44];
  std::memcpy(header, "RIFF", 4);
  put32(header + 4, 36 + dataBytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put32(header + 16, 16);
  put16(header + 20, 1);
  put16(header + 22, static_cast<uint16_t>(channels));
  put32(header + 24, static_cast<uint32_t>(sampleRate));
  put32(header + 28, static_cast<uint32_t>(sampleRate * channels * 2));
  put16(header + 32, static_cast<uint16_t>(channels * 2));
  put16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  put32(header + 40, dataBytes);
  // The header is written at the start, then the position returns to the end so later samples
  // append after the data written so far.
  std::fseek(file, 0, SEEK_SET);
  std::fwrite(header, 1, sizeof header, file);
  std::fseek(file, 0, SEEK_END);
}

}  // namespace

WavRecorder::~WavRecorder() { stop(); }

bool WavRecorder::start(const std::string& path, int sampleRate, int channels) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Any recording still open is finalised and closed before the new file replaces it.
  finishLocked();
  file_ = std::fopen(path.c_str(), "wb");
  // On open failure file_ stays null, so later write calls drop their samples and recording()
  // reports false.
  if (!file_) return false;
  sampleRate_ = sampleRate;
  channels_ = channels;
  dataBytes_ = 0;
  writeHeader(file_, sampleRate_, channels_, 0);
  return true;
}

void WavRecorder::write(const int16_t* samples, size_t count, int sampleRate, int channels) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A recording keeps the format it started with; blocks of another format are left out.
  if (!file_ || sampleRate != sampleRate_ || channels != channels_) return;
  for (size_t i = 0; i < count; ++i) {
    unsigned char bytes[2];
    put16(bytes, static_cast<uint16_t>(samples[i]));
    std::fwrite(bytes, 1, 2, file_);
  }
  // The byte count is kept as uint32_t because the header's size fields are 32 bits.
  dataBytes_ += static_cast<uint32_t>(count * 2);
}

// The caller must hold mutex_; the method is a no-op when no file is open, so stop may run twice,
// once from the destructor.
void WavRecorder::finishLocked() {
  if (!file_) return;
  writeHeader(file_, sampleRate_, channels_, dataBytes_);
  std::fclose(file_);
  file_ = nullptr;
}

void WavRecorder::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  finishLocked();
}

bool WavRecorder::recording() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return file_ != nullptr;
}

}  // namespace agorartc
