#include "xmeidafactory.h"

#include "logline.h"
#include "streammessageencoder.h"
#include "xabstractproduct.h"
#include "xglobaldata.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

namespace {

constexpr int kNoProductInt = -99;
constexpr int kNoAudioConfiguration = -97;
constexpr int kAckIntervalMs = 2000;
constexpr int kHeartbeatIntervalMs = 5000;
// Resending gives up when this many messages are outstanding.
constexpr int kMaxOutstanding = 15;

XMeidaFactory* g_instance = nullptr;
QMutex g_instanceMutex;

void deleteInstance() {
  QMutexLocker lock(&g_instanceMutex);
  delete g_instance;
  g_instance = nullptr;
}

}  // namespace

XMeidaFactory* XMeidaFactory::instance() {
  QMutexLocker lock(&g_instanceMutex);
  if (!g_instance) {
    g_instance = new XMeidaFactory;
    qAddPostRoutine(deleteInstance);
  }
  return g_instance;
}

XMeidaFactory::XMeidaFactory() : m_pAckTimer(new QTimer(this)) {
  m_pAckTimer->setInterval(kAckIntervalMs);
  connect(m_pAckTimer, &QTimer::timeout, this, &XMeidaFactory::onToSendACKMessage);
}

XMeidaFactory::~XMeidaFactory() = default;

XAbstractProduct* XMeidaFactory::makeProduct(int sdkType) { return makeMediaProduct(sdkType, this); }

void XMeidaFactory::create(int sdkType, QString appId, QString token) {
  m_sdkType = sdkType;
  if (sdkType != 1 && sdkType != 2) {
    LUM_LOG_WARNING("XMeidaFactory", "create", __LINE__) << "unknown sdk type:" << sdkType << ", no media product";
    return;
  }
  m_pProduct = makeProduct(sdkType);
  if (!m_pProduct) {
    LUM_LOG_WARNING("XMeidaFactory", "create", __LINE__) << "no media product for sdk type:" << sdkType;
    return;
  }
  m_pProduct->init(appId, token);
}

// Forwarding: the product's answer unchanged, or the fixed value when there is no product.
#define LUM_FORWARD(fallback, call) \
  do {                              \
    if (!m_pProduct) return fallback; \
    return m_pProduct->call;        \
  } while (false)
#define LUM_FORWARD_VOID(call) \
  do {                         \
    if (m_pProduct) m_pProduct->call; \
  } while (false)

