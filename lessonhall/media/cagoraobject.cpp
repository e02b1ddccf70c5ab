/*
 * Keeps the process's single wrapper and engine in a file-level record, with the SDK library
 * loaded on first use and two stateless event handlers that outlive any engine. createInstance
 * fills the record and, given an application id, initialises the engine; release empties it, so a
 * later createInstance starts over with a new engine from the same library. Settings are written
 * through a parameter interface taken and released around each call, while channel, video and
 * stream calls go straight to the engine.
 */
#include "cagoraobject.h"

#include "agoraparametertexts.h"
#include "cagengineeventhandler.h"
#include "liveroomconstants.h"
#include "logline.h"

#include "agorartc/ordinals.h"
#include "platform/ordinallibrary.h"
#include "platform/paths.h"

#include <QByteArray>
#include <QDate>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// The process's one wrapper and engine.
struct AgoraRecord {
  CAgoraObject* instance = nullptr;
  agora::rtc::IRtcEngine* engine = nullptr;
};
// Both fields start null; createInstance fills whichever is still null and release clears both, so
// getEngine and currentInstance report null outside that span.
AgoraRecord g_record;

// Stateless; they outlive every engine.
CAGEngineEventHandler g_mainEventHandler;
CAGEngineEventHandlerSub g_subEventHandler;

// The SDK library beside the program, loaded once and never unloaded: an engine's threads run its code.
platform::OrdinalLibrary* sdkLibrary() {
  // The function-local static runs the loader once, even under concurrent first calls; a failed
  // load is logged once and the object is still kept, so callers must cope with a missing
  // function, as createEngine and versionText do.
  static platform::OrdinalLibrary* library = [] {
    auto* loaded = new platform::OrdinalLibrary;
    const std::string path =
        platform::joinPath(platform::executableDirectory(), platform::libraryFileName("agora_rtc_sdk.dll"));
    if (!loaded->load(path)) {
      LUM_LOG_WARNING("CAgoraObject", "createInstance", __LINE__)
          << "RTC SDK not loaded:" << QString::fromStdString(loaded->errorText());
    }
    return loaded;
  }();
  return library;
}

agora::rtc::IRtcEngine* createEngine() {
  const auto create = sdkLibrary()->function<agorartc::CreateEngineFunction>(agorartc::kOrdinalCreateEngine);
  // Null when the entry point is missing, which sends every engine operation down its kNoEngine or
  // false path.
  return create ? create() : nullptr;
}

// The parameter interface for one call.
class ParameterScope {
 public:
  // A null engine or a failed query leaves parameter_ null, so callers test the scope with
  // operator bool before using operator->, which would otherwise hand back null.
  explicit ParameterScope(agora::rtc::IRtcEngine* engine) {
    void* inter = nullptr;
    if (engine && engine->queryInterface(agora::rtc::kParameterInterface, &inter) == 0) {
      parameter_ = static_cast<agora::rtc::IRtcEngineParameter*>(inter);
    }
  }
  ~ParameterScope() {
    if (parameter_) parameter_->release();
  }
  ParameterScope(const ParameterScope&) = delete;
  ParameterScope& operator=(const ParameterScope&) = delete;

  agora::rtc::IRtcEngineParameter* operator->() const { return parameter_; }
  explicit operator bool() const { return parameter_ != nullptr; }

 private:
  agora::rtc::IRtcEngineParameter* parameter_ = nullptr;
};

QByteArray latin1(const QString& text) { return text.toLatin1(); }

}  // namespace

CAgoraObject::CAgoraObject() = default;
CAgoraObject::~CAgoraObject() = default;

