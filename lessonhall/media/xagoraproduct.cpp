/*
 * Adapts the abstract product to the Agora engine wrapper. init creates the wrapper from the app
 * id. Each operation then reaches the wrapper through wrapper(), which drops the stored pointer
 * once it is no longer the process's current instance, and release frees it. Without a wrapper,
 * bool operations answer false, int operations answer kNoWrapper, configureAudio answers
 * kNoWrapperAudio, and void operations do nothing. A few operations never touch the wrapper:
 * sendJsonMessage, the user notices and setInfoString.
 */
#include "xagoraproduct.h"

#include "cagoraobject.h"
#include "xglobaldata.h"

XAgoraProduct::XAgoraProduct(QObject* parent) : XAbstractProduct(parent) {}

// Inside the destructor, the call resolves to this class's release, not to an override further
// down.
XAgoraProduct::~XAgoraProduct() { release(); }

void XAgoraProduct::init(QString appId, QString token) {
  // This product does not use the token. Only the UTF-8 bytes of the app id reach createInstance.
  Q_UNUSED(token)
  const QByteArray id = appId.toUtf8();
  m_pAgora = CAgoraObject::createInstance(id.constData());
}

void XAgoraProduct::release() {
  // Going through wrapper() means a wrapper that another product already released is not released
  // a second time.
  if (CAgoraObject* agora = wrapper()) agora->release();
  // Cleared in either case, so later operations answer the no-wrapper values until init runs
  // again.
  m_pAgora = nullptr;
}

// The process has one wrapper, which every Agora product gets from createInstance (a second create, a
// second facade). Whichever releases it first frees it: the others then have none left to reach.
CAgoraObject* XAgoraProduct::wrapper() {
  // Once cleared, the pointer stays null even if a new wrapper is created later; only init sets it
  // again.
  if (m_pAgora && m_pAgora != CAgoraObject::currentInstance()) m_pAgora = nullptr;
  return m_pAgora;
}

void XAgoraProduct::configureBeforeJoin(int value) {
  // Only value 0 sets the channel profile, and it sets it to 1; other values do nothing.
  if (wrapper() && value == 0) wrapper()->setChannelProfile(1);
}

void XAgoraProduct::configureAfterJoin(int value) {
  // Only value 1 sets the client role, and it sets it to 1.
  if (wrapper() && value == 1) wrapper()->setClientRole(1);
}

// Answers false both without a wrapper and when the wrapper refuses the path.
bool XAgoraProduct::setLogFile(QString path) { return wrapper() && wrapper()->setLogFile(path); }

void XAgoraProduct::startPreview(int view) {
  // The preview starts without a view; view is not passed on.
  Q_UNUSED(view)
  if (wrapper()) wrapper()->startPreview();
}

void XAgoraProduct::stopPreview(int view) {
  Q_UNUSED(view)
  if (wrapper()) wrapper()->stopPreview();
}

bool XAgoraProduct::startPublishing(int view, qint64 uid) {
  // Makes no engine call and answers only whether a wrapper is still reachable.
  Q_UNUSED(view)
  Q_UNUSED(uid)
  return wrapper() != nullptr;
}

void XAgoraProduct::enableAudioVolumeIndication(int intervalMs, int smooth) {
  if (wrapper()) wrapper()->enableAudioVolumeIndication(intervalMs, smooth);
}

bool XAgoraProduct::joinChannel(const QString& channel, uint uid, const QString& token) {
  return wrapper() && wrapper()->joinChannel(channel, uid, token);
}

bool XAgoraProduct::joinSubChannel(const QString& channel, uint uid, const QString& token) {
  return wrapper() && wrapper()->joinSubChannel(channel, uid, token);
}

bool XAgoraProduct::leaveChannel() { return wrapper() && wrapper()->leaveChannel(); }
bool XAgoraProduct::leaveSubChannel() { return wrapper() && wrapper()->leaveSubChannel(); }
bool XAgoraProduct::enableVideo(bool enable) { return wrapper() && wrapper()->enableVideo(enable); }
bool XAgoraProduct::enableAudio(bool enable) { return wrapper() && wrapper()->enableAudio(enable); }
bool XAgoraProduct::muteLocalAudioStream(bool mute) { return wrapper() && wrapper()->muteLocalAudioStream(mute); }
bool XAgoraProduct::muteLocalVideoStream(bool mute) { return wrapper() && wrapper()->muteLocalVideoStream(mute); }
bool XAgoraProduct::enableLocalVideo(bool enable) { return wrapper() && wrapper()->enableLocalVideo(enable); }

bool XAgoraProduct::muteAllRemoteAudioStreams(bool mute) {
  return wrapper() && wrapper()->muteAllRemoteAudioStreams(mute);
}