void XMeidaFactory::configureBeforeJoin(int value) { LUM_FORWARD_VOID(configureBeforeJoin(value)); }
void XMeidaFactory::configureAfterJoin(int value) { LUM_FORWARD_VOID(configureAfterJoin(value)); }
bool XMeidaFactory::setLogFile(QString path) { LUM_FORWARD(false, setLogFile(path)); }
void XMeidaFactory::startPreview(int view) { LUM_FORWARD_VOID(startPreview(view)); }
void XMeidaFactory::stopPreview(int view) { LUM_FORWARD_VOID(stopPreview(view)); }
bool XMeidaFactory::startPublishing(int view, qint64 uid) { LUM_FORWARD(false, startPublishing(view, uid)); }
void XMeidaFactory::enableAudioVolumeIndication(int intervalMs, int smooth) {
  LUM_FORWARD_VOID(enableAudioVolumeIndication(intervalMs, smooth));
}
bool XMeidaFactory::joinChannel(const QString& channel, uint uid, const QString& token) {
  LUM_FORWARD(false, joinChannel(channel, uid, token));
}
bool XMeidaFactory::joinSubChannel(const QString& channel, uint uid, const QString& token) {
  LUM_FORWARD(false, joinSubChannel(channel, uid, token));
}
bool XMeidaFactory::leaveChannel() { LUM_FORWARD(false, leaveChannel()); }
bool XMeidaFactory::leaveSubChannel() { LUM_FORWARD(false, leaveSubChannel()); }
bool XMeidaFactory::enableVideo(bool enable) { LUM_FORWARD(false, enableVideo(enable)); }
bool XMeidaFactory::enableAudio(bool enable) { LUM_FORWARD(false, enableAudio(enable)); }
bool XMeidaFactory::muteLocalAudioStream(bool mute) { LUM_FORWARD(false, muteLocalAudioStream(mute)); }
bool XMeidaFactory::muteLocalVideoStream(bool mute) { LUM_FORWARD(false, muteLocalVideoStream(mute)); }
bool XMeidaFactory::enableLocalVideo(bool enable) { LUM_FORWARD(false, enableLocalVideo(enable)); }
bool XMeidaFactory::muteAllRemoteAudioStreams(bool mute) { LUM_FORWARD(false, muteAllRemoteAudioStreams(mute)); }
bool XMeidaFactory::muteAllRemoteVideoStreams(bool mute) { LUM_FORWARD(false, muteAllRemoteVideoStreams(mute)); }
bool XMeidaFactory::muteRemoteAudioStream(uint uid, bool mute) { LUM_FORWARD(false, muteRemoteAudioStream(uid, mute)); }
bool XMeidaFactory::muteRemoteVideoStream(uint uid, bool mute) { LUM_FORWARD(false, muteRemoteVideoStream(uid, mute)); }
int XMeidaFactory::enableDualStreamMode(bool enable) { LUM_FORWARD(kNoProductInt, enableDualStreamMode(enable)); }
int XMeidaFactory::setVideoProfile(const int& profile) { LUM_FORWARD(kNoProductInt, setVideoProfile(profile)); }
bool XMeidaFactory::isVideoEnabled() { LUM_FORWARD(false, isVideoEnabled()); }
int XMeidaFactory::playRemoteStream(qint64 uid, int view, int renderMode, int reserved) {
  LUM_FORWARD(kNoProductInt, playRemoteStream(uid, view, renderMode, reserved));
}
int XMeidaFactory::setRemoteVideoStreamType(uint uid, int type) {
  LUM_FORWARD(kNoProductInt, setRemoteVideoStreamType(uid, type));
}
int XMeidaFactory::createDataStream() { LUM_FORWARD(kNoProductInt, createDataStream()); }

void XMeidaFactory::enableWebSdkInteroperability(bool enable) {
  if (m_sdkType == 1) LUM_FORWARD_VOID(enableWebSdkInteroperability(enable));
}
int XMeidaFactory::configureAudio(int value) {
  if (m_sdkType != 1) return kNoAudioConfiguration;
  LUM_FORWARD(kNoAudioConfiguration, configureAudio(value));
}
void XMeidaFactory::userJoined(QString noticeJson) {
  if (m_sdkType == 2) LUM_FORWARD_VOID(userJoined(noticeJson));
}
void XMeidaFactory::userLeft(QString noticeJson) {
  if (m_sdkType == 2) LUM_FORWARD_VOID(userOffline(noticeJson));
}

int XMeidaFactory::playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan, int gain,
                              bool publish) {
  LUM_FORWARD(kNoProductInt, playEffect(soundId, filePath, loopCount, pitch, pan, gain, publish));
}
int XMeidaFactory::stopEffect(int soundId) { LUM_FORWARD(kNoProductInt, stopEffect(soundId)); }
int XMeidaFactory::pauseEffect(int soundId) { LUM_FORWARD(kNoProductInt, pauseEffect(soundId)); }
int XMeidaFactory::resumeEffect(int soundId) { LUM_FORWARD(kNoProductInt, resumeEffect(soundId)); }
int XMeidaFactory::stopAllEffects() { LUM_FORWARD(kNoProductInt, stopAllEffects()); }
int XMeidaFactory::pauseAllEffects() { LUM_FORWARD(kNoProductInt, pauseAllEffects()); }
int XMeidaFactory::resumeAllEffects() { LUM_FORWARD(kNoProductInt, resumeAllEffects()); }

#undef LUM_FORWARD
#undef LUM_FORWARD_VOID

// --- In-band messages.

