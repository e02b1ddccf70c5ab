/*
 * Implements the product interface over the ZEGO live-room SDK. init creates an XZegoObject and
 * starts the session. While m_pZego is null, before init or after release, the SDK-backed calls do
 * nothing and return false, 0 or kNoZegoInt. Rooms are logged into by channel name, and published
 * and played streams are identified by the uid in decimal. Join and leave notices arrive as JSON
 * text and become UserJoined and UserOffline events; an offline event also stops that uid's
 * stream. Effects play on the first media player, and the sound id is kept on the XZegoObject for
 * its end event.
 */
#include "xzegoproduct.h"

#include "geosobserverscheduler.h"
#include "xglobaldata.h"
#include "xzegoobject.h"

#include "zegoliveroom/liveroom.h"
#include "zegoliveroom/mediaplayer.h"
#include "zegoliveroom/mediasideinfo.h"
#include "zegoliveroom/soundlevel.h"
#include "platform/outsidejson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kNoZegoInt = -99;
constexpr int kMainChannel = ZEGO::AV::PUBLISH_CHN_MAIN;
constexpr int kMirrorPreviewAndPublish = 1;
constexpr int kRoleAnchor = 1;
constexpr int kMediaInfoType = 1;
constexpr int kSeiSendType = 1;

// Text that is not a JSON object gives an empty object, which both notice handlers ignore.
QJsonObject noticeObject(const QString& noticeJson) {
  const QJsonDocument document = platform::readOutsideJson(noticeJson.toUtf8());
  return document.isObject() ? document.object() : QJsonObject();
}

// A uid as the notices carry it: a number or its decimal text.
qlonglong uidOfValue(const QJsonValue& value) { return value.toVariant().toLongLong(); }

// Publishes the uid both as a number and as its decimal text.
void publishUser(const char* event, qlonglong uid) { eosPublish(event, {uid, QString::number(uid)}); }

// 10086 gives the stream id "10086".
QByteArray streamIdOf(qint64 uid) { return QByteArray::number(uid); }

}  // namespace

XZegoProduct::XZegoProduct(QObject* parent) : XAbstractProduct(parent) {}

XZegoProduct::~XZegoProduct() { release(); }

void XZegoProduct::init(QString appId, QString token) {
  // A second init releases the running session first, so only one session runs at a time.
  if (m_pZego) release();
  m_pZego = new XZegoObject(this);
  m_pZego->initSdk(appId, token, QString::number(XGlobalData::instance()->getCurUserInfo().uid));
}

void XZegoProduct::release() {
  if (!m_pZego) return;
  // The monitor is stopped and the SDK uninitialised before the callback object is scheduled for
  // deletion.
  ZEGO::SOUNDLEVEL::StopSoundLevelMonitor();
  ZEGO::LIVEROOM::UnInitSDK();  // returns when no callback of the session runs any more
  m_pZego->deleteLater();
  m_pZego = nullptr;
}

bool XZegoProduct::setLogFile(QString path) {
  if (!m_pZego) return false;
  return ZEGO::LIVEROOM::SetLogDir(path.toUtf8().constData(), "");
}

void XZegoProduct::startPreview(int) {
  if (!m_pZego) return;
  // Mirror mode is set before the preview starts on the main channel.
  ZEGO::LIVEROOM::SetVideoMirrorMode(kMirrorPreviewAndPublish, kMainChannel);
  ZEGO::LIVEROOM::StartPreview(kMainChannel);
}

bool XZegoProduct::startPublishing(int, qint64 uid) {
  if (!m_pZego) return false;
  // The caller's first argument is its tile's window handle, no publish flag: the ordinary flag goes.
  return ZEGO::LIVEROOM::StartPublishing("", streamIdOf(uid).constData(), ZEGO::LIVEROOM::ZEGO_JOIN_PUBLISH, "");
}

bool XZegoProduct::joinChannel(const QString& channel, uint, const QString&) {
  if (!m_pZego) return false;
  // Only the channel name is used; uid and token are ignored, and the login is as anchor.
  return ZEGO::LIVEROOM::LoginRoom(channel.toUtf8().constData(), kRoleAnchor, "nihao");
}

bool XZegoProduct::muteLocalAudioStream(bool mute) {
  if (!m_pZego) return false;
  ZEGO::LIVEROOM::MuteAudioPublish(mute, kMainChannel);
  return true;
}

bool XZegoProduct::enableLocalVideo(bool enable) {
  if (!m_pZego) return false;
  ZEGO::LIVEROOM::EnableCamera(enable, kMainChannel);
  return true;
}

int XZegoProduct::setVideoProfile(const int& profile) {
  if (!m_pZego) return kNoZegoInt;
  int width = 0;
  int height = 0;
  if (profile == 20) {
    width = 480;
    height = 360;
  } else if (profile == 10) {
    width = 320;
    height = 180;
  } else {
    // Any other profile comes back unchanged, e.g. 30 returns 30.
    return profile;
  }
  const bool capture = ZEGO::LIVEROOM::SetVideoCaptureResolution(width, height, kMainChannel);
  const bool encode = ZEGO::LIVEROOM::SetVideoEncodeResolution(width, height, kMainChannel);
  return capture && encode ? 1 : 0;
}