CAgoraObject* CAgoraObject::createInstance(const char* appId) {
  // Each half of the record is made only if missing, so repeated calls return the same wrapper and
  // engine.
  if (!g_record.instance) g_record.instance = new CAgoraObject;
  if (!g_record.engine) g_record.engine = createEngine();
  // Without an id nothing is initialised, and the stored application id keeps its earlier value.
  if (!appId) return g_record.instance;
  if (g_record.engine) {
    agora::rtc::RtcEngineContext context;
    context.eventHandler = &g_mainEventHandler;
    context.appId = appId;
    context.ownDevices = 1;
    context.reserved = 0;
    // Every call with an id initialises the engine again with the main handler, and the id is
    // recorded below whatever initialize answers.
    g_record.engine->initialize(context);
  }
  // The id is stored even when no engine exists, so appId reports it either way.
  liveroom::rtcApplicationId = appId;
  return g_record.instance;
}

agora::rtc::IRtcEngine* CAgoraObject::getEngine() { return g_record.engine; }
CAgoraObject* CAgoraObject::currentInstance() { return g_record.instance; }
CAGEngineEventHandler* CAgoraObject::mainEventHandler() { return &g_mainEventHandler; }
CAGEngineEventHandlerSub* CAgoraObject::subEventHandler() { return &g_subEventHandler; }

agora::rtc::IRtcEngine* CAgoraObject::engine() const { return g_record.engine; }

