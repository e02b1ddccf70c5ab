/*
 * Runs a session's local media on three threads: the camera clock, the 10 ms microphone clock and
 * the event thread that delivers media-player events. Each tick takes a fresh copy of the shared
 * MediaSettings and the current Room under mutex_, so changes to either apply from the next tick.
 * Camera ticks make numbered test-pattern frames for the preview and the published stream.
 * Microphone ticks make a tone block, hand it to the record callback and the room, and report peak
 * sound levels once per monitor cycle. stop joins all three threads before dropping the room.
 */
#include "localmedia.h"

#include "argbpicture.h"

#include "rtcsim/testpattern.h"

#include <cstring>
#include <vector>

namespace zegoliveroom {

using ZEGO::MEDIAPLAYER::IZegoMediaPlayerEventCallback;
using ZEGO::SOUNDLEVEL::ZegoSoundLevelInfo;

namespace {

// The SDK's sound level: the block's loudness (0..255) in quarters.
float soundLevel(int level) { return static_cast<float>(level) / 4.0f; }

void fill(ZegoSoundLevelInfo& info, const std::string& streamId, int level) {
  // At most size-1 bytes are copied, and the last byte stays zero from the struct's initializer,
  // so even a truncated id stays terminated.
  std::strncpy(info.szStreamID, streamId.c_str(), sizeof info.szStreamID - 1);
  info.soundLevel = soundLevel(level);
}

}  // namespace

LocalMedia::LocalMedia(Callbacks& callbacks, const MediaSettings& settings, uint32_t ownUid)
    : callbacks_(callbacks), settings_(settings), ownUid_(ownUid) {}

LocalMedia::~LocalMedia() { stop(); }

void LocalMedia::start() {
  const MediaValues values = settings_.get();
  lastLevels_ = Clock::now();
  // The period comes from the frame rate by integer division: 15 fps gives 66666 µs.
  camera_.start(std::chrono::microseconds(1000000 / values.frameRate), [this](uint64_t) { captureTick(); });
  microphone_.start(std::chrono::milliseconds(10), [this](uint64_t) { audioTick(); });
}

void LocalMedia::stop() {
  camera_.stop();
  microphone_.stop();
  events_.stop();
  // The room is dropped only after the clocks have stopped, so no tick can still send through it.
  setRoom(nullptr);
}

void LocalMedia::setRoom(std::shared_ptr<Room> room) {
  std::lock_guard<std::mutex> lock(mutex_);
  room_ = std::move(room);
}

std::shared_ptr<Room> LocalMedia::room() {
  std::lock_guard<std::mutex> lock(mutex_);
  return room_;
}

// --- The camera.

void LocalMedia::captureTick() {
  const MediaValues values = settings_.get();
  const std::shared_ptr<Room> room = this->room();
  const bool publishing = room && !room->published().empty();
  const bool preview = preview_.load();
  // With the camera off, or with neither preview nor publishing, no frame is made and frameNumber_
  // does not advance.
  if (!values.camera || (!preview && !publishing)) return;
  // The room's uid is used once it is nonzero; before that, ownUid_ is used.
  const uint32_t uid = room && room->uid() ? room->uid() : ownUid_;
  const uint32_t number = ++frameNumber_;
  if (preview) {
    const std::vector<uint8_t> packed =
        rtcsim::testPattern(values.captureWidth, values.captureHeight, {uid, number, 0});
    renderExternally(callbacks_, "",
                     rtcsim::I420Frame::fromPacked(packed.data(), values.captureWidth, values.captureHeight));
  }
  if (publishing) {
    const std::vector<uint8_t> packed = rtcsim::testPattern(values.encodeWidth, values.encodeHeight, {uid, number, 0});
    room->sendVideo(values.encodeWidth, values.encodeHeight, number, packed.data());
  }
}

// --- The microphone.

void LocalMedia::audioTick() {
  const auto now = Clock::now();
  // Player ends are detected at the microphone's 10 ms granularity, and their events are posted to
  // the event thread.
  for (int index : players_.takeEnded(now)) playerEvent(index, &IZegoMediaPlayerEventCallback::OnPlayEnd);

  const MediaValues values = settings_.get();
  const int rate = values.recordMask ? values.recordRate : 44100;
  const int channels = values.recordMask ? values.recordChannels : 1;
  // The tone follows the recording format, with 44100 Hz mono while recording is off; it is
  // reformatted only when the format changes.
  if (tone_.sampleRate() != rate || tone_.channels() != channels) tone_.setFormat(rate, channels);
  // One 10 ms block holds rate/100 frames per channel, e.g. 480 at 48000 Hz.
  const int perChannel = rate / 100;
  const std::vector<int16_t> block = tone_.next(static_cast<size_t>(perChannel));
  // Keeps the loudest block of the monitor cycle; the peak is reset after each cycle, even when
  // nothing is reported.
  capturePeak_ = std::max(capturePeak_, rtcsim::pcmLevel(block.data(), block.size()));

  if (values.recordMask) {
    callbacks_.audioRecord.call([&](ZEGO::AV::IZegoAudioRecordCallback* callback) {
      callback->OnAudioRecordCallback(reinterpret_cast<const unsigned char*>(block.data()),
                                      static_cast<int>(block.size() * sizeof(int16_t)), rate, channels, 16,
                                      values.recordMask);
    });
  }
  const std::shared_ptr<Room> room = this->room();
  const std::string published = room ? room->published() : std::string();
  // Muting stops only the sending; the block is still recorded and still counted in the capture
  // level.
  if (!published.empty() && !values.audioMuted) room->sendAudio(rate, channels, block.data(), perChannel);

  // lastLevels_ is set in start, so the first report comes one full cycle after the clocks begin.
  if (now - lastLevels_ < std::chrono::milliseconds(values.monitorCycleMs)) return;
  lastLevels_ = now;
  if (monitoring_.load()) reportLevels(published);
  capturePeak_ = 0;
}

void LocalMedia::reportLevels(const std::string& published) {
  const std::shared_ptr<Room> room = this->room();
  std::vector<ZegoSoundLevelInfo> played;
  if (room) {
    for (const auto& [streamId, level] : room->takeLevels()) {
      played.emplace_back();
      fill(played.back(), streamId, level);
    }
  }
  ZegoSoundLevelInfo capture;
  fill(capture, published, capturePeak_);
  callbacks_.soundLevel.call([&](ZEGO::SOUNDLEVEL::IZegoSoundLevelCallback* callback) {
    // With no played streams, only the capture update is made.
    if (!played.empty()) callback->OnSoundLevelUpdate(played.data(), static_cast<unsigned int>(played.size()));
    callback->OnCaptureSoundLevelUpdate(&capture);
  });
}

// --- The media players.

void LocalMedia::playerEvent(int index, void (IZegoMediaPlayerEventCallback::*event)()) {
  // Posting means player callbacks run on the event thread, not under the caller's sdk().mutex.
  events_.post([this, index, event] {
    callbacks_.players[index].call([&](IZegoMediaPlayerEventCallback* callback) { (callback->*event)(); });
  });
}

bool LocalMedia::startPlayer(int index, const std::string& path, bool repeat) {
  if (index < 0 || index >= ZEGO::MEDIAPLAYER::kPlayerCount) return false;
  // For a file that cannot be read, the call still returns true and OnPlayError is posted instead.
  if (!players_.start(index, path, repeat, Clock::now())) {
    events_.post([this, index] {
      callbacks_.players[index].call([](IZegoMediaPlayerEventCallback* callback) {
        callback->OnPlayError(ZEGO::MEDIAPLAYER::kPlayerErrorFile);
      });
    });
    return true;
  }
  playerEvent(index, &IZegoMediaPlayerEventCallback::OnPlayStart);
  return true;
}

bool LocalMedia::stopPlayer(int index) {
  // When players_ refuses, no event is posted and false is returned.
  if (!players_.stop(index)) return false;
  playerEvent(index, &IZegoMediaPlayerEventCallback::OnPlayStop);
  return true;
}

bool LocalMedia::pausePlayer(int index) {
  if (!players_.pause(index, Clock::now())) return false;
  playerEvent(index, &IZegoMediaPlayerEventCallback::OnPlayPause);
  return true;
}

bool LocalMedia::resumePlayer(int index) {
  if (!players_.resume(index, Clock::now())) return false;
  playerEvent(index, &IZegoMediaPlayerEventCallback::OnPlayResume);
  return true;
}

}  // namespace zegoliveroom
