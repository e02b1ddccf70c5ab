#include "engine.h"

#include "calllog.h"
#include "channellink.h"
#include "interfaces.h"

#include "platform/secretmask.h"
#include "rtcsim/frame.h"
#include "rtcsim/testpattern.h"

#include "platform/plaintext.h"

#include <Poco/JSON/Object.h>

#include <filesystem>
#include <cstring>

namespace agorartc {

using platform::textOrEmpty;

using agora::rtc::IRtcEngineEventHandler;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMaxDataStreams = 5;
constexpr size_t kMaxStreamMessage = 1024;

std::string flag(bool value) { return value ? "true" : "false"; }

// Parameter values: booleans may come as JSON booleans or numbers.
std::optional<bool> boolOf(const Poco::Dynamic::Var& value) {
  if (value.isBoolean()) return value.extract<bool>();
  if (value.isInteger()) return value.convert<long long>() != 0;
  return std::nullopt;
}

std::optional<long long> intOf(const Poco::Dynamic::Var& value) {
  if (value.isInteger()) return value.convert<long long>();
  if (value.isNumeric()) return static_cast<long long>(value.convert<double>());
  return std::nullopt;
}

Poco::JSON::Object::Ptr objectOf(const Poco::Dynamic::Var& value) {
  if (value.type() == typeid(Poco::JSON::Object::Ptr)) return value.extract<Poco::JSON::Object::Ptr>();
  return nullptr;
}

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

void copyText(const std::string& from, char* to, size_t size) {
  if (!to || size == 0) return;
  const size_t count = std::min(from.size(), size - 1);
  std::memcpy(to, from.data(), count);
  to[count] = '\0';
}

agora::media::VideoFrame frameOf(const rtcsim::I420Frame& frame) {
  agora::media::VideoFrame out;
  out.width = frame.width;
  out.height = frame.height;
  out.yStride = frame.yStride;
  out.uStride = frame.uStride;
  out.vStride = frame.vStride;
  out.yBuffer = const_cast<uint8_t*>(frame.y.data());
  out.uBuffer = const_cast<uint8_t*>(frame.u.data());
  out.vBuffer = const_cast<uint8_t*>(frame.v.data());
  out.renderTimeMs = frame.renderTimeMs;
  return out;
}

int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Engine::Engine() {
  for (rtcsim::DeviceKind kind : {rtcsim::DeviceKind::Camera, rtcsim::DeviceKind::Microphone,
                                  rtcsim::DeviceKind::Speaker}) {
    const auto devices = rtcsim::DeviceCatalog::instance().devices(kind);
    if (!devices.empty()) selected_[kind] = devices.front().id;
    volumes_[kind] = 255;
  }
}

Engine::~Engine() = default;

void Engine::release(bool sync) {
  recordCall("release", {flag(sync)});
  log_.write("release", "");
  // Clocks first, then the connections, then the event thread: after each step nothing of it runs.
  capture_.stop();
  audio_.stop();
  std::unique_ptr<ChannelLink> main;
  std::unique_ptr<ChannelLink> sub;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    main = std::move(main_);
    sub = std::move(sub_);
  }
  if (main) main->close();
  if (sub) sub->close();
  events_.stop();
  handler_.set(nullptr);
  subHandler_.set(nullptr);
  videoObserver_.set(nullptr);
  audioObserver_.set(nullptr);
  recorder_.stop();
  delete this;
}

int Engine::initialize(const agora::rtc::RtcEngineContext& context) {
  recordCall("initialize", {context.eventHandler ? "handler" : "null", textOrEmpty(context.appId),
                            std::to_string(context.ownDevices), std::to_string(context.reserved)});
  if (!context.appId || !*context.appId) return -agora::rtc::kErrInvalidArgument;
  handler_.set(context.eventHandler);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    appId_ = context.appId;
  }
  if (!initialized_.exchange(true)) {
    capture_.start(std::chrono::microseconds(1000000 / encoder_.frameRate), [this](uint64_t) { captureTick(); });
    audio_.start(std::chrono::milliseconds(10), [this](uint64_t) { audioTick(); });
  }
  log_.write("initialize", "appId=" + platform::maskSecret(context.appId));
  return 0;
}