QString CAgoraObject::versionText() {
  const auto version = sdkLibrary()->function<agorartc::VersionFunction>(agorartc::kOrdinalVersion);
  int build = 0;
  // Both version fields show the same text; without the entry point it is empty and build stays 0,
  // giving "V, Build0, <today>, V".
  const QString text = version ? QString::fromLatin1(version(&build)) : QString();
  return QStringLiteral("V%1, Build%2, %3, V%4")
      .arg(text, QString::number(build), QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")), text);
}

// --- What the wrapper keeps for callers; nothing reaches the engine.

void CAgoraObject::setOption(int bit, bool on) {
  // bit must be below 32 for the shift on the 32-bit mask; the header uses bits 0 to 4 only.
  if (on)
    m_options |= 1u << bit;
  else
    m_options &= ~(1u << bit);
}

// The scope is opened and closed at once, and no setting is written; the four spare calls below
// each do only this and answer a fixed value, ignoring any arguments.
void CAgoraObject::touchParameterInterface() const { ParameterScope parameter(engine()); }

int CAgoraObject::spareParameterCall1() {
  touchParameterInterface();
  return 0;
}

int CAgoraObject::spareParameterCall2() {
  touchParameterInterface();
  return 0;
}

bool CAgoraObject::spareParameterCall3(int, int, int, int, int, int, int, int) {
  touchParameterInterface();
  return true;
}

bool CAgoraObject::spareParameterCall4() {
  touchParameterInterface();
  return false;
}

// --- Parameters.

int CAgoraObject::setParameters(const std::string& text) {
  // Answers the engine's result, or kNoParameterInterface (-7) when there is no engine or
  // interface; setObject, setBool and setInt below follow the same pattern.
  ParameterScope parameter(engine());
  return parameter ? parameter->setParameters(text.c_str()) : kNoParameterInterface;
}

int CAgoraObject::setObject(const char* key, const std::string& value) {
  ParameterScope parameter(engine());
  return parameter ? parameter->setObject(key, value.c_str()) : kNoParameterInterface;
}

int CAgoraObject::setBool(const char* key, bool value) {
  ParameterScope parameter(engine());
  return parameter ? parameter->setBool(key, value) : kNoParameterInterface;
}

int CAgoraObject::setInt(const char* key, int value) {
  ParameterScope parameter(engine());
  return parameter ? parameter->setInt(key, value) : kNoParameterInterface;
}

bool CAgoraObject::convertPath(const std::string& path, std::string* converted) const {
  ParameterScope parameter(engine());
  if (!parameter) return false;
  // Room for the absolute form of any path the caller can have.
  std::vector<char> buffer(path.size() + 8192, '\0');
  // The buffer starts all zeros, so assign below stops at the engine's terminator; for example, a
  // 20-byte path gets a buffer of 8212 bytes.
  if (parameter->convertPath(path.c_str(), buffer.data(), buffer.size()) != 0) return false;
  converted->assign(buffer.data());
  return true;
}

bool CAgoraObject::setLogFilePath(const std::string& path) {
  std::string converted;
  // Log paths fall back to the text as given when conversion fails, unlike recordAudio, which
  // gives up.
  if (!convertPath(path, &converted)) converted = path;
  ParameterScope parameter(engine());
  return parameter && parameter->setString("rtc.log_file", converted.c_str()) == 0;
}

bool CAgoraObject::setLogFile(QString path) { return setLogFilePath(path.toStdString()); }

bool CAgoraObject::setLogFilter(uint filter, const wchar_t* path) {
  ParameterScope parameter(engine());
  // Only the bits of filter kept by the mask reach the engine; a rejected filter skips the path,
  // and a null path is passed on as an empty text.
  if (!parameter || parameter->setUInt("rtc.log_filter", filter & 0x80F) != 0) return false;
  return setLogFilePath(path ? QString::fromWCharArray(path).toStdString() : std::string());
}

bool CAgoraObject::setRemoteVideoStreamType(uint uid, int type) {
  return setParameters(agoraparams::remoteVideoStreamType(uid, type)) == 0;
}

bool CAgoraObject::enableWebSdkInteroperability(bool enable) {
  return setParameters(agoraparams::webSdkInteroperability(enable)) == 0;
}

bool CAgoraObject::muteLocalAudioStream(bool mute) {
  // The mirror is updated only after the engine accepted the text, so isLocalAudioMuted reports
  // the last accepted state; muteLocalVideoStream and enableVideo follow the same rule.
  if (setParameters(agoraparams::muteLocalAudio(mute)) != 0) return false;
  m_localAudioMuted = mute;
  return true;
}

bool CAgoraObject::setCaptureRawAudioFormat() {
  return setObject(agoraparams::kCaptureRawAudioFormatKey, agoraparams::captureRawAudioFormat()) == 0;
}

bool CAgoraObject::isLocalAudioMuted() { return m_localAudioMuted; }

bool CAgoraObject::muteLocalVideoStream(bool mute) {
  if (setParameters(agoraparams::muteLocalVideo(mute)) != 0) return false;
  m_localVideoMuted = mute;
  return true;
}

bool CAgoraObject::isLocalVideoMuted() { return m_localVideoMuted; }

bool CAgoraObject::enableLocalVideo(bool enable) {
  return setParameters(agoraparams::enableLocalVideo(enable)) == 0;
}

bool CAgoraObject::muteAllRemoteVideoStreams(bool mute) { return setBool("rtc.video.mute_peers", mute) == 0; }
bool CAgoraObject::muteAllRemoteAudioStreams(bool mute) { return setBool("rtc.audio.mute_peers", mute) == 0; }

bool CAgoraObject::muteRemoteAudioStream(uint uid, bool mute) {
  return setObject("rtc.audio.mute_peer", agoraparams::remoteMute(uid, mute)) == 0;
}

bool CAgoraObject::muteRemoteVideoStream(uint uid, bool mute) {
  return setObject("rtc.video.mute_peer", agoraparams::remoteMute(uid, mute)) == 0;
}

bool CAgoraObject::recordAudio(bool start, QString path) {
  // Stopping ignores path, while starting needs a converted path and fails without one.
  if (!start) return setBool("che.audio.stop_recording", true) == 0;
  std::string converted;
  if (!convertPath(path.toStdString(), &converted)) return false;
  return setObject(agoraparams::kStartRecordingKey, agoraparams::startRecording(converted, 1)) == 0;
}

int CAgoraObject::enableAudioVolumeIndication(int intervalMs, int smooth) {
  // A negative interval is clamped to 0, so -200 becomes 0; the engine's result is returned as is.
  return setObject(agoraparams::kVolumeIndicationKey, agoraparams::volumeIndication(std::max(intervalMs, 0), smooth));
}

bool CAgoraObject::playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan, int gain,
                              bool publish) {
  // A null filePath becomes an empty text before conversion, and an unconvertible path is sent as
  // given.
  const std::string given = filePath ? filePath : "";
  std::string converted;
  if (!convertPath(given, &converted)) converted = given;
  return setObject(agoraparams::kPlayEffectKey,
                   agoraparams::playEffect(soundId, converted, loopCount, pitch, pan, gain, publish)) == 0;
}

