/*
 * Turns key/value parameter texts into engine state changes. Flag keys set fields under the engine
 * mutex. Per-uid stream and receive choices are stored in preferences_ and pushed to every channel
 * link's session. Effect keys drive effects_, the capture-format key sets the audio period and the
 * recording format, and the log keys open the log or set its filter. The anonymous helpers coerce
 * a Poco Dynamic value into bool, integer, string, double or object, and return empty on any type
 * mismatch, which each key turns into an invalid-argument error. convertPath turns a relative path
 * into an absolute, normalised text in a caller buffer.
 */
#include "engine.h"

#include "calllog.h"
#include "channellink.h"

#include "platform/plaintext.h"

#include <Poco/JSON/Object.h>

#include <cstring>
#include <filesystem>

// The parameter texts' keys, each acting on the engine's settings, effects or recorder.
namespace agorartc {

using platform::textOrEmpty;

using Clock = std::chrono::steady_clock;

namespace {

// Parameter values: booleans may come as JSON booleans or numbers.
std::optional<bool> boolOf(const Poco::Dynamic::Var& value) {
  // Accepts a JSON boolean or any integer, where nonzero is true, so setInt(key, 1) works for flag
  // keys; a string such as "yes" gives empty.
  if (value.isBoolean()) return value.extract<bool>();
  if (value.isInteger()) return value.convert<long long>() != 0;
  return std::nullopt;
}

std::optional<long long> intOf(const Poco::Dynamic::Var& value) {
  if (value.isInteger()) return value.convert<long long>();
  // Non-integer numbers are truncated toward zero, so 2.9 becomes 2; strings and objects give
  // empty.
  if (value.isNumeric()) return static_cast<long long>(value.convert<double>());
  return std::nullopt;
}

Poco::JSON::Object::Ptr objectOf(const Poco::Dynamic::Var& value) {
  // Only a parsed JSON object qualifies; arrays, scalars and strings give nullptr, which every
  // object key checks before reading members.
  if (value.type() == typeid(Poco::JSON::Object::Ptr)) return value.extract<Poco::JSON::Object::Ptr>();
  return nullptr;
}

// Reads a named member as T, giving empty when the member is missing or has the wrong kind;
// integer types go through intOf and are narrowed with static_cast.
template <class T>
std::optional<T> memberOf(const Poco::JSON::Object& object, const std::string& name) {
  if (!object.has(name)) return std::nullopt;
  const Poco::Dynamic::Var value = object.get(name);
  if constexpr (std::is_same_v<T, bool>) {
    return boolOf(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (value.isString()) return value.extract<std::string>();
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, double>) {
    if (value.isNumeric()) return value.convert<double>();
    return std::nullopt;
  } else {
    const auto number = intOf(value);
    if (!number) return std::nullopt;
    return static_cast<T>(*number);
  }
}

// Copies at most size - 1 characters and always terminates; for "abcdef" with size 4 it writes
// "abc" plus the terminator, and a null buffer or zero size writes nothing.
void copyText(const std::string& from, char* to, size_t size) {
  if (!to || size == 0) return;
  const size_t count = std::min(from.size(), size - 1);
  std::memcpy(to, from.data(), count);
  to[count] = '\0';
}

}  // namespace

// Compares the key against each known name in turn and returns from the first match; each key
// either applies in full or returns -kErrInvalidArgument without changing anything. now is taken
// once, so every effect call in one application shares the same instant.
int Engine::applyParameter(const std::string& key, const Poco::Dynamic::Var& value) {
  const auto now = Clock::now();
  // Shared by the plain flag keys: the value must coerce to bool, and the field is written under
  // mutex_ because other engine threads read these fields.
  const auto setFlag = [&](bool& field) {
    const auto on = boolOf(value);
    if (!on) return -agora::rtc::kErrInvalidArgument;
    std::lock_guard<std::mutex> lock(mutex_);
    field = *on;
    return 0;
  };
  if (key == "rtc.audio.mute_me" || key == "che.audio.mute_me") return setFlag(audioMuted_);
  // Inverted: mute_me true sets videoSend_ false. che.video.local.send writes the same field
  // directly, so when one text carries both keys, whichever is applied last decides.
  if (key == "rtc.video.mute_me") {
    const auto on = boolOf(value);
    if (!on) return -agora::rtc::kErrInvalidArgument;
    std::lock_guard<std::mutex> lock(mutex_);
    videoSend_ = !*on;
    return 0;
  }
  if (key == "che.video.local.send") return setFlag(videoSend_);
  if (key == "rtc.video.capture" || key == "che.video.local.capture") return setFlag(captureOn_);
  if (key == "che.video.local.render") return setFlag(localRender_);
  if (key == "rtc.video.web_h264_interop_enable" || key == "che.video.web_h264_interop_enable") {
    return setFlag(webInterop_);
  }
  if (key == "rtc.dual_stream_mode" || key == "che.video.enableLowBitRateStream") return setFlag(dualStream_);
  // stream must be 0 or 1. The choice is kept in preferences_[uid] so later links can use it, and
  // it is pushed to each current link's session while mutex_ is still held.
  if (key == "rtc.video.set_remote_video_stream" || key == "che.video.setstream") {
    const auto object = objectOf(value);
    const auto uid = object ? memberOf<unsigned int>(*object, "uid") : std::nullopt;
    const auto stream = object ? memberOf<int>(*object, "stream") : std::nullopt;
    if (!uid || !stream || (*stream != 0 && *stream != 1)) return -agora::rtc::kErrInvalidArgument;
    std::lock_guard<std::mutex> lock(mutex_);
    preferences_[*uid].stream = *stream;
    forEachLink([&](ChannelLink& link) { link.session().setStreamType(*uid, *stream); });
    return 0;
  }
  // The stored and pushed value is the receive wish, the inverse of mute. setReceive takes the
  // video choice first and the audio choice second; the kind not named by the key is passed as
  // nullopt.
  if (key == "rtc.audio.mute_peer" || key == "rtc.video.mute_peer") {
    const auto object = objectOf(value);
    const auto uid = object ? memberOf<unsigned int>(*object, "uid") : std::nullopt;
    const auto mute = object ? memberOf<bool>(*object, "mute") : std::nullopt;
    if (!uid || !mute) return -agora::rtc::kErrInvalidArgument;
    const bool video = key == "rtc.video.mute_peer";
    std::lock_guard<std::mutex> lock(mutex_);
    (video ? preferences_[*uid].video : preferences_[*uid].audio) = !*mute;
    forEachLink([&](ChannelLink& link) {
      link.session().setReceive(*uid, video ? std::optional<bool>(!*mute) : std::nullopt,
                                video ? std::nullopt : std::optional<bool>(!*mute));
    });
    return 0;
  }
  // Same inversion as the per-uid key, but for every remote user: mute true stores allVideo_ or
  // allAudio_ as false and calls setReceiveAll on each link.
  if (key == "rtc.video.mute_peers" || key == "rtc.audio.mute_peers") {
    const auto mute = boolOf(value);
    if (!mute) return -agora::rtc::kErrInvalidArgument;
    const bool video = key == "rtc.video.mute_peers";
    std::lock_guard<std::mutex> lock(mutex_);
    (video ? allVideo_ : allAudio_) = !*mute;
    forEachLink([&](ChannelLink& link) {
      link.session().setReceiveAll(video ? std::optional<bool>(!*mute) : std::nullopt,
                                   video ? std::nullopt : std::optional<bool>(!*mute));
    });
    return 0;
  }
  if (key == "che.audio.volume_indication") {
    const auto object = objectOf(value);
    const auto interval = object ? memberOf<int>(*object, "interval") : std::nullopt;
    const auto smooth = object ? memberOf<int>(*object, "smooth") : std::nullopt;
    if (!interval || !smooth) return -agora::rtc::kErrInvalidArgument;
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative interval is clamped to 0; smooth is stored as given.
    volumeIntervalMs_ = std::max(0, *interval);
    volumeSmooth_ = *smooth;
    return 0;
  }
  // Only soundId, filePath and loopCount are read, so extra members such as pitch or gain are
  // ignored; play's result code is returned as is, so a missing file fails here.
  if (key == "che.audio.game_play_effect") {
    const auto object = objectOf(value);
    const auto soundId = object ? memberOf<int>(*object, "soundId") : std::nullopt;
    const auto path = object ? memberOf<std::string>(*object, "filePath") : std::nullopt;
    const auto loops = object ? memberOf<int>(*object, "loopCount") : std::nullopt;
    if (!soundId || !path || !loops) return -agora::rtc::kErrInvalidArgument;
    return effects_.play(*soundId, *path, *loops, now);
  }
  if (key == "che.audio.game_stop_effect" || key == "che.audio.game_pause_effect" ||
      key == "che.audio.game_resume_effect") {
    const auto soundId = intOf(value);
    if (!soundId) return -agora::rtc::kErrInvalidArgument;
    const int id = static_cast<int>(*soundId);
    // The nested conditional picks one effect call by key; a false result, such as stopping an id
    // that is already stopped, becomes invalid argument.
    const bool done = key == "che.audio.game_stop_effect"    ? effects_.stop(id)
                      : key == "che.audio.game_pause_effect" ? effects_.pause(id, now)
                                                             : effects_.resume(id, now);
    return done ? 0 : -agora::rtc::kErrInvalidArgument;
  }
  if (key == "che.audio.game_stop_all_effects" || key == "che.audio.game_pause_all_effects" ||
      key == "che.audio.game_resume_all_effects") {
    const auto on = boolOf(value);
    if (!on) return -agora::rtc::kErrInvalidArgument;
    // A false value is accepted and does nothing; only true stops, pauses or resumes all effects.
    if (*on) {
      if (key == "che.audio.game_stop_all_effects") effects_.stopAll();
      if (key == "che.audio.game_pause_all_effects") effects_.pauseAll(now);
      if (key == "che.audio.game_resume_all_effects") effects_.resumeAll(now);
    }
    return 0;
  }
  if (key == "che.audio.set_capture_raw_audio_format") {
    const auto object = objectOf(value);
    const auto rate = object ? memberOf<int>(*object, "sampleRate") : std::nullopt;
    const auto channels = object ? memberOf<int>(*object, "channelCnt") : std::nullopt;
    const auto perCall = object ? memberOf<int>(*object, "samplesPerCall") : std::nullopt;
    // Accepted ranges: rate 8000 to 48000, one or two channels, and 1 to rate samples per call, so
    // no block is longer than one second.
    if (!rate || !channels || !perCall || *rate < 8000 || *rate > 48000 || *channels < 1 || *channels > 2 ||
        *perCall < 1 || *perCall > *rate) {
      return -agora::rtc::kErrInvalidArgument;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      recordRate_ = *rate;
      recordChannels_ = *channels;
      samplesPerCall_ = *perCall;
    }
    // Period is perCall / rate seconds in microseconds: 160 samples at 16000 Hz gives 160 *
    // 1000000 / 16000 = 10000 us. The product is taken in int64_t because 48000 * 1000000 exceeds
    // int, and it runs after the lock is released.
    audio_.setPeriod(std::chrono::microseconds(int64_t(*perCall) * 1000000 / *rate));
    return 0;
  }
  if (key == "che.audio.start_recording") {
    const auto object = objectOf(value);
    const auto path = object ? memberOf<std::string>(*object, "filePath") : std::nullopt;
    const auto quality = object ? memberOf<int>(*object, "quality") : std::nullopt;
    // filePath and quality must both be present; the recording's rate and channels are the capture
    // format's, copied under the lock so recorder_.start runs without holding mutex_.
    if (!path || !quality) return -agora::rtc::kErrInvalidArgument;
    int rate = 0;
    int channels = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      rate = recordRate_;
      channels = recordChannels_;
    }
    return recorder_.start(*path, rate, channels) ? 0 : -agora::rtc::kErrInvalidArgument;
  }
  if (key == "che.audio.stop_recording") {
    const auto on = boolOf(value);
    if (!on) return -agora::rtc::kErrInvalidArgument;
    // As with the effect keys, false is accepted and leaves any recording running.
    if (*on) recorder_.stop();
    return 0;
  }
  if (key == "rtc.log_file") {
    // Only a string value is taken; if the file cannot be opened, log_.open returns false and the
    // key fails.
    if (!value.isString()) return -agora::rtc::kErrInvalidArgument;
    return log_.open(value.extract<std::string>()) ? 0 : -agora::rtc::kErrInvalidArgument;
  }
  if (key == "rtc.log_filter") {
    const auto filter = intOf(value);
    if (!filter) return -agora::rtc::kErrInvalidArgument;
    std::lock_guard<std::mutex> lock(mutex_);
    logFilter_ = static_cast<unsigned int>(*filter);
    return 0;
  }
  // Unknown keys are logged and still return 0, so a text with an unrecognised key does not fail
  // setParameters.
  log_.write("setParameter", "unknown key " + key);
  return 0;
}

// Records the call first, so even a rejected call is recorded. Empty or null input, a null buffer
// or zero size is refused before any filesystem call.
int Engine::convertPath(const char* filePath, char* converted, size_t size) {
  recordCall("convertPath", {textOrEmpty(filePath)});
  if (!filePath || !*filePath || !converted || size == 0) return -agora::rtc::kErrInvalidArgument;
  std::error_code error;
  // Relative paths resolve against the current working directory, and lexically_normal drops
  // "a/.." parts, so "a/../b.wav" becomes "<cwd>/b.wav"; no file needs to exist.
  const std::string absolute = std::filesystem::absolute(filePath, error).lexically_normal().string();
  // The whole path plus its terminator must fit; a too-small buffer is refused, never filled with
  // a truncated path, so copyText never cuts here.
  if (error || absolute.size() + 1 > size) return -agora::rtc::kErrInvalidArgument;
  copyText(absolute, converted, size);
  return 0;
}

}  // namespace agorartc