bool XAgoraProduct::muteAllRemoteVideoStreams(bool mute) {
  return wrapper() && wrapper()->muteAllRemoteVideoStreams(mute);
}

bool XAgoraProduct::muteRemoteAudioStream(uint uid, bool mute) {
  return wrapper() && wrapper()->muteRemoteAudioStream(uid, mute);
}

bool XAgoraProduct::muteRemoteVideoStream(uint uid, bool mute) {
  return wrapper() && wrapper()->muteRemoteVideoStream(uid, mute);
}

int XAgoraProduct::enableDualStreamMode(bool enable) {
  // The wrapper's result is converted to int; -99 means no wrapper.
  return wrapper() ? int(wrapper()->enableDualStreamMode(enable)) : kNoWrapper;
}

int XAgoraProduct::setVideoProfile(const int& profile) {
  return wrapper() ? wrapper()->setVideoProfile(profile) : kNoWrapper;
}

bool XAgoraProduct::isVideoEnabled() { return wrapper() && wrapper()->isVideoEnabled(); }

int XAgoraProduct::playRemoteStream(qint64 uid, int view, int renderMode, int reserved) {
  Q_UNUSED(view)
  Q_UNUSED(renderMode)
  Q_UNUSED(reserved)
  if (!wrapper()) return kNoWrapper;
  // The tiles draw the observers' frames themselves: the engine gets no view.
  agora::rtc::VideoCanvas canvas;
  canvas.view = nullptr;
  // Render mode 1 is fixed; the renderMode argument is not used.
  canvas.renderMode = 1;
  // Only the low 32 bits of uid reach the engine. For example, 0x100000005 becomes 5.
  canvas.uid = agora::rtc::uid_t(quint64(uid) & 0xFFFFFFFFu);
  canvas.priv = nullptr;
  return wrapper()->setupRemoteVideo(canvas);
}

int XAgoraProduct::setRemoteVideoStreamType(uint uid, int type) {
  return wrapper() ? int(wrapper()->setRemoteVideoStreamType(uid, type)) : kNoWrapper;
}

// Kept only in this object; nothing here passes it to the engine.
void XAgoraProduct::setInfoString(QString text) { m_infoText = text; }

int XAgoraProduct::createDataStream() { return wrapper() ? wrapper()->createDataStream() : kNoWrapper; }

// JSON messages are dropped; byte frames go through sendStreamMessage.
void XAgoraProduct::sendJsonMessage(const QJsonObject& message) { Q_UNUSED(message) }

void XAgoraProduct::sendStreamMessage(const char* data, int length) {
  // Uses the stream id held in the global data, not a value kept from createDataStream here.
  // Without a wrapper the bytes are dropped.
  if (wrapper()) wrapper()->SendStreamMessage(XGlobalData::instance()->dataStreamId, data, length);
}

// Join and leave notices are ignored by this product.
void XAgoraProduct::userJoined(QString noticeJson) { Q_UNUSED(noticeJson) }
void XAgoraProduct::userOffline(QString noticeJson) { Q_UNUSED(noticeJson) }

void XAgoraProduct::enableWebSdkInteroperability(bool enable) {
  if (wrapper()) wrapper()->enableWebSdkInteroperability(enable);
}

int XAgoraProduct::playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan, int gain,
                              bool publish) {
  // filePath is passed to the wrapper unchanged, as UTF-8.
  return wrapper() ? int(wrapper()->playEffect(soundId, filePath, loopCount, pitch, pan, gain, publish)) : kNoWrapper;
}

int XAgoraProduct::stopEffect(int soundId) { return wrapper() ? int(wrapper()->stopEffect(soundId)) : kNoWrapper; }
int XAgoraProduct::pauseEffect(int soundId) { return wrapper() ? int(wrapper()->pauseEffect(soundId)) : kNoWrapper; }
int XAgoraProduct::resumeEffect(int soundId) { return wrapper() ? int(wrapper()->resumeEffect(soundId)) : kNoWrapper; }
int XAgoraProduct::stopAllEffects() { return wrapper() ? int(wrapper()->stopAllEffects()) : kNoWrapper; }
int XAgoraProduct::pauseAllEffects() { return wrapper() ? int(wrapper()->pauseAllEffects()) : kNoWrapper; }
int XAgoraProduct::resumeAllEffects() { return wrapper() ? int(wrapper()->resumeAllEffects()) : kNoWrapper; }

int XAgoraProduct::configureAudio(int value) {
  // value becomes the audio profile, with a fixed second argument of 2. -98 tells a missing
  // wrapper apart from -99.
  return wrapper() ? wrapper()->setAudioProfile(value, 2) : kNoWrapperAudio;
}
