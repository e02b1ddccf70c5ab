// The relay's played participants: test-pattern pictures and their low stream, a tone, and the messages
// they send.

#include "rtcrelayparts.h"
#include "wiretext.h"

#include "rtcsim/frame.h"
#include "rtcsim/testpattern.h"


namespace devservice {

// The setup is refused unless the channel is non-empty, the uid non-zero, the width 64 to
// kMaxPictureSide, the height 8 to kMaxPictureSide, the fps 1 to 60 and the sdk agora or zego. It
// is also refused if relay is stopping or the same channel and uid is already played. At 30 fps
// the picture clock period is 1000000 / 30 = 33333 µs.
bool RtcRelay::Impl::addParticipant(const RtcParticipant& setup) {
  if (setup.channel.empty() || setup.uid == 0 || setup.width < 64 || setup.height < 8 ||
      setup.width > rtcsim::kMaxPictureSide || setup.height > rtcsim::kMaxPictureSide || setup.fps < 1 ||
      setup.fps > 60 || (setup.sdk != "agora" && setup.sdk != "zego")) {
    return false;
  }
  auto played = std::make_unique<Played>();
  played->setup = setup;
  played->key = channelKey(setup.sdk, setup.channel);
  played->tone = rtcsim::ToneGenerator(setup.toneHz, 16000, 1);
  played->tone.setLevelScript({{1000, setup.level}});
  // played_ owns the object after the move. The clocks' callbacks use this raw pointer until
  // removeParticipant stops them.
  Played* raw = played.get();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string name = played->key + "\n" + std::to_string(setup.uid);
    if (stopping_ || played_.count(name)) return false;
    played_[name] = std::move(played);
    changed_.notify_all();
  }
  // Announced outside mutex_ because tellMembers takes it, and before the clocks start.
  tellMembers(raw->key, setup.uid, userJoinedText(setup.uid, 0));
  raw->video.start(std::chrono::microseconds(1000000 / setup.fps), [this, raw](uint64_t) { playVideo(*raw); });
  raw->audio.start(std::chrono::milliseconds(20), [this, raw](uint64_t) { playAudio(*raw); });
  return true;
}

// One frame number serves both streams. Stream 0 is full size and stream 1 half size. A half size
// under 64×8 sends no low picture: 100×40 gives 50×20, so only stream 0 goes out. Decoding the
// encoded bytes gives forwardMedia the same packet fields a connection's media would.
void RtcRelay::Impl::playVideo(Played& played) {
  const RtcParticipant& setup = played.setup;
  const uint32_t number = ++played.frameNumber;
  for (uint8_t stream = 0; stream < 2; ++stream) {
    const int width = stream == 0 ? setup.width : setup.width / 2;
    const int height = stream == 0 ? setup.height : setup.height / 2;
    if (width < 64 || height < 8) continue;
    const std::vector<uint8_t> picture = rtcsim::testPattern(width, height, {setup.uid, number, 0});
    std::string bytes = rtcsim::encodeVideo(setup.uid, stream, width, height, number, nowMs(), picture.data());
    const auto packet = rtcsim::decodeMedia(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    forwardMedia(played.key, setup.uid, nullptr, *packet, shared(std::move(bytes)));
  }
}

// At 16000 Hz one 20 ms tick is 16000 × 0.02 = 320 mono samples.
void RtcRelay::Impl::playAudio(Played& played) {
  const std::vector<int16_t> samples = played.tone.next(320);
  std::string bytes = rtcsim::encodeAudio(played.setup.uid, 16000, 1, samples.data(), 320);
  const auto packet = rtcsim::decodeMedia(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  forwardMedia(played.key, played.setup.uid, nullptr, *packet, shared(std::move(bytes)));
}

// The participant is taken out of played_ under mutex_. Its clocks are stopped after the lock is
// released, since their callbacks take mutex_ through forwardMedia. Members then hear userOffline
// with reason 0, and the participant is destroyed on return.
bool RtcRelay::Impl::removeParticipant(const std::string& sdk, const std::string& channel, uint32_t uid) {
  std::unique_ptr<Played> played;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = played_.find(channelKey(sdk, channel) + "\n" + std::to_string(uid));
    if (it == played_.end()) return false;
    played = std::move(it->second);
    played_.erase(it);
    changed_.notify_all();
  }
  played->video.stop();
  played->audio.stop();
  tellMembers(played->key, uid, userOfflineText(uid, 0));
  return true;
}

// Fails if the text is no JSON object or the participant is not played. Missing fields are filled
// in: sUid is the uid as text, dUid is "0", ackType is 1, and messageId is the next counter value
// when ackType is 1 and -1 otherwise. zego sends the JSON on kSideInfoStream; other sdks send an
// in-band frame on kInBandStream. Forwarding is as data, so the data mode applies.
bool RtcRelay::Impl::sendMessage(const std::string& sdk, const std::string& channel, uint32_t uid, const std::string& json) {
  Poco::JSON::Object::Ptr message = platform::parseJsonObject(json);
  if (!message) return false;
  std::string key = channelKey(sdk, channel);
  std::string payload;
  uint32_t streamId = 0;
  uint32_t sequence = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = played_.find(key + "\n" + std::to_string(uid));
    if (it == played_.end()) return false;
    Played& played = *it->second;
    // An ackType that cannot be converted counts as 1.
    const int ackType = member<int>(*message, "ackType", 1);
    if (!message->has("sUid")) message->set("sUid", std::to_string(uid));
    if (!message->has("dUid")) message->set("dUid", "0");
    if (!message->has("ackType")) message->set("ackType", ackType);
    if (!message->has("messageId")) message->set("messageId", ackType == 1 ? played.nextMessageId++ : -1);
    if (sdk == "zego") {
      payload = compactJson(*message);
      streamId = kSideInfoStream;
    } else {
      payload = inBandFrame(member<int>(*message, "messageId", -1), member<int>(*message, "messageType", 0),
                            uidOfText(*message, "sUid", uid), uidOfText(*message, "dUid", 0), ackType,
                            member<std::string>(*message, "msg", ""));
      streamId = kInBandStream;
    }
    // The sequence rises once per sent message of this participant, whichever stream it uses.
    sequence = ++played.messageSequence;
  }
  std::string bytes = rtcsim::encodeData(uid, streamId, sequence, payload.data(), payload.size());
  const auto packet = rtcsim::decodeMedia(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (!packet) return false;
  forwardMedia(key, uid, nullptr, *packet, shared(std::move(bytes)));
  return true;
}

}  // namespace devservice
