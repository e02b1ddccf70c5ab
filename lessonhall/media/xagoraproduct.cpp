#include "xagoraproduct.h"

#include "cagoraobject.h"
#include "xglobaldata.h"

XAgoraProduct::XAgoraProduct(QObject* parent) : XAbstractProduct(parent) {}

XAgoraProduct::~XAgoraProduct() { release(); }

void XAgoraProduct::init(QString appId, QString token) {
  Q_UNUSED(token)
  const QByteArray id = appId.toUtf8();
  m_pAgora = CAgoraObject::createInstance(id.constData());
}

void XAgoraProduct::release() {
  if (m_pAgora) m_pAgora->release();
  m_pAgora = nullptr;
}

void XAgoraProduct::configureBeforeJoin(int value) {
  if (m_pAgora && value == 0) m_pAgora->setChannelProfile(1);
}

void XAgoraProduct::configureAfterJoin(int value) {
  if (m_pAgora && value == 1) m_pAgora->setClientRole(1);
}

bool XAgoraProduct::setLogFile(QString path) { return m_pAgora && m_pAgora->setLogFile(path); }

void XAgoraProduct::startPreview(int view) {
  Q_UNUSED(view)
  if (m_pAgora) m_pAgora->startPreview();
}

void XAgoraProduct::stopPreview(int view) {
  Q_UNUSED(view)
  if (m_pAgora) m_pAgora->stopPreview();
}

bool XAgoraProduct::startPublishing(int view, qint64 uid) {
  Q_UNUSED(view)
  Q_UNUSED(uid)
  return m_pAgora != nullptr;
}

void XAgoraProduct::enableAudioVolumeIndication(int intervalMs, int smooth) {
  if (m_pAgora) m_pAgora->enableAudioVolumeIndication(intervalMs, smooth);
}

bool XAgoraProduct::joinChannel(const QString& channel, uint uid, const QString& token) {
  return m_pAgora && m_pAgora->joinChannel(channel, uid, token);
}

bool XAgoraProduct::joinSubChannel(const QString& channel, uint uid, const QString& token) {
  return m_pAgora && m_pAgora->joinSubChannel(channel, uid, token);
}

bool XAgoraProduct::leaveChannel() { return m_pAgora && m_pAgora->leaveChannel(); }
bool XAgoraProduct::leaveSubChannel() { return m_pAgora && m_pAgora->leaveSubChannel(); }
bool XAgoraProduct::enableVideo(bool enable) { return m_pAgora && m_pAgora->enableVideo(enable); }
bool XAgoraProduct::enableAudio(bool enable) { return m_pAgora && m_pAgora->enableAudio(enable); }
bool XAgoraProduct::muteLocalAudioStream(bool mute) { return m_pAgora && m_pAgora->muteLocalAudioStream(mute); }
bool XAgoraProduct::muteLocalVideoStream(bool mute) { return m_pAgora && m_pAgora->muteLocalVideoStream(mute); }
bool XAgoraProduct::enableLocalVideo(bool enable) { return m_pAgora && m_pAgora->enableLocalVideo(enable); }

bool XAgoraProduct::muteAllRemoteAudioStreams(bool mute) {
  return m_pAgora && m_pAgora->muteAllRemoteAudioStreams(mute);
}

bool XAgoraProduct::muteAllRemoteVideoStreams(bool mute) {
  return m_pAgora && m_pAgora->muteAllRemoteVideoStreams(mute);
}

bool XAgoraProduct::muteRemoteAudioStream(uint uid, bool mute) {
  return m_pAgora && m_pAgora->muteRemoteAudioStream(uid, mute);
}

bool XAgoraProduct::muteRemoteVideoStream(uint uid, bool mute) {
  return m_pAgora && m_pAgora->muteRemoteVideoStream(uid, mute);
}

int XAgoraProduct::enableDualStreamMode(bool enable) {
  return m_pAgora ? int(m_pAgora->enableDualStreamMode(enable)) : kNoWrapper;
}

int XAgoraProduct::setVideoProfile(const int& profile) {
  return m_pAgora ? m_pAgora->setVideoProfile(profile) : kNoWrapper;
}

bool XAgoraProduct::isVideoEnabled() { return m_pAgora && m_pAgora->isVideoEnabled(); }

int XAgoraProduct::playRemoteStream(qint64 uid, int view, int renderMode, int reserved) {
  Q_UNUSED(view)
  Q_UNUSED(renderMode)
  Q_UNUSED(reserved)
  if (!m_pAgora) return kNoWrapper;
  // The tiles draw the observers' frames themselves: the engine gets no view.
  agora::rtc::VideoCanvas canvas;
  canvas.view = nullptr;
  canvas.renderMode = 1;
  canvas.uid = agora::rtc::uid_t(quint64(uid) & 0xFFFFFFFFu);
  canvas.priv = nullptr;
  return m_pAgora->setupRemoteVideo(canvas);
}

int XAgoraProduct::setRemoteVideoStreamType(uint uid, int type) {
  return m_pAgora ? int(m_pAgora->setRemoteVideoStreamType(uid, type)) : kNoWrapper;
}

void XAgoraProduct::setInfoString(QString text) { m_infoText = text; }

int XAgoraProduct::createDataStream() { return m_pAgora ? m_pAgora->createDataStream() : kNoWrapper; }

void XAgoraProduct::sendJsonMessage(const QJsonObject& message) { Q_UNUSED(message) }

void XAgoraProduct::sendStreamMessage(const char* data, int length) {
  if (m_pAgora) m_pAgora->SendStreamMessage(XGlobalData::instance()->dataStreamId, data, length);
}

void XAgoraProduct::userJoined(QString noticeJson) { Q_UNUSED(noticeJson) }
void XAgoraProduct::userOffline(QString noticeJson) { Q_UNUSED(noticeJson) }

void XAgoraProduct::enableWebSdkInteroperability(bool enable) {
  if (m_pAgora) m_pAgora->enableWebSdkInteroperability(enable);
}

int XAgoraProduct::playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan, int gain,
                              bool publish) {
  return m_pAgora ? int(m_pAgora->playEffect(soundId, filePath, loopCount, pitch, pan, gain, publish)) : kNoWrapper;
}

int XAgoraProduct::stopEffect(int soundId) { return m_pAgora ? int(m_pAgora->stopEffect(soundId)) : kNoWrapper; }
int XAgoraProduct::pauseEffect(int soundId) { return m_pAgora ? int(m_pAgora->pauseEffect(soundId)) : kNoWrapper; }
int XAgoraProduct::resumeEffect(int soundId) { return m_pAgora ? int(m_pAgora->resumeEffect(soundId)) : kNoWrapper; }
int XAgoraProduct::stopAllEffects() { return m_pAgora ? int(m_pAgora->stopAllEffects()) : kNoWrapper; }
int XAgoraProduct::pauseAllEffects() { return m_pAgora ? int(m_pAgora->pauseAllEffects()) : kNoWrapper; }
int XAgoraProduct::resumeAllEffects() { return m_pAgora ? int(m_pAgora->resumeAllEffects()) : kNoWrapper; }

int XAgoraProduct::configureAudio(int value) {
  return m_pAgora ? m_pAgora->setAudioProfile(value, 2) : kNoWrapperAudio;
}
