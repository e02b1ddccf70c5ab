/*
 * Implements the engine's life span, its channel joins and leaves, and the setters that decide
 * what it sends. Each IRtcEngine call first records itself in the call log with any secret masked,
 * then validates its arguments. Settings are stored under mutex_ and read on every tick by the
 * capture and audio clocks, which initialize starts. A join builds a ChannelLink with makeLink
 * while holding mutex_ and starts it after the lock is released. A leave moves the link out under
 * the lock, closes it outside the lock, and posts onLeaveChannel to the event thread.
 */
#include "engine.h"

#include "calllog.h"
#include "channellink.h"
#include "interfaces.h"

#include "platform/plaintext.h"
#include "platform/secretmask.h"
#include "rtcsim/wire.h"

// The engine's life span, its channel connections and the calls that set how it sends.
namespace agorartc {

using platform::textOrEmpty;

using agora::rtc::IRtcEngineEventHandler;

namespace {

// At most this many data streams can be created, so their ids run from 1 to 5.
constexpr int kMaxDataStreams = 5;
// This is the largest payload sendStreamMessage accepts, in bytes, so a 1025-byte message fails as
// an invalid argument.
constexpr size_t kMaxStreamMessage = 1024;

// Renders a bool as text for the call log.
std::string flag(bool value) { return value ? "true" : "false"; }

}  // namespace

// For each device kind, selects the first device in the catalog as current if the catalog has one,
// and sets the volume to 255, the top of the 0..255 range that setDeviceVolume accepts.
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
  // The links are moved out under the lock so that close() runs without holding mutex_, which the
  // clock ticks also take.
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
  // The observer slots are emptied only after the clocks, the links and the event thread have
  // stopped, since those are what call into them.
  handler_.set(nullptr);
  subHandler_.set(nullptr);
  videoObserver_.set(nullptr);
  audioObserver_.set(nullptr);
  recorder_.stop();
  // The destructor is private, so release is the only way an engine is destroyed, and the object
  // must not be used after this call.
  delete this;
}

int Engine::initialize(const agora::rtc::RtcEngineContext& context) {
  recordCall("initialize", {context.eventHandler ? "handler" : "null", textOrEmpty(context.appId),
                            std::to_string(context.ownDevices), std::to_string(context.reserved)});
  // A null or empty appId fails before any state changes, so the previous handler stays in place.
  if (!context.appId || !*context.appId) return -agora::rtc::kErrInvalidArgument;
  handler_.set(context.eventHandler);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    appId_ = context.appId;
  }
  // exchange starts the clocks only on the first successful call; a later initialize replaces the
  // handler and appId but starts no second pair of threads. With a frameRate of 15, the capture
  // period is 1000000 / 15 = 66666 µs.
  if (!initialized_.exchange(true)) {
    capture_.start(std::chrono::microseconds(1000000 / encoder_.frameRate), [this](uint64_t) { captureTick(); });
    // With the default 480 samples per call at 48000 Hz, each 10 ms tick produces exactly one
    // block.
    audio_.start(std::chrono::milliseconds(10), [this](uint64_t) { audioTick(); });
  }
  log_.write("initialize", "appId=" + platform::maskSecret(context.appId));
  return 0;
}

int Engine::setChannelProfile(int profile) {
  recordCall("setChannelProfile", {std::to_string(profile)});
  // Only profiles 0 to 2 are accepted.
  if (profile < 0 || profile > 2) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  if (main_) return -agora::rtc::kErrRefused;  // only before a join
  channelProfile_ = profile;
  return 0;
}

int Engine::setClientRole(int role) {
  recordCall("setClientRole", {std::to_string(role)});
  // Only roles 1 and 2 are accepted, and unlike the profile, the role may be set while joined.
  if (role != 1 && role != 2) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  clientRole_ = role;
  return 0;
}

// Builds a link for the main or the sub channel but does not start it. The caller must hold
// mutex_, because this reads appId_, the receive-all choices and preferences_. The last
// constructor argument is true only for the main link.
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
  // The optionals are tested for presence, not value, so an explicit false is still passed on.
  // Receive-all is applied before the per-remote preferences.
  if (allVideo_ || allAudio_) link->session().setReceiveAll(allVideo_, allAudio_);
  for (const auto& [remote, preference] : preferences_) {
    // The per-remote receive flags are replayed only when at least one of them was chosen, so a
    // new link starts with what was asked before the join.
    if (preference.video || preference.audio) link->session().setReceive(remote, preference.video, preference.audio);
    if (preference.stream) link->session().setStreamType(remote, *preference.stream);
  }
  return link;
}

// Visits the main link first, then the sub link. Callers hold mutex_, so neither pointer can be
// moved out while the action runs.
void Engine::forEachLink(const std::function<void(ChannelLink&)>& action) {
  if (main_) action(*main_);
  if (sub_) action(*sub_);
}