void XMeidaFactory::sendMessage(int messageType, qint64 sUid, qint64 dUid, QString msg, int ackType) {
  LUM_LOG_INFO("XIMManager", "sendMessage", __LINE__) << "curMsgID: " << m_nextMsgId << msg;
  if (!XGlobalData::instance()->isTeacher()) return;

  QJsonObject message{{QStringLiteral("messageType"), messageType},
                      {QStringLiteral("sUid"), QString::number(sUid)},
                      {QStringLiteral("dUid"), QString::number(dUid)},
                      {QStringLiteral("ackType"), ackType},
                      {QStringLiteral("msg"), msg}};
  if (ackType == 1) {
    message.insert(QStringLiteral("messageId"), m_nextMsgId);
    m_msgHistory.append(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Indented)));
    XGlobalData::instance()->setCurMsgId(m_nextMsgId);
    ++m_nextMsgId;
  } else {
    message.insert(QStringLiteral("messageId"), -1);
  }
  send(message);
}

void XMeidaFactory::send(const QJsonObject& message) {
  if (m_sdkType == 1) {
    encodeAndSend(message);
  } else if (m_sdkType == 2 && m_pProduct) {
    m_pProduct->sendJsonMessage(message);
  }
}

void XMeidaFactory::encodeAndSend(const QJsonObject& message) {
  const QByteArray frame = encodeStreamMessage(message);
  if (m_pProduct) m_pProduct->sendStreamMessage(frame.constData(), frame.size());
}

void XMeidaFactory::ackMessageReceived(int missingId) {
  if (m_pendingAckId < 0) {
    m_pendingAckId = missingId;
    if (!m_pAckTimer->isActive()) m_pAckTimer->start();
  } else if (missingId < m_pendingAckId) {
    m_pendingAckId = missingId;
  } else {
    LUM_LOG_INFO("XIMManager", "ackMessageReceived", __LINE__) << "ackMsgId repetition!";
  }
}

void XMeidaFactory::onToSendACKMessage() {
  if (m_nextMsgId - m_pendingAckId >= kMaxOutstanding) {
    m_pendingAckId = -1;
    LUM_LOG_INFO("XIMManager", "onToSendACKMessage", __LINE__) << "error : ack message num >= 15!";
    return;
  }
  if (m_pendingAckId < 0) return;
  m_pAckTimer->stop();
  resendFrom(m_pendingAckId);
  m_pendingAckId = -1;
}

void XMeidaFactory::resendFrom(int id) {
  for (int i = id + 1; i < m_msgHistory.size(); ++i) {
    send(QJsonDocument::fromJson(m_msgHistory.at(i).toUtf8()).object());
  }
}

void XMeidaFactory::resetMessageHistory(int lastId) {
  m_msgHistory.clear();
  for (int i = 0; i <= lastId; ++i) {
    const QJsonObject placeholder{{QStringLiteral("messageId"), i},   {QStringLiteral("messageType"), 0},
                                  {QStringLiteral("sUid"), 0},        {QStringLiteral("dUid"), 0},
                                  {QStringLiteral("ackType"), 1},     {QStringLiteral("msg"), QString()}};
    m_msgHistory.append(QString::fromUtf8(QJsonDocument(placeholder).toJson(QJsonDocument::Indented)));
  }
  m_nextMsgId = lastId + 1;
}

void XMeidaFactory::clearMessageHistory() { m_msgHistory.clear(); }

void XMeidaFactory::startHeartbeat() {
  if (!m_pHeartbeatTimer) {
    m_pHeartbeatTimer = new QTimer(this);
    m_pHeartbeatTimer->setInterval(kHeartbeatIntervalMs);
    connect(m_pHeartbeatTimer, &QTimer::timeout, this, &XMeidaFactory::sendHeartbeat);
  }
  m_pHeartbeatTimer->start();
}

void XMeidaFactory::sendHeartbeat() {
  sendMessage(kHeartbeatMessageType, 0, 0, QStringLiteral("heartbeat msg!"), 1);
}
