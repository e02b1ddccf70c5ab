#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What travels between an engine and the relay (devservice's "/rtc/relay", named by "LUM_RTC_RELAY").
//
// Text frames are JSON objects with a "type":
//   engine -> relay  {"type":"join","sdk","appId","channel","uid","token","sub"}   uid 0: the relay picks one
//                    {"type":"leave"}
//                    {"type":"receive","uid","video","audio"}   per-receiver mutes of one sender
//                    {"type":"receiveAll","video","audio"}      of every sender
//                    {"type":"streamType","uid","stream"}       0 high, 1 low (the sender's half size)
//   relay -> engine  {"type":"joined","channel","uid","elapsed"}
//                    {"type":"refused","reason":"token"|"banned"|"malformed","message"}   then closes
//                    {"type":"banned"}                          then closes
//                    {"type":"userJoined","uid","elapsed"}  {"type":"userOffline","uid","reason"} 0 quit, 1 dropped
//                    {"type":"quality","uid","tx","rx"}
//                    {"type":"error","code","message"}
//                    {"type":"device","kind":"camera"|"microphone"|"speaker","id","event":"disabled"|"switched"|"unplugged"|"plugged"}
//
// Binary frames carry media, all integers big-endian after a kind byte and the sender's uid (the relay
// writes the uid of the connection it came from, whatever the sender put there):
//   video (1)  stream u8 (0 high, 1 low), width u16, height u16, frame number u32, capture ms u64, packed I420
//   audio (2)  sample rate u32, channels u8, samples per channel u16, 16-bit little-endian PCM
//   data  (3)  stream id u32, sequence u32, payload (sequence numbers start at 1 per stream; stream id 0 is
//              a ZEGO room's side information)
namespace rtcsim {

enum class MediaKind : uint8_t { Video = 1, Audio = 2, Data = 3 };

struct VideoPacket {
  uint8_t stream = 0;
  int width = 0;
  int height = 0;
  uint32_t frameNumber = 0;
  uint64_t captureMs = 0;
  const uint8_t* planes = nullptr;  // packed I420, valid as long as the buffer decoded from
};

struct AudioPacket {
  int sampleRate = 0;
  int channels = 0;
  int samplesPerChannel = 0;
  const uint8_t* pcm = nullptr;  // little-endian 16-bit, samplesPerChannel x channels values
  std::vector<int16_t> samples() const;
};

struct DataPacket {
  uint32_t streamId = 0;
  uint32_t sequence = 0;
  const uint8_t* payload = nullptr;
  size_t length = 0;
};

struct MediaPacket {
  MediaKind kind = MediaKind::Data;
  uint32_t uid = 0;
  VideoPacket video;
  AudioPacket audio;
  DataPacket data;
};

constexpr size_t kMediaHeaderSize = 5;
constexpr size_t kVideoHeaderSize = kMediaHeaderSize + 17;
constexpr size_t kAudioHeaderSize = kMediaHeaderSize + 7;
constexpr size_t kDataHeaderSize = kMediaHeaderSize + 8;
// Pictures larger than this are refused (3840 x 2160).
constexpr int kMaxPictureSide = 3840;
// Data messages longer than this are refused.
constexpr size_t kMaxDataPayload = 64 * 1024;

std::string encodeVideo(uint32_t uid, uint8_t stream, int width, int height, uint32_t frameNumber,
                        uint64_t captureMs, const uint8_t* packed);
std::string encodeAudio(uint32_t uid, int sampleRate, int channels, const int16_t* samples, int samplesPerChannel);
std::string encodeData(uint32_t uid, uint32_t streamId, uint32_t sequence, const void* payload, size_t length);

// Reads one binary frame; none when it is not exactly one well-formed packet (unknown kind, sizes that
// do not add up, pictures beyond kMaxPictureSide, audio beyond 8 channels or 192000 Hz). The packet
// points into bytes.
std::optional<MediaPacket> decodeMedia(const uint8_t* bytes, size_t length);

// Writes the sender's uid into an encoded frame (the relay's stamp).
void stampSender(std::string& frame, uint32_t uid);

}  // namespace rtcsim
