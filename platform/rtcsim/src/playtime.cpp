/*
 * Estimates how long a sound file plays. A RIFF/WAVE file is walked chunk by chunk: the fmt chunk
 * gives the byte rate, and the data chunk's length divided by it gives the time. Anything else,
 * including a WAVE file whose data chunk is missing or comes before its fmt chunk, falls back to
 * an estimate from the file size. readable reports whether the file could be opened.
 */
#include "rtcsim/playtime.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace rtcsim {

namespace {

// Reads a little-endian 32-bit value, the byte order RIFF uses for its lengths and rates.
uint32_t little32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

std::chrono::milliseconds soundFilePlayTime(const std::string& path, bool& readable) {
  // Opening at the end lets tellg give the file size.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  readable = file.is_open() && !path.empty();
  if (!readable) return std::chrono::milliseconds(0);
  const auto size = static_cast<uint64_t>(file.tellg());
  file.seekg(0);
  unsigned char header[12];
  if (size >= 12 && file.read(reinterpret_cast<char*>(header), 12) && std::memcmp(header, "RIFF", 4) == 0 &&
      std::memcmp(header + 8, "WAVE", 4) == 0) {
    uint32_t byteRate = 0;
    unsigned char chunk[8];
    while (file.read(reinterpret_cast<char*>(chunk), 8)) {
      const uint32_t length = little32(chunk + 4);
      if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16) {
        unsigned char format[16];
        if (!file.read(reinterpret_cast<char*>(format), 16)) break;
        // The byte rate sits 8 bytes into the fmt body, after the format, channel count and sample
        // rate fields.
        byteRate = little32(format + 8);
        // Skips the rest of the fmt body plus the pad byte that follows an odd-length chunk.
        file.seekg(length - 16 + (length & 1), std::ios::cur);
      } else if (std::memcmp(chunk, "data", 4) == 0) {
        if (byteRate == 0) break;
        // A data chunk of 1,764,000 bytes at 176,400 bytes per second gives 10,000 ms.
        return std::chrono::milliseconds(static_cast<int64_t>(uint64_t(length) * 1000 / byteRate));
      } else {
        file.seekg(length + (length & 1), std::ios::cur);
      }
    }
  }
  // A 1,600,000-byte file gives 100,000 ms.
  return std::chrono::milliseconds(static_cast<int64_t>(size * 8 / 128));  // bits / (128 bit per ms)
}

}  // namespace rtcsim