bool CAgoraObject::stopEffect(int soundId) { return setInt("che.audio.game_stop_effect", soundId) == 0; }
bool CAgoraObject::pauseEffect(int soundId) { return setInt("che.audio.game_pause_effect", soundId) == 0; }
bool CAgoraObject::resumeEffect(int soundId) { return setInt("che.audio.game_resume_effect", soundId) == 0; }
bool CAgoraObject::stopAllEffects() { return setBool("che.audio.game_stop_all_effects", true) == 0; }
bool CAgoraObject::pauseAllEffects() { return setBool("che.audio.game_pause_all_effects", true) == 0; }
bool CAgoraObject::resumeAllEffects() { return setBool("che.audio.game_resume_all_effects", true) == 0; }

bool CAgoraObject::enableDualStreamMode(bool enable) {
  return setParameters(agoraparams::dualStreamMode(enable)) == 0;
}

// --- Engine operations.

int CAgoraObject::setChannelProfile(int profile) {
  return engine() ? engine()->setChannelProfile(profile) : kNoEngine;
}

bool CAgoraObject::setClientRole(int role) { return engine() && engine()->setClientRole(role) == 0; }

int CAgoraObject::setAudioProfile(int profile, int scenario) {
  return engine() ? engine()->setAudioProfile(profile, scenario) : kNoEngine;
}

bool CAgoraObject::joinChannel(const QString& channel, uint uid, QString token) {
  if (!engine()) return false;
  // The Latin-1 arrays are temporaries that live until the end of this statement, so their
  // pointers are valid only during the call.
  const int result = engine()->joinChannel(latin1(token).constData(), latin1(channel).constData(), kJoinInfo, uid);
  if (result != 0) return false;
  // The channel name is recorded only on a successful join, and leaveChannel does not clear it.
  m_channelName = channel;
  return true;
}

bool CAgoraObject::joinSubChannel(const QString& channel, uint uid, QString token) {
  // Sub-channel events go to g_subEventHandler, which reports its leave under its own event name;
  // no channel name is recorded.
  return engine() && engine()->joinSubChannel(latin1(token).constData(), latin1(channel).constData(), kJoinInfo, uid,
                                              &g_subEventHandler) == 0;
}

bool CAgoraObject::leaveChannel() { return engine() && engine()->leaveChannel() == 0; }
bool CAgoraObject::leaveSubChannel() { return engine() && engine()->leaveSubChannel() == 0; }

QString CAgoraObject::channelName() { return m_channelName; }
QString CAgoraObject::appId() { return QString::fromStdString(liveroom::rtcApplicationId); }

int CAgoraObject::startPreview() { return engine() ? engine()->startPreview() : kNoEngine; }
int CAgoraObject::stopPreview() { return engine() ? engine()->stopPreview() : kNoEngine; }

bool CAgoraObject::enableVideo(bool enable) {
  if (!engine()) return false;
  if ((enable ? engine()->enableVideo() : engine()->disableVideo()) != 0) return false;
  m_videoEnabled = enable;
  return true;
}

bool CAgoraObject::isVideoEnabled() { return m_videoEnabled; }

bool CAgoraObject::enableAudio(bool enable) {
  if (!engine()) return false;
  return (enable ? engine()->enableAudio() : engine()->disableAudio()) == 0;
}