int XZegoProduct::playRemoteStream(qint64 uid, int, int, int) {
  if (!m_pZego) return 0;
  return ZEGO::LIVEROOM::StartPlayingStream(streamIdOf(uid).constData(), nullptr, "") ? 1 : 0;
}

int XZegoProduct::createDataStream() {
  if (!m_pZego) return kNoZegoInt;
  // Enables media side info on the main channel, the path that sendJsonMessage and
  // sendStreamMessage use.
  ZEGO::MEDIASIDEINFO::SetMediaSideFlags(true, false, kMediaInfoType, kSeiSendType, kMainChannel);
  return 1;
}

void XZegoProduct::sendJsonMessage(const QJsonObject& message) {
  if (!m_pZego) return;
  // Messages go out as indented JSON bytes.
  const QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Indented);
  ZEGO::MEDIASIDEINFO::SendMediaSideInfo(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(),
                                         false, kMainChannel);
}

void XZegoProduct::sendStreamMessage(const char* data, int length) {
  if (!m_pZego) return;
  ZEGO::MEDIASIDEINFO::SendMediaSideInfo(reinterpret_cast<const unsigned char*>(data), length, false, kMainChannel);
}

void XZegoProduct::userJoined(QString noticeJson) {
  const QJsonObject notice = noticeObject(noticeJson);
  if (notice.isEmpty()) return;
  // A list notice publishes each student, then the teacher when its uid is nonzero.
  if (notice.contains(QStringLiteral("studentUidList"))) {
    for (const QJsonValue& student : notice.value(QStringLiteral("studentUidList")).toArray()) {
      publishUser("UserJoined", uidOfValue(student.toObject().value(QStringLiteral("uid"))));
    }
    if (notice.contains(QStringLiteral("teacherUid"))) {
      const qlonglong teacher =
          uidOfValue(notice.value(QStringLiteral("teacherUid")).toObject().value(QStringLiteral("uid")));
      if (teacher != 0) publishUser("UserJoined", teacher);
    }
    return;
  }
  const qlonglong uid = uidOfValue(notice.value(QStringLiteral("uid")));
  // A single notice publishes its uid only when hashCode is nonzero.
  if (uidOfValue(notice.value(QStringLiteral("hashCode"))) != 0) publishUser("UserJoined", uid);
}

void XZegoProduct::reportOffline(qint64 uid) {
  publishUser("UserOffline", uid);
  // The offline event is published even without a session; only stopping the stream needs one.
  if (m_pZego) ZEGO::LIVEROOM::StopPlayingStream(streamIdOf(uid).constData());
}

void XZegoProduct::userOffline(QString noticeJson) {
  const QJsonObject notice = noticeObject(noticeJson);
  if (notice.isEmpty()) return;
  if (notice.contains(QStringLiteral("studentUidList"))) {
    for (const QJsonValue& student : notice.value(QStringLiteral("studentUidList")).toArray()) {
      reportOffline(uidOfValue(student.toObject().value(QStringLiteral("uid"))));
    }
    // The teacher entry is read as a join notice reads it.
    if (notice.contains(QStringLiteral("teacherUid"))) {
      const qlonglong teacher =
          uidOfValue(notice.value(QStringLiteral("teacherUid")).toObject().value(QStringLiteral("uid")));
      if (teacher != 0) reportOffline(teacher);
    }
    return;
  }
  const qlonglong uid = uidOfValue(notice.value(QStringLiteral("uid")));
  // A single offline notice also needs type 1.
  if (uidOfValue(notice.value(QStringLiteral("hashCode"))) != 0 && notice.value(QStringLiteral("type")).toInt() == 1) {
    reportOffline(uid);
  }
}

int XZegoProduct::playEffect(int soundId, const char* filePath, int, double, double, int, bool) {
  if (!m_pZego) return kNoZegoInt;
  // The id is stored before starting, so the end or error callback publishes it; loop count,
  // pitch, pan, gain and publish are not used.
  m_pZego->setSoundId(soundId);
  ZEGO::MEDIAPLAYER::Start(filePath ? filePath : "", false, ZEGO::MEDIAPLAYER::PlayerIndex_First);
  return 1;
}

int XZegoProduct::stopEffect(int) {
  if (!m_pZego) return kNoZegoInt;
  // Stop, pause and resume act on the first player, whatever soundId is passed.
  ZEGO::MEDIAPLAYER::Stop(ZEGO::MEDIAPLAYER::PlayerIndex_First);
  return 1;
}

int XZegoProduct::pauseEffect(int) {
  if (!m_pZego) return kNoZegoInt;
  ZEGO::MEDIAPLAYER::Pause(ZEGO::MEDIAPLAYER::PlayerIndex_First);
  return 1;
}

int XZegoProduct::resumeEffect(int) {
  if (!m_pZego) return kNoZegoInt;
  ZEGO::MEDIAPLAYER::Resume(ZEGO::MEDIAPLAYER::PlayerIndex_First);
  return 1;
}