int Engine::setChannelProfile(int profile) {
  recordCall("setChannelProfile", {std::to_string(profile)});
  if (profile < 0 || profile > 2) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  if (main_) return -agora::rtc::kErrRefused;  // only before a join
  channelProfile_ = profile;
  return 0;
}

int Engine::setClientRole(int role) {
  recordCall("setClientRole", {std::to_string(role)});
  if (role != 1 && role != 2) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  clientRole_ = role;
  return 0;
}

std::unique_ptr<ChannelLink> Engine::makeLink(const char* token, const char* channelId, agora::rtc::uid_t uid,
                                              bool sub, rtcsim::ObserverSlot<IRtcEngineEventHandler>& handler) {
  rtcsim::SessionConfig config;
  config.relayUrl = rtcsim::relayUrlFromEnvironment();
  config.sdk = "agora";
  config.appId = appId_;
  config.channel = channelId;
  config.token = textOrEmpty(token);
  config.uid = uid;
  config.sub = sub;
  auto link = std::make_unique<ChannelLink>(*this, handler, config, !sub);
  if (allVideo_ || allAudio_) link->session().setReceiveAll(allVideo_, allAudio_);
  for (const auto& [remote, preference] : preferences_) {
    if (preference.video || preference.audio) link->session().setReceive(remote, preference.video, preference.audio);
    if (preference.stream) link->session().setStreamType(remote, *preference.stream);
  }
  return link;
}

int Engine::joinChannel(const char* token, const char* channelId, const char* info, agora::rtc::uid_t uid) {
  recordCall("joinChannel", {platform::maskSecret(textOrEmpty(token)), textOrEmpty(channelId), textOrEmpty(info),
                             std::to_string(uid)});
  log_.write("joinChannel", "channel=" + textOrEmpty(channelId) + " uid=" + std::to_string(uid) +
                                " token=" + platform::maskSecret(textOrEmpty(token)) + " info=" + textOrEmpty(info));
  if (!ready()) return -agora::rtc::kErrNotInitialized;
  if (!channelId || !*channelId) return -agora::rtc::kErrInvalidArgument;
  ChannelLink* started = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (main_) return -agora::rtc::kErrJoinRejected;
    main_ = makeLink(token, channelId, uid, false, handler_);
    started = main_.get();
    firstLocalFramePending_ = true;
  }
  started->start();
  return 0;
}

int Engine::joinSubChannel(const char* token, const char* channelId, const char* info, agora::rtc::uid_t uid,
                           IRtcEngineEventHandler* eventHandler) {
  recordCall("joinSubChannel", {platform::maskSecret(textOrEmpty(token)), textOrEmpty(channelId), textOrEmpty(info),
                                std::to_string(uid), eventHandler ? "handler" : "null"});
  log_.write("joinSubChannel", "channel=" + textOrEmpty(channelId) + " uid=" + std::to_string(uid) +
                                   " token=" + platform::maskSecret(textOrEmpty(token)));
  if (!ready()) return -agora::rtc::kErrNotInitialized;
  if (!channelId || !*channelId) return -agora::rtc::kErrInvalidArgument;
  ChannelLink* started = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sub_) return -agora::rtc::kErrJoinRejected;
    subHandler_.set(eventHandler);
    sub_ = makeLink(token, channelId, uid, true, subHandler_);
    started = sub_.get();
  }
  started->start();
  return 0;
}

int Engine::leaveChannel() {
  recordCall("leaveChannel");
  log_.write("leaveChannel", "");
  if (!ready()) return -agora::rtc::kErrNotInitialized;
  std::unique_ptr<ChannelLink> link;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    link = std::move(main_);
  }
  if (!link) return 0;
  link->close();
  const agora::rtc::RtcStats stats = link->stats();
  {
    std::lock_guard<std::mutex> lock(levelMutex_);
    remoteLevels_.clear();
  }
  events_.post([this, stats] { handler_.call([&](IRtcEngineEventHandler* h) { h->onLeaveChannel(stats); }); });
  return 0;
}

