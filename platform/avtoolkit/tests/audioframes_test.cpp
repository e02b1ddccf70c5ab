/*
 * Tests the frame helpers of avtoolkit/audioframes.h on frames built here: ADTS frames made with
 * writeAdtsHeader, and one fixed kind of MP3 frame. The tests count whole frames, leading bytes
 * that were skipped, and the bytes of a cut final frame. They check that damaged headers are
 * refused and that ADTS streams whose frames change format are flagged.
 */
#include "avtoolkit/audioframes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The payload is filled with 0x11 bytes after the 7-byte header, so a 100-byte payload gives a
// 107-byte frame.
std::string adtsFrame(int rate, int channels, size_t payload) {
  uint8_t header[7];
  EXPECT_TRUE(avframes::writeAdtsHeader(rate, channels, payload, header));
  return std::string(reinterpret_cast<char*>(header), 7) + std::string(payload, '\x11');
}

// MPEG-2 layer III, 16 kHz, 48 kbit/s, mono: 72 * 48000 / 16000 = 216 bytes.
std::string mp3Frame(bool padding = false) {
  // The padding flag adds one byte to match the padding bit it sets in byte 2.
  std::string frame(216 + (padding ? 1 : 0), '\x22');
  frame[0] = '\xFF';
  frame[1] = '\xF3';
  frame[2] = static_cast<char>(0x68 | (padding ? 0x02 : 0x00));  // bit rate 6 (48), rate 2 (16 kHz)
  frame[3] = '\xC4';                                             // mono
  return frame;
}

TEST(AudioFrames, CountsFramesSkipsJunkAndStopsAtACutFrame) {
  struct Case {
    const char* name;
    std::string bytes;
    bool adts;
    size_t frames;
    size_t skipped;
    size_t truncated;
    double ms;
  };
  const std::string a = adtsFrame(16000, 1, 100);
  // Each 16 kHz ADTS frame counts 64 ms and each MP3 frame counts 36 ms. Bytes before a frame
  // count as skipped, the bytes of a cut last frame count as truncated, and a 5-byte partial
  // header counts as skipped.
  const Case cases[] = {
      {"adts frames", a + a + a, true, 3, 0, 0, 192.0},
      {"adts junk first", "xyz" + a, true, 1, 3, 0, 64.0},
      {"adts cut", a + a.substr(0, 50), true, 1, 0, 50, 64.0},
      {"adts header only", a.substr(0, 5), true, 0, 5, 0, 0.0},
      {"mp3 frames", mp3Frame() + mp3Frame(true), false, 2, 0, 0, 72.0},
      {"mp3 cut", mp3Frame() + mp3Frame().substr(0, 10), false, 1, 0, 10, 36.0},
      {"mp3 junk", std::string(7, '\xFF') + mp3Frame(), false, 1, 7, 0, 36.0},
      {"empty", "", false, 0, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    const avframes::FrameCount count = c.adts ? avframes::countAdtsFrames(c.bytes) : avframes::countMp3Frames(c.bytes);
    EXPECT_EQ(count.frames, c.frames) << c.name;
    EXPECT_EQ(count.skippedBytes, c.skipped) << c.name;
    EXPECT_EQ(count.truncatedBytes, c.truncated) << c.name;
    EXPECT_DOUBLE_EQ(count.milliseconds(), c.ms) << c.name;
  }
}

// Each entry changes one header byte. readMp3Header must refuse every one of them, even with a
// null header pointer.
TEST(AudioFrames, RefusesHeadersThatNameNoFrame) {
  std::string mp3 = mp3Frame();
  const struct {
    const char* name;
    int index;
    char value;
  } damages[] = {
      {"free-format bit rate", 2, '\x08'},
      {"forbidden bit rate", 2, '\xF8'},
      {"reserved sample rate", 2, '\x6C'},
      {"reserved version", 1, '\xEB'},
      {"layer II", 1, '\xF5'},
      {"no sync", 1, '\x13'},
  };
  for (const auto& d : damages) {
    std::string bad = mp3;
    bad[d.index] = d.value;
    EXPECT_FALSE(avframes::readMp3Header(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), nullptr)) << d.name;
  }
  std::string adts = adtsFrame(16000, 1, 10);
  // Clears the four rate-index bits (mask 0x3C) and writes 13 into them.
  adts[2] = static_cast<char>((adts[2] & ~0x3C) | (13 << 2));  // rate index 13 is reserved
  EXPECT_FALSE(avframes::readAdtsHeader(reinterpret_cast<const uint8_t*>(adts.data()), adts.size(), nullptr));
  uint8_t header[7];
  // writeAdtsHeader must refuse a rate of 15000 Hz and a payload of 9000 bytes.
  EXPECT_FALSE(avframes::writeAdtsHeader(15000, 1, 10, header));
  EXPECT_FALSE(avframes::writeAdtsHeader(16000, 1, 9000, header));
}

TEST(AudioFrames, AMixOfFormatsIsFlagged) {
  // A 16 kHz mono frame is followed by a 48 kHz stereo frame. Both are counted, the stream is
  // flagged as mixed, and the rate reported is that of the first frame.
  const avframes::FrameCount count = avframes::countAdtsFrames(adtsFrame(16000, 1, 20) + adtsFrame(48000, 2, 20));
  EXPECT_EQ(count.frames, 2u);
  EXPECT_TRUE(count.mixedFormat);
  EXPECT_EQ(count.sampleRate, 16000);
}

}  // namespace
