/*
 * Encodes and decodes the binary relay frames. Every frame starts with a kind byte and the
 * sender's uid as a big-endian 32-bit number. Video then carries stream, width, height, frame
 * number and capture time before the packed I420 planes. Audio carries sample rate, channel count
 * and samples per channel before little-endian 16-bit PCM, and data carries stream id and sequence
 * before its payload. decodeMedia checks lengths and ranges and returns pointers into the caller's
 * buffer, which must outlive the packet.
 */
#include "rtcsim/wire.h"

#include "rtcsim/frame.h"

namespace rtcsim {

namespace {

void put8(std::string& out, uint8_t value) { out.push_back(static_cast<char>(value)); }
// Multi-byte fields go most significant byte first: put32(0x01020304) appends 01 02 03 04.
void put16(std::string& out, uint16_t value) {
  put8(out, static_cast<uint8_t>(value >> 8));
  put8(out, static_cast<uint8_t>(value));
}
void put32(std::string& out, uint32_t value) {
  put16(out, static_cast<uint16_t>(value >> 16));
  put16(out, static_cast<uint16_t>(value));
}
void put64(std::string& out, uint64_t value) {
  put32(out, static_cast<uint32_t>(value >> 32));
  put32(out, static_cast<uint32_t>(value));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t get32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint64_t get64(const uint8_t* p) { return (static_cast<uint64_t>(get32(p)) << 32) | get32(p + 4); }

std::string header(MediaKind kind, uint32_t uid, size_t reserve) {
  std::string out;
  out.reserve(reserve);
  put8(out, static_cast<uint8_t>(kind));
  put32(out, uid);
  return out;
}

}  // namespace

std::vector<int16_t> AudioPacket::samples() const {
  std::vector<int16_t> out(static_cast<size_t>(samplesPerChannel) * channels);
  for (size_t i = 0; i < out.size(); ++i) {
    // Samples are little-endian and pass through uint16_t to keep their sign: bytes 00 80 give
    // 0x8000, which is -32768.
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
  }
  return out;
}

std::string encodeVideo(uint32_t uid, uint8_t stream, int width, int height, uint32_t frameNumber,
                        uint64_t captureMs, const uint8_t* packed) {
  const size_t size = packedI420Size(width, height);
  std::string out = header(MediaKind::Video, uid, kVideoHeaderSize + size);
  put8(out, stream);
  put16(out, static_cast<uint16_t>(width));
  put16(out, static_cast<uint16_t>(height));
  put32(out, frameNumber);
  put64(out, captureMs);
  out.append(reinterpret_cast<const char*>(packed), size);
  return out;
}

std::string encodeAudio(uint32_t uid, int sampleRate, int channels, const int16_t* samples, int samplesPerChannel) {
  const size_t count = static_cast<size_t>(samplesPerChannel) * channels;
  std::string out = header(MediaKind::Audio, uid, kAudioHeaderSize + 2 * count);
  put32(out, static_cast<uint32_t>(sampleRate));
  put8(out, static_cast<uint8_t>(channels));
  // samplesPerChannel travels in 16 bits, as do width and height in video frames.
  put16(out, static_cast<uint16_t>(samplesPerChannel));
  for (size_t i = 0; i < count; ++i) {
    const auto value = static_cast<uint16_t>(samples[i]);
    put8(out, static_cast<uint8_t>(value));
    put8(out, static_cast<uint8_t>(value >> 8));
  }
  return out;
}

std::string encodeData(uint32_t uid, uint32_t streamId, uint32_t sequence, const void* payload, size_t length) {
  std::string out = header(MediaKind::Data, uid, kDataHeaderSize + length);
  put32(out, streamId);
  put32(out, sequence);
  // An empty payload appends nothing, so payload may then be null.
  if (length > 0) out.append(static_cast<const char*>(payload), length);
  return out;
}

std::optional<MediaPacket> decodeMedia(const uint8_t* bytes, size_t length) {
  // The uid is read before the kind is known, because every kind shares the header that header()
  // writes.
  if (!bytes || length < kMediaHeaderSize) return std::nullopt;
  MediaPacket packet;
  packet.uid = get32(bytes + 1);
  switch (bytes[0]) {
    case static_cast<uint8_t>(MediaKind::Video): {
      // The whole video header must be present before any of its fields is read.
      if (length < kVideoHeaderSize) return std::nullopt;
      packet.kind = MediaKind::Video;
      const uint8_t* p = bytes + kMediaHeaderSize;
      packet.video.stream = p[0];
      packet.video.width = get16(p + 1);
      packet.video.height = get16(p + 3);
      packet.video.frameNumber = get32(p + 5);
      packet.video.captureMs = get64(p + 9);
      // Only streams 0 and 1 are accepted, and each side must lie in 1..kMaxPictureSide.
      if (packet.video.stream > 1 || packet.video.width < 1 || packet.video.height < 1 ||
          packet.video.width > kMaxPictureSide || packet.video.height > kMaxPictureSide) {
        return std::nullopt;
      }
      // The planes must be exactly the packed size, so a frame one byte short or one byte long is
      // refused.
      if (length - kVideoHeaderSize != packedI420Size(packet.video.width, packet.video.height)) return std::nullopt;
      packet.video.planes = bytes + kVideoHeaderSize;
      return packet;
    }
    case static_cast<uint8_t>(MediaKind::Audio): {
      if (length < kAudioHeaderSize) return std::nullopt;
      packet.kind = MediaKind::Audio;
      const uint8_t* p = bytes + kMediaHeaderSize;
      packet.audio.sampleRate = static_cast<int>(get32(p));
      packet.audio.channels = p[4];
      packet.audio.samplesPerChannel = get16(p + 5);
      // The rate is checked both as an int and as the raw 32-bit value, keeping it within
      // 1..192000; channels must be 1..8.
      if (packet.audio.sampleRate < 1 || get32(p) > 192000 || packet.audio.channels < 1 || packet.audio.channels > 8) {
        return std::nullopt;
      }
      // Two bytes per sample per channel: for example, 480 samples on 2 channels need exactly 1920
      // bytes, and zero samples give an empty payload that is accepted.
      if (length - kAudioHeaderSize != 2u * packet.audio.samplesPerChannel * packet.audio.channels) return std::nullopt;
      packet.audio.pcm = bytes + kAudioHeaderSize;
      return packet;
    }
    case static_cast<uint8_t>(MediaKind::Data): {
      // The subtraction runs only once length covers the header, so it cannot wrap.
      if (length < kDataHeaderSize || length - kDataHeaderSize > kMaxDataPayload) return std::nullopt;
      packet.kind = MediaKind::Data;
      const uint8_t* p = bytes + kMediaHeaderSize;
      packet.data.streamId = get32(p);
      packet.data.sequence = get32(p + 4);
      packet.data.payload = bytes + kDataHeaderSize;
      packet.data.length = length - kDataHeaderSize;
      return packet;
    }
    default:
      return std::nullopt;
  }
}

// Rewrites the uid bytes of an encoded frame in place, in the layout header() writes; frames
// shorter than the common header are left alone.
void stampSender(std::string& frame, uint32_t uid) {
  if (frame.size() < kMediaHeaderSize) return;
  frame[1] = static_cast<char>(uid >> 24);
  frame[2] = static_cast<char>(uid >> 16);
  frame[3] = static_cast<char>(uid >> 8);
  frame[4] = static_cast<char>(uid);
}

}  // namespace rtcsim
