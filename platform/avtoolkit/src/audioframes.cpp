/*
 * Reads, counts and writes the frame headers of ADTS and MP3 streams. Each inspector decodes the
 * header at a position into length, samples, rate and channels. It also tells whether the whole
 * frame lies within the bytes given. countFrames walks a buffer with one inspector: it jumps frame
 * to frame, steps over junk a byte at a time and stops at a frame that runs past the end. The read
 * functions take only whole frames. writeAdtsHeader packs the same fields inspectAdts unpacks.
 */
#include "avtoolkit/audioframes.h"

namespace avframes {

namespace {

// The position is the ADTS sampling frequency index; with 13 entries, indexes 13 to 15 are
// rejected.
const int kAdtsRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

// Layer III bit rates in kbit/s by bit-rate index: MPEG-1, then MPEG-2 and 2.5.
const int kMp3BitRatesV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
// Entries 0 (free format) and 15 (forbidden) are zero, and the inspector rejects a zero bit rate.
const int kMp3BitRatesV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
// MPEG-1 rates by rate index; inspectMp3 halves them for MPEG-2 and quarters them for MPEG-2.5.
const int kMp3RatesV1[3] = {44100, 48000, 32000};

// Partial: the header is valid but its frame runs past the end of the bytes given.
enum class Found { None, Partial, Whole };

template <class Inspect>
FrameCount countFrames(const uint8_t* data, size_t size, Inspect inspect) {
  FrameCount count;
  size_t at = 0;
  while (at < size) {
    FrameHeader header;
    const Found found = inspect(data + at, size - at, &header);
    if (found == Found::Partial) {
      // A partial frame ends the count; everything from its start onward is counted as truncated.
      count.truncatedBytes = size - at;
      break;
    }
    if (found == Found::None) {
      ++count.skippedBytes;
      // Only one byte is skipped, so a header that starts just inside the junk is still found.
      ++at;
      continue;
    }
    if (count.frames == 0) {
      count.sampleRate = header.sampleRate;
      count.channels = header.channels;
    } else if (header.sampleRate != count.sampleRate || header.channels != count.channels) {
      count.mixedFormat = true;
    }
    ++count.frames;
    count.samples += static_cast<uint64_t>(header.samples);
    // Both inspectors reject lengths below the header size, so each step moves forward and the
    // loop ends.
    at += header.length;
  }
  return count;
}

// A header at data describes its frame; Partial when the frame runs past size.
Found inspectAdts(const uint8_t* data, size_t size, FrameHeader* header) {
  if (!data || size < 7) return Found::None;
  // The mask checks the last four sync bits and a zero layer, but ignores the MPEG-2/4 bit and the
  // CRC bit.
  if (data[0] != 0xFF || (data[1] & 0xF6) != 0xF0) return Found::None;  // sync, layer 0
  // A protection_absent bit of zero means a 2-byte CRC follows, so the header is 9 bytes.
  const bool crc = (data[1] & 0x01) == 0;
  const int rateIndex = (data[2] >> 2) & 0x0F;
  if (rateIndex >= static_cast<int>(sizeof kAdtsRates / sizeof kAdtsRates[0])) return Found::None;
  // The 3-bit channel configuration spans the low bit of byte 2 and the top two bits of byte 3.
  const int channels = ((data[2] & 0x01) << 2) | (data[3] >> 6);
  // The 13-bit length: for 378, byte 4 holds 47 and the top bits of byte 5 hold 2, giving (47 <<
  // 3) | 2 = 378.
  const size_t length = (static_cast<size_t>(data[3] & 0x03) << 11) | (static_cast<size_t>(data[4]) << 3) |
                        (static_cast<size_t>(data[5]) >> 5);
  const size_t headerBytes = crc ? 9 : 7;
  if (length < headerBytes) return Found::None;
  // Each raw data block carries 1024 samples per channel.
  const int blocks = (data[6] & 0x03) + 1;
  if (header) {
    header->length = length;
    header->samples = 1024 * blocks;
    header->sampleRate = kAdtsRates[rateIndex];
    header->channels = channels;
  }
  // The header is filled even for Partial, but countFrames uses it only for whole frames.
  return length > size ? Found::Partial : Found::Whole;
}

Found inspectMp3(const uint8_t* data, size_t size, FrameHeader* header) {
  if (!data || size < 4) return Found::None;
  // Eleven sync bits: all of byte 0 and the top three bits of byte 1.
  if (data[0] != 0xFF || (data[1] & 0xE0) != 0xE0) return Found::None;
  const int version = (data[1] >> 3) & 0x03;  // 0: 2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
  const int layer = (data[1] >> 1) & 0x03;    // 1: layer III
  if (version == 1 || layer != 1) return Found::None;
  const int bitRateIndex = data[2] >> 4;
  const int rateIndex = (data[2] >> 2) & 0x03;
  if (rateIndex == 3) return Found::None;
  const bool mpeg1 = version == 3;
  const int bitRate = (mpeg1 ? kMp3BitRatesV1 : kMp3BitRatesV2)[bitRateIndex] * 1000;
  if (bitRate == 0) return Found::None;  // free format and the forbidden index
  int sampleRate = kMp3RatesV1[rateIndex];
  if (version == 2) sampleRate /= 2;
  if (version == 0) sampleRate /= 4;
  const int padding = (data[2] >> 1) & 0x01;
  const int samples = mpeg1 ? 1152 : 576;
  // MPEG-1 at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, plus one when
  // padded.
  const size_t length = static_cast<size_t>(samples / 8 * bitRate / sampleRate + padding);
  if (length < 4) return Found::None;
  if (header) {
    header->length = length;
    header->samples = samples;
    header->sampleRate = sampleRate;
    // Channel mode 3 is single channel; the other three modes carry two.
    header->channels = (data[3] >> 6) == 3 ? 1 : 2;
  }
  return length > size ? Found::Partial : Found::Whole;
}

}  // namespace

bool readAdtsHeader(const uint8_t* data, size_t size, FrameHeader* header) {
  // Both None and Partial read as no header.
  return inspectAdts(data, size, header) == Found::Whole;
}

bool readMp3Header(const uint8_t* data, size_t size, FrameHeader* header) {
  return inspectMp3(data, size, header) == Found::Whole;
}

FrameCount countAdtsFrames(const uint8_t* data, size_t size) { return countFrames(data, size, inspectAdts); }

FrameCount countMp3Frames(const uint8_t* data, size_t size) { return countFrames(data, size, inspectMp3); }

bool writeAdtsHeader(int sampleRate, int channels, size_t payloadBytes, uint8_t header[7]) {
  int rateIndex = -1;
  for (int i = 0; i < static_cast<int>(sizeof kAdtsRates / sizeof kAdtsRates[0]); ++i) {
    // The rates are distinct, so at most one index matches.
    if (kAdtsRates[i] == sampleRate) rateIndex = i;
  }
  const size_t length = payloadBytes + 7;
  // The length includes the header and must fit 13 bits, so a payload can be at most 8184 bytes.
  if (rateIndex < 0 || channels < 1 || channels > 7 || length > 0x1FFF) return false;
  // The profile field holds the object type minus one.
  const int profile = 1;  // AAC-LC, object type 2
  header[0] = 0xFF;
  header[1] = 0xF1;  // MPEG-4, layer 0, no CRC
  // For 44100 Hz stereo the index is 4, so this is (1 << 6) | (4 << 2) | 0 = 0x50.
  header[2] = static_cast<uint8_t>((profile << 6) | (rateIndex << 2) | (channels >> 2));
  header[3] = static_cast<uint8_t>(((channels & 0x03) << 6) | (length >> 11));
  header[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
  header[5] = static_cast<uint8_t>(((length & 0x07) << 5) | 0x1F);  // buffer fullness 0x7FF: variable
  // The top six bits finish the buffer fullness; the low two bits of zero mean one raw data block.
  header[6] = 0xFC;                                                  // one raw data block
  return true;
}

}  // namespace avframes