int Engine::joinChannel(const char* token, const char* channelId, const char* info, agora::rtc::uid_t uid) {
  recordCall("joinChannel", {platform::maskSecret(textOrEmpty(token)), textOrEmpty(channelId), textOrEmpty(info),
                             std::to_string(uid)});
  log_.write("joinChannel", "channel=" + textOrEmpty(channelId) + " uid=" + std::to_string(uid) +
                                " token=" + platform::maskSecret(textOrEmpty(token)) + " info=" + textOrEmpty(info));
  // Both checks run before the lock: an uninitialized engine is reported ahead of a missing
  // channel name.
  if (!ready()) return -agora::rtc::kErrNotInitialized;
  if (!channelId || !*channelId) return -agora::rtc::kErrInvalidArgument;
  ChannelLink* started = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second join while a main link exists is rejected rather than replacing that link.
    if (main_) return -agora::rtc::kErrJoinRejected;
    main_ = makeLink(token, channelId, uid, false, handler_);
    started = main_.get();
    // Rearms the first-frame report, so the capture clock sends onCameraReady and
    // onFirstLocalVideoFrame again for this join.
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
    // The sub channel reports to its own handler slot, which is set before makeLink so the new
    // link is given that slot.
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
  // Leaving without a main link returns 0 and posts no event.
  if (!link) return 0;
  link->close();
  // The stats are read after close, and they are captured by value below because the link is
  // destroyed when this function returns.
  const agora::rtc::RtcStats stats = link->stats();
  {
    std::lock_guard<std::mutex> lock(levelMutex_);
    // The remote levels collected for volume indications are dropped, so the next report does not
    // include speakers from this channel. Leaving the sub channel does not clear them.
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
  // This only sets a flag; captureTick reads it on every tick, so capture starts or stops at the
  // next period.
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
  // audioTick reads this flag every 10 ms and produces no blocks while it is false.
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
  // Accepts widths from 64 to kMaxPictureSide, heights from 8 to kMaxPictureSide and frame rates
  // from 1 to 60. For example, 640x360 at 15 fps passes, while 32x32 fails on its width.
  if (c.width < 64 || c.height < 8 || c.width > rtcsim::kMaxPictureSide || c.height > rtcsim::kMaxPictureSide ||
      c.frameRate < 1 || c.frameRate > 60) {
    return -agora::rtc::kErrInvalidArgument;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    encoder_ = c;
  }
  // The period is changed after the configuration is stored. For example, 30 fps gives 1000000 /
  // 30 = 33333 µs.
  capture_.setPeriod(std::chrono::microseconds(1000000 / c.frameRate));
  return 0;
}

int Engine::setupLocalVideo(const agora::rtc::VideoCanvas& canvas) {
  recordCall("setupLocalVideo", {canvas.view ? "view" : "null", std::to_string(canvas.renderMode),
                                 std::to_string(canvas.uid)});
  // The canvas is recorded in the call log and nothing else is kept.
  return 0;
}

int Engine::setupRemoteVideo(const agora::rtc::VideoCanvas& canvas) {
  recordCall("setupRemoteVideo", {canvas.view ? "view" : "null", std::to_string(canvas.renderMode),
                                  std::to_string(canvas.uid)});
  // Only render modes 1 to 3 are accepted; the view is not kept.
  if (canvas.renderMode < 1 || canvas.renderMode > 3) return -agora::rtc::kErrInvalidArgument;
  return 0;
}

int Engine::startPreview() {
  recordCall("startPreview");
  std::lock_guard<std::mutex> lock(mutex_);
  // Only a preview that was not already running rearms the first-frame report, so calling
  // startPreview twice reports the first frame once.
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
  // onVideoStopped is posted only when a preview was actually running.
  if (was) events_.post([this] { handler_.call([](IRtcEngineEventHandler* h) { h->onVideoStopped(); }); });
  return 0;
}

int Engine::setAudioProfile(int profile, int scenario) {
  recordCall("setAudioProfile", {std::to_string(profile), std::to_string(scenario)});
  // Profile and scenario must each be in 0..5.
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
  // Creation is refused once five streams exist.
  if (static_cast<int>(dataStreams_.size()) >= kMaxDataStreams) return -agora::rtc::kErrRefused;
  // Every stream is delivered reliably and in order; the flags are kept in the call log only.
  const int id = static_cast<int>(dataStreams_.size()) + 1;
  // Ids follow the count of streams, so the first stream gets id 1 and the fifth gets id 5.
  dataStreams_.insert(id);
  *streamId = id;
  return 0;
}

int Engine::sendStreamMessage(int streamId, const char* data, size_t length) {
  recordCall("sendStreamMessage", {std::to_string(streamId), std::to_string(length)});
  // A null buffer is allowed only with length 0, and anything over 1024 bytes fails before the
  // lock is taken.
  if ((!data && length > 0) || length > kMaxStreamMessage) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!dataStreams_.count(streamId)) return -agora::rtc::kErrInvalidArgument;
  // Only the main channel carries data messages, and only once its session reports that it has
  // joined.
  if (!main_ || !main_->session().joined()) return -agora::rtc::kErrNotReady;
  if (!main_->session().sendData(static_cast<uint32_t>(streamId), data, length)) return -agora::rtc::kErrNotReady;
  // Bytes are counted toward the link's sent statistics only when the session accepts the message.
  main_->countSent(length);
  return 0;
}

int Engine::setEncryptionMode(const char* encryptionMode) {
  recordCall("setEncryptionMode", {textOrEmpty(encryptionMode)});
  const std::string mode = textOrEmpty(encryptionMode);
  // The mode must exactly match one of these three strings; any other text, including a null
  // pointer read as empty, is rejected.
  if (mode != "aes-128-xts" && mode != "aes-256-xts" && mode != "aes-128-ecb") return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  encryptionMode_ = mode;
  return 0;
}

int Engine::setEncryptionSecret(const char* secret) {
  recordCall("setEncryptionSecret", {platform::maskSecret(textOrEmpty(secret))});
  std::lock_guard<std::mutex> lock(mutex_);
  // The secret itself is not stored, only whether a non-empty one was given, so a null or empty
  // secret clears the flag.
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

}  // namespace agorartc