int Engine::leaveSubChannel() {
  recordCall("leaveSubChannel");
  log_.write("leaveSubChannel", "");
  if (!ready()) return -agora::rtc::kErrNotInitialized;
  std::unique_ptr<ChannelLink> link;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    link = std::move(sub_);
  }
  if (!link) return 0;
  link->close();
  const agora::rtc::RtcStats stats = link->stats();
  events_.post([this, stats] { subHandler_.call([&](IRtcEngineEventHandler* h) { h->onLeaveChannel(stats); }); });
  return 0;
}

int Engine::enableVideo() {
  recordCall("enableVideo");
  std::lock_guard<std::mutex> lock(mutex_);
  videoEnabled_ = true;
  return 0;
}

int Engine::disableVideo() {
  recordCall("disableVideo");
  std::lock_guard<std::mutex> lock(mutex_);
  videoEnabled_ = false;
  return 0;
}

int Engine::enableAudio() {
  recordCall("enableAudio");
  std::lock_guard<std::mutex> lock(mutex_);
  audioEnabled_ = true;
  return 0;
}

int Engine::disableAudio() {
  recordCall("disableAudio");
  std::lock_guard<std::mutex> lock(mutex_);
  audioEnabled_ = false;
  return 0;
}

int Engine::setVideoEncoderConfiguration(const agora::rtc::VideoEncoderConfiguration& c) {
  recordCall("setVideoEncoderConfiguration",
             {std::to_string(c.width) + "x" + std::to_string(c.height), std::to_string(c.frameRate),
              std::to_string(c.minFrameRate), std::to_string(c.bitrate), std::to_string(c.minBitrate),
              std::to_string(c.orientationMode), std::to_string(c.degradationPreference)});
  if (c.width < 64 || c.height < 8 || c.width > rtcsim::kMaxPictureSide || c.height > rtcsim::kMaxPictureSide ||
      c.frameRate < 1 || c.frameRate > 60) {
    return -agora::rtc::kErrInvalidArgument;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    encoder_ = c;
  }
  capture_.setPeriod(std::chrono::microseconds(1000000 / c.frameRate));
  return 0;
}

int Engine::setupLocalVideo(const agora::rtc::VideoCanvas& canvas) {
  recordCall("setupLocalVideo", {canvas.view ? "view" : "null", std::to_string(canvas.renderMode),
                                 std::to_string(canvas.uid)});
  return 0;
}

int Engine::setupRemoteVideo(const agora::rtc::VideoCanvas& canvas) {
  recordCall("setupRemoteVideo", {canvas.view ? "view" : "null", std::to_string(canvas.renderMode),
                                  std::to_string(canvas.uid)});
  if (canvas.renderMode < 1 || canvas.renderMode > 3) return -agora::rtc::kErrInvalidArgument;
  return 0;
}

int Engine::startPreview() {
  recordCall("startPreview");
  std::lock_guard<std::mutex> lock(mutex_);
  if (!preview_) firstLocalFramePending_ = true;
  preview_ = true;
  return 0;
}

int Engine::stopPreview() {
  recordCall("stopPreview");
  bool was = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    was = preview_;
    preview_ = false;
  }
  if (was) events_.post([this] { handler_.call([](IRtcEngineEventHandler* h) { h->onVideoStopped(); }); });
  return 0;
}

int Engine::setAudioProfile(int profile, int scenario) {
  recordCall("setAudioProfile", {std::to_string(profile), std::to_string(scenario)});
  if (profile < 0 || profile > 5 || scenario < 0 || scenario > 5) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  audioProfile_ = profile;
  audioScenario_ = scenario;
  return 0;
}