bool CAgoraObject::localPreview(int view, bool on) {
  if (!engine()) return false;
  if (!on) return engine()->stopPreview() == 0;
  agora::rtc::VideoCanvas canvas;
  // The window handle travels as an int and is widened through intptr_t to the engine's view type
  // before the canvas is set up with renderMode 1 and uid 0.
  canvas.view = reinterpret_cast<agora::rtc::view_t>(static_cast<intptr_t>(view));
  canvas.renderMode = 1;
  canvas.uid = 0;
  if (engine()->setupLocalVideo(canvas) != 0) return false;
  return engine()->startPreview() == 0;
}

bool CAgoraObject::setEncryption(const wchar_t* secret, int mode) {
  if (!engine()) return false;
  // Mode 1 picks the 256-bit cipher and any other value the 128-bit one; the secret is set even if
  // the mode call failed, and both calls must succeed.
  const int modeResult = engine()->setEncryptionMode(mode == 1 ? "aes-256-xts" : "aes-128-xts");
  // A null secret becomes an empty byte array, whose constData is an empty text.
  const QByteArray utf8 = secret ? QString::fromWCharArray(secret).toUtf8() : QByteArray();
  const int secretResult = engine()->setEncryptionSecret(utf8.constData());
  return modeResult == 0 && secretResult == 0;
}

int CAgoraObject::createDataStream() {
  if (!engine()) return kNoEngine;
  int streamId = 0;
  // The answer is the id the engine wrote into streamId, which starts at 0, not the call's result
  // code.
  engine()->createDataStream(&streamId, true, true);
  return streamId;
}

bool CAgoraObject::SendStreamMessage(int streamId, const char* data, int length) {
  // Null data or a negative length is refused before the engine is called.
  if (!engine() || !data || length < 0) return false;
  const int result = engine()->sendStreamMessage(streamId, data, static_cast<size_t>(length));
  // The frame's bytes up to its first zero, as a text.
  LUM_LOG_INFO("CAgoraObject", "SendStreamMessage", __LINE__).nospace()
      << "send data: " << QString::fromLatin1(data, int(qstrnlen(data, uint(length)))) << "   /r/n  result: " << result
      << "/r/n";
  return result == 0;
}

bool CAgoraObject::SendStreamMessage(int streamId, QString text) {
  const QByteArray bytes = text.toLatin1();
  return SendStreamMessage(streamId, bytes.constData(), bytes.size());
}

void CAgoraObject::release() {
  // The engine is released and the record cleared before delete this, so nothing may use the
  // wrapper afterwards; a later createInstance makes both anew.
  if (g_record.engine) g_record.engine->release(false);
  g_record.engine = nullptr;
  if (g_record.instance == this) g_record.instance = nullptr;
  delete this;
}

int CAgoraObject::setupLocalVideo(const agora::rtc::VideoCanvas& canvas) {
  if (!engine()) return kNoEngine;
  const int result = engine()->setupLocalVideo(canvas);
  // The preview starts only after setup succeeded, and the first non-zero result is returned.
  return result != 0 ? result : engine()->startPreview();
}

int CAgoraObject::setupRemoteVideo(const agora::rtc::VideoCanvas& canvas) {
  return engine() ? engine()->setupRemoteVideo(canvas) : kNoEngine;
}

int CAgoraObject::setVideoProfile(const int& profile) {
  if (!engine()) return kNoEngine;
  agora::rtc::VideoEncoderConfiguration configuration;
  // Profile 23 gives 416x312 and any other profile 320x180 (for example, 10 gives 320x180); the
  // rest of the configuration is the same for all.
  configuration.width = profile == 23 ? 416 : 320;
  configuration.height = profile == 23 ? 312 : 180;
  configuration.frameRate = 15;
  configuration.minFrameRate = -1;
  configuration.bitrate = 0;
  configuration.minBitrate = -1;
  configuration.orientationMode = 1;
  configuration.degradationPreference = 0;
  return engine()->setVideoEncoderConfiguration(configuration);
}
