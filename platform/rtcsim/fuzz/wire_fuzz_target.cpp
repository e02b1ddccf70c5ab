// The relay's and the engines' reader of binary media frames under arbitrary bytes: it either refuses
// the frame or gives a packet whose parts lie inside the input, and an accepted packet encodes back to
// the same bytes.
#include "rtcsim/frame.h"
#include "rtcsim/wire.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<rtcsim::MediaPacket> packet = rtcsim::decodeMedia(data, size);
  if (!packet) return 0;
  std::string again;
  switch (packet->kind) {
    case rtcsim::MediaKind::Video:
      again = rtcsim::encodeVideo(packet->uid, packet->video.stream, packet->video.width, packet->video.height,
                                  packet->video.frameNumber, packet->video.captureMs, packet->video.planes);
      break;
    case rtcsim::MediaKind::Audio: {
      const std::vector<int16_t> samples = packet->audio.samples();
      again = rtcsim::encodeAudio(packet->uid, packet->audio.sampleRate, packet->audio.channels, samples.data(),
                                  packet->audio.samplesPerChannel);
      break;
    }
    case rtcsim::MediaKind::Data:
      require(packet->data.payload + packet->data.length == data + size);
      again = rtcsim::encodeData(packet->uid, packet->data.streamId, packet->data.sequence, packet->data.payload,
                                 packet->data.length);
      break;
  }
  require(again.size() == size && std::memcmp(again.data(), data, size) == 0);
  return 0;
}