int Engine::createDataStream(int* streamId, bool reliable, bool ordered) {
  recordCall("createDataStream", {flag(reliable), flag(ordered)});
  if (!streamId) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  if (static_cast<int>(dataStreams_.size()) >= kMaxDataStreams) return -agora::rtc::kErrRefused;
  // Every stream is delivered reliably and in order; the flags are kept in the call log only.
  const int id = static_cast<int>(dataStreams_.size()) + 1;
  dataStreams_.insert(id);
  *streamId = id;
  return 0;
}

int Engine::sendStreamMessage(int streamId, const char* data, size_t length) {
  recordCall("sendStreamMessage", {std::to_string(streamId), std::to_string(length)});
  if ((!data && length > 0) || length > kMaxStreamMessage) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!dataStreams_.count(streamId)) return -agora::rtc::kErrInvalidArgument;
  if (!main_ || !main_->session().joined()) return -agora::rtc::kErrNotReady;
  if (!main_->session().sendData(static_cast<uint32_t>(streamId), data, length)) return -agora::rtc::kErrNotReady;
  main_->countSent(length);
  return 0;
}

int Engine::setEncryptionMode(const char* encryptionMode) {
  recordCall("setEncryptionMode", {textOrEmpty(encryptionMode)});
  const std::string mode = textOrEmpty(encryptionMode);
  if (mode != "aes-128-xts" && mode != "aes-256-xts" && mode != "aes-128-ecb") return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  encryptionMode_ = mode;
  return 0;
}

int Engine::setEncryptionSecret(const char* secret) {
  recordCall("setEncryptionSecret", {platform::maskSecret(textOrEmpty(secret))});
  std::lock_guard<std::mutex> lock(mutex_);
  encryptionSet_ = secret && *secret;
  return 0;
}

int Engine::queryInterface(int interfaceId, void** inter) {
  recordCall("queryInterface", {std::to_string(interfaceId)});
  if (!inter) return -agora::rtc::kErrInvalidArgument;
  *inter = nullptr;
  switch (interfaceId) {
    case agora::rtc::kAudioDeviceManager:
      *inter = static_cast<agora::rtc::IAudioDeviceManager*>(new AudioDeviceManager(*this));
      return 0;
    case agora::rtc::kVideoDeviceManager:
      *inter = static_cast<agora::rtc::IVideoDeviceManager*>(new VideoDeviceManager(*this));
      return 0;
    case agora::rtc::kParameterInterface:
      *inter = static_cast<agora::rtc::IRtcEngineParameter*>(new ParameterInterface(*this));
      return 0;
    case agora::rtc::kMediaEngine:
      *inter = static_cast<agora::media::IMediaEngine*>(new MediaEngine(*this));
      return 0;
    default:
      return -agora::rtc::kErrInvalidArgument;
  }
}

// --- Parameters.

int Engine::applyParameter(const std::string& key, const Poco::Dynamic::Var& value) {
  const auto now = Clock::now();
  const auto setFlag = [&](bool& field) {
    const auto on = boolOf(value);
    if (!on) return -agora::rtc::kErrInvalidArgument;
    std::lock_guard<std::mutex> lock(mutex_);
    field = *on;
    return 0;
  };
  if (key == "rtc.audio.mute_me" || key == "che.audio.mute_me") return setFlag(audioMuted_);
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
    volumeIntervalMs_ = std::max(0, *interval);
    volumeSmooth_ = *smooth;
    return 0;
  }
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
    const bool done = key == "che.audio.game_stop_effect"    ? effects_.stop(id)
                      : key == "che.audio.game_pause_effect" ? effects_.pause(id, now)
                                                             : effects_.resume(id, now);
    return done ? 0 : -agora::rtc::kErrInvalidArgument;
  }
  if (key == "che.audio.game_stop_all_effects" || key == "che.audio.game_pause_all_effects" ||
      key == "che.audio.game_resume_all_effects") {
    const auto on = boolOf(value);
    if (!on) return -agora::rtc::kErrInvalidArgument;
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
    audio_.setPeriod(std::chrono::microseconds(int64_t(*perCall) * 1000000 / *rate));
    return 0;
  }
  if (key == "che.audio.start_recording") {
    const auto object = objectOf(value);
    const auto path = object ? memberOf<std::string>(*object, "filePath") : std::nullopt;
    const auto quality = object ? memberOf<int>(*object, "quality") : std::nullopt;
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
    if (*on) recorder_.stop();
    return 0;
  }
  if (key == "rtc.log_file") {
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
  log_.write("setParameter", "unknown key " + key);
  return 0;
}

int Engine::convertPath(const char* filePath, char* converted, size_t size) {
  recordCall("convertPath", {textOrEmpty(filePath)});
  if (!filePath || !*filePath || !converted || size == 0) return -agora::rtc::kErrInvalidArgument;
  std::error_code error;
  const std::string absolute = std::filesystem::absolute(filePath, error).lexically_normal().string();
  if (error || absolute.size() + 1 > size) return -agora::rtc::kErrInvalidArgument;
  copyText(absolute, converted, size);
  return 0;
}

void Engine::forEachLink(const std::function<void(ChannelLink&)>& action) {
  if (main_) action(*main_);
  if (sub_) action(*sub_);
}

// --- Observers and devices.

int Engine::registerAudioObserver(agora::media::IAudioFrameObserver* observer) {
  recordCall("registerAudioFrameObserver", {observer ? "observer" : "null"});
  audioObserver_.set(observer);
  return 0;
}

int Engine::registerVideoObserver(agora::media::IVideoFrameObserver* observer) {
  recordCall("registerVideoFrameObserver", {observer ? "observer" : "null"});
  videoObserver_.set(observer);
  return 0;
}

std::string Engine::currentDevice(rtcsim::DeviceKind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  return selected_[kind];
}

int Engine::selectDevice(rtcsim::DeviceKind kind, const char* id) {
  recordCall("setDevice", {std::to_string(static_cast<int>(kind)), textOrEmpty(id)});
  if (!id || !rtcsim::DeviceCatalog::instance().find(kind, id)) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  selected_[kind] = id;
  return 0;
}

int Engine::setDeviceVolume(rtcsim::DeviceKind kind, int volume) {
  if (volume < 0 || volume > 255) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  volumes_[kind] = volume;
  return 0;
}

int Engine::deviceVolume(rtcsim::DeviceKind kind, int* volume) {
  if (!volume) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  *volume = volumes_[kind];
  return 0;
}

int Engine::startPlaybackTest(const char* path) {
  recordCall("startPlaybackDeviceTest", {textOrEmpty(path)});
  bool readable = false;
  EffectPlayer::playTime(textOrEmpty(path), readable);
  if (!readable) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  playbackTest_ = true;
  return 0;
}

int Engine::stopPlaybackTest() {
  std::lock_guard<std::mutex> lock(mutex_);
  playbackTest_ = false;
  return 0;
}

int Engine::startRecordingTest(int intervalMs) {
  recordCall("startRecordingDeviceTest", {std::to_string(intervalMs)});
  if (intervalMs < 10) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  recordingTestIntervalMs_ = intervalMs;
  return 0;
}

int Engine::stopRecordingTest() {
  std::lock_guard<std::mutex> lock(mutex_);
  recordingTestIntervalMs_ = 0;
  return 0;
}

void Engine::deviceEvent(const std::string& kindName, const std::string& id, const std::string& event) {
  const auto kind = rtcsim::deviceKindFromName(kindName);
  if (!kind) return;
  auto& catalog = rtcsim::DeviceCatalog::instance();
  int state = 0;
  if (event == "unplugged") {
    if (!catalog.unplug(*kind, id)) return;
    state = agora::rtc::kDeviceUnplugged;
  } else if (event == "plugged") {
    if (!catalog.plug(*kind, id)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    disabledDevices_.erase(id);
    state = agora::rtc::kDeviceActive;
  } else if (event == "disabled") {
    if (!catalog.find(*kind, id)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    disabledDevices_.insert(id);
    state = agora::rtc::kDeviceDisabled;
  } else if (event == "switched") {
    if (!catalog.find(*kind, id)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    selected_[*kind] = id;
    disabledDevices_.erase(id);
    state = agora::rtc::kDeviceActive;
  } else {
    return;
  }
  log_.write("deviceEvent", kindName + " " + id + " " + event);
  const int type = *kind == rtcsim::DeviceKind::Camera       ? agora::rtc::kVideoCaptureDevice
                   : *kind == rtcsim::DeviceKind::Microphone ? agora::rtc::kAudioRecordingDevice
                                                             : agora::rtc::kAudioPlayoutDevice;
  handler_.call([&](IRtcEngineEventHandler* handler) {
    if (*kind == rtcsim::DeviceKind::Camera) {
      handler->onVideoDeviceStateChanged(id.c_str(), type, state);
    } else {
      handler->onAudioDeviceStateChanged(id.c_str(), type, state);
    }
  });
}

void Engine::noteRemoteLevel(agora::rtc::uid_t uid, int level) {
  std::lock_guard<std::mutex> lock(levelMutex_);
  int& kept = remoteLevels_[uid];
  kept = std::max(kept, level);
}

void Engine::forgetRemote(agora::rtc::uid_t uid) {
  std::lock_guard<std::mutex> lock(levelMutex_);
  remoteLevels_.erase(uid);
}

// --- The clocks.

void Engine::captureTick() {
  agora::rtc::VideoEncoderConfiguration encoder;
  bool render = false;
  bool send = false;
  bool dual = false;
  int variant = 0;
  uint32_t uid = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool inChannel = main_ || sub_;
    if (!videoEnabled_ || !captureOn_ || (!preview_ && !inChannel)) return;
    const std::string camera = selected_[rtcsim::DeviceKind::Camera];
    const auto device = rtcsim::DeviceCatalog::instance().find(rtcsim::DeviceKind::Camera, camera);
    if (!device || disabledDevices_.count(camera)) return;  // no picture from a camera that is gone
    variant = device->patternVariant;
    encoder = encoder_;
    render = localRender_;
    dual = dualStream_;
    if (main_) uid = main_->session().uid();
    if (!uid && sub_) uid = sub_->session().uid();
    // Pictures go out once a connection has its uid, so that every one sent carries it.
    send = videoSend_ && inChannel && uid != 0;
  }
  const uint32_t number = ++frameNumber_;
  const std::vector<uint8_t> packed =
      rtcsim::testPattern(encoder.width, encoder.height, {uid, number, static_cast<uint8_t>(variant)});
  if (render) {
    rtcsim::I420Frame frame = rtcsim::I420Frame::fromPacked(packed.data(), encoder.width, encoder.height);
    frame.renderTimeMs = wallMs();
    videoObserver_.call([&](agora::media::IVideoFrameObserver* observer) {
      agora::media::VideoFrame out = frameOf(frame);
      observer->onCaptureVideoFrame(out);
    });
  }
  if (firstLocalFramePending_.exchange(false)) {
    handler_.call([&](IRtcEngineEventHandler* handler) {
      handler->onCameraReady();
      handler->onFirstLocalVideoFrame(encoder.width, encoder.height, 0);
    });
  }
  if (!send) return;
  const uint64_t at = static_cast<uint64_t>(wallMs());
  std::vector<uint8_t> low;
  if (dual && encoder.width / 2 >= 64 && encoder.height / 2 >= 8) {
    low = rtcsim::testPattern(encoder.width / 2, encoder.height / 2, {uid, number, static_cast<uint8_t>(variant)});
  }
  std::lock_guard<std::mutex> lock(mutex_);
  forEachLink([&](ChannelLink& link) {
    if (link.session().sendVideo(0, encoder.width, encoder.height, number, at, packed.data())) {
      link.countSent(packed.size());
    }
    if (!low.empty() && link.session().sendVideo(1, encoder.width / 2, encoder.height / 2, number, at, low.data())) {
      link.countSent(low.size());
    }
  });
}

void Engine::audioTick() {
  const auto now = Clock::now();
  for (int soundId : effects_.takeFinished(now)) {
    handler_.call([&](IRtcEngineEventHandler* handler) { handler->onAudioEffectFinished(soundId); });
  }
  int rate = 0;
  int channels = 0;
  int perCall = 0;
  bool inChannel = false;
  bool enabled = false;
  bool muted = false;
  int testInterval = 0;
  bool micPresent = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rate = recordRate_;
    channels = recordChannels_;
    perCall = samplesPerCall_;
    inChannel = main_ || sub_;
    enabled = audioEnabled_;
    muted = audioMuted_;
    testInterval = recordingTestIntervalMs_;
    const std::string mic = selected_[rtcsim::DeviceKind::Microphone];
    micPresent = rtcsim::DeviceCatalog::instance().find(rtcsim::DeviceKind::Microphone, mic) &&
                 !disabledDevices_.count(mic);
  }
  if (!enabled || !micPresent || (!inChannel && testInterval == 0 && !recorder_.recording())) return;
  if (tone_.sampleRate() != rate || tone_.channels() != channels) tone_.setFormat(rate, channels);
  std::vector<int16_t> block = tone_.next(static_cast<size_t>(perCall));
  const int level = rtcsim::pcmLevel(block.data(), block.size());
  if (inChannel || testInterval > 0) {
    audioObserver_.call([&](agora::media::IAudioFrameObserver* observer) {
      agora::media::AudioFrame frame;
      frame.samples = perCall;
      frame.channels = channels;
      frame.samplesPerSec = rate;
      frame.buffer = block.data();
      frame.renderTimeMs = wallMs();
      observer->onRecordAudioFrame(frame);
    });
  }
  recorder_.write(block.data(), block.size(), rate, channels);
  if (inChannel && !muted) {
    std::lock_guard<std::mutex> lock(mutex_);
    forEachLink([&](ChannelLink& link) {
      if (link.session().sendAudio(rate, channels, block.data(), perCall)) link.countSent(block.size() * 2);
    });
  }
  localPeak_ = std::max(localPeak_, muted ? 0 : level);
  if (testInterval > 0 && now - lastTestIndication_ >= std::chrono::milliseconds(testInterval)) {
    lastTestIndication_ = now;
    const agora::rtc::AudioVolumeInfo speaker{0, static_cast<unsigned int>(level)};
    handler_.call([&](IRtcEngineEventHandler* handler) { handler->onAudioVolumeIndication(&speaker, 1, level); });
  }
  if (inChannel) indicateVolumes(now, muted ? -1 : level);
}

void Engine::indicateVolumes(Clock::time_point now, int localLevel) {
  int interval = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    interval = volumeIntervalMs_;
  }
  if (interval <= 0 || now - lastIndication_ < std::chrono::milliseconds(interval)) return;
  lastIndication_ = now;
  std::vector<agora::rtc::AudioVolumeInfo> speakers;
  if (localLevel >= 0) speakers.push_back({0, static_cast<unsigned int>(localPeak_)});
  localPeak_ = 0;
  {
    std::lock_guard<std::mutex> lock(levelMutex_);
    for (const auto& [uid, level] : remoteLevels_) speakers.push_back({uid, static_cast<unsigned int>(level)});
    remoteLevels_.clear();
  }
  unsigned int total = 0;
  for (const auto& speaker : speakers) total = std::max(total, speaker.volume);
  handler_.call([&](IRtcEngineEventHandler* handler) {
    handler->onAudioVolumeIndication(speakers.empty() ? nullptr : speakers.data(),
                                     static_cast<unsigned int>(speakers.size()), static_cast<int>(total));
  });
}

}  // namespace agorartc
