#include "xvideowndmgr.h"

#include "cagoraobject.h"
#include "geosobserverscheduler.h"
#include "jsonreading.h"
#include "logline.h"
#include "lumlivenetmgr.h"
#include "platform/outsidejson.h"
#include "xaudioframeobserver.h"
#include "xexternalrendercallback.h"
#include "xglobaldata.h"
#include "ximagecollection.h"
#include "xmeidafactory.h"
#include "xvideoframeobserver.h"
#include "xvideownd.h"
#include "xzegorecords.h"

#include "agorartc/mediaengine.h"
#include "agorartc/rtcengine.h"
#include "zegoliveroom/externalrender.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWidget>

namespace {

constexpr const char* kManagerModule = "XVideoWndMgr";

struct BusSubscription {
  const char* event;
  const char* slot;
};

// The events the manager hears on the bus, with their slots.
const BusSubscription kSubscriptions[] = {
    {"AudioVolumeLevel", SLOT(onAudioVolumeLevel(const QVariantList&))},
    {"moveIsInSeat", SLOT(onMoveIsInSeat(const QVariantList&))},
    {"UserMuteAudio", SLOT(onUserMuteAudio(const QVariantList&))},
    {"JoinChannelSuccess", SLOT(onJoinChannelSuccess(const QVariantList&))},
    {"ConnectionStateChanged", SLOT(onConnectionStateChanged(const QVariantList&))},
    {"activeWnd", SLOT(onActiveWnd(const QVariantList&))},
    {"onVideoStopped", SLOT(onVideoStopped())},
    {"onRtcStats", SLOT(onRtcStats(const QVariantList&))},
    {"onRemoteVideoStats", SLOT(onRemoteVideoStats(const QVariantList&))},
    {"onNetworkQuality", SLOT(onNetworkQuality(const QVariantList&))},
    {"onLeaveSubChannel", SLOT(onLeaveSubChannel(const QVariantList&))},
    {"onLeaveChannel", SLOT(onLeaveChannel(const QVariantList&))},
    {"onSetStagePos", SLOT(onSetStagePos(const QVariantList&))},
    {"onDownStagePos", SLOT(onDownStagePos(const QVariantList&))},
    {"onSsound", SLOT(onSetSsound(const QVariantList&))},
    {"onHideTeacher", SLOT(onHideTeacher(const QVariantList&))},
    {"onRecordBarrage", SLOT(onRecordBarrage(const QVariantList&))},
};

// A stage entry as the page's bridge publishes it (a JSON object in the variant), or as a map.
QJsonObject stageEntry(const QVariant& entry) {
  if (entry.userType() == QMetaType::QJsonObject) return entry.toJsonObject();
  if (entry.canConvert<QVariantMap>()) return QJsonObject::fromVariantMap(entry.toMap());
  return QJsonObject();
}

QJsonObject addNoticeBody(type_uid uid, int action) {
  return QJsonObject{{"uids", QJsonArray{qint64(uid)}},
                     {"type", 2},
                     {"action", action},
                     {"role", XVideoWndMgr::kStudentRole}};
}

}  // namespace

XMediaDataAnalyze* XMediaDataAnalyze::instance() {
  static XMediaDataAnalyze* analyze = new XMediaDataAnalyze;
  return analyze;
}

XVideoWndMgr::XVideoWndMgr(QWidget* parent) : QObject(parent), m_pTileArea(parent) {
  for (const BusSubscription& s : kSubscriptions) eosSubscribe(s.event, this, s.slot);

  // The observer's thread is never started: the SDK's threads call it, and its signals queue to the GUI
  // thread. It has no parent (an object with one cannot change threads); the manager deletes it.
  m_pVideoFrameObserver = new XVideoFrameObserver;
  m_pVideoFrameObserver->moveToThread(&m_workerThread);
  m_pAudioFrameObserver = new XAudioFrameObserver(this, XGlobalData::instance()->voiceType);
  registerVideoFrameTypes();
  qRegisterMetaType<XVideoWnd*>("XVideoWnd*");
  connect(m_pVideoFrameObserver, &XVideoFrameObserver::sigCurVideoFrame, this, &XVideoWndMgr::drawWaitingCapture);
  connect(m_pVideoFrameObserver, &XVideoFrameObserver::sigRemoteVideoFrame, this, &XVideoWndMgr::drawWaitingRender);
  connect(m_pVideoFrameObserver, SIGNAL(sigRemoteVideoFrameZ(qlonglong, QImage)), this,
          SLOT(onRenderVideoFrameZ(qlonglong, QImage)));
  eosSubscribe("sigRecordAudioFrame", m_pAudioFrameObserver, SLOT(onRecordAudioFrameZ(QVariantList)));

  // The render callback stays on the GUI thread as the manager's child; the SDK's render threads emit its
  // signals, so they queue here all the same.
  m_pExternalRender = new XExternalRenderCallback(this);
  connect(m_pExternalRender, &XExternalRenderCallback::sigCurVideoFrameZ, this, &XVideoWndMgr::drawWaitingCaptureZ);
  connect(m_pExternalRender, &XExternalRenderCallback::sigRemoteVideoFrameZ, this, &XVideoWndMgr::drawWaitingRenderZ);

  if (XGlobalData::instance()->getIsUploadPic() == 1) {
    m_pImageCollection = new xImageCollection(this);
    m_pImageCollection->init();
    m_pImageCollection->scheduleFirstTake();
  }
}

XVideoWndMgr::~XVideoWndMgr() {
  for (const BusSubscription& s : kSubscriptions) eosUnsubscribe(s.event, this, s.slot);
  eosUnsubscribe("sigRecordAudioFrame", m_pAudioFrameObserver, SLOT(onRecordAudioFrameZ(QVariantList)));
  releaseFromSdks();
  if (m_workerThread.isRunning()) {
    m_workerThread.quit();
    m_workerThread.wait();
  }
  delete m_pVideoFrameObserver;
  m_pVideoFrameObserver = nullptr;
  // The audio observer and the render callback go with the manager's children; the tiles are the
  // window's.
}

// The SDKs may call the observers and the render callback until they are taken back; each registration
// returns once no call of the old one runs, so they can be deleted afterwards.
void XVideoWndMgr::releaseFromSdks() {
  if (agora::rtc::IRtcEngine* engine = CAgoraObject::getEngine()) {
    void* inter = nullptr;
    if (engine->queryInterface(agora::rtc::kMediaEngine, &inter) == 0 && inter) {
      auto* mediaEngine = static_cast<agora::media::IMediaEngine*>(inter);
      mediaEngine->registerAudioFrameObserver(nullptr);
      mediaEngine->registerVideoFrameObserver(nullptr);
      mediaEngine->release();
    }
  }
  if (m_bRenderCallbackSet) {
    ZEGO::EXTERNAL_RENDER::SetExternalRenderCallback(nullptr);
    m_bRenderCallbackSet = false;
  }
}

void XVideoWndMgr::setMediaFacade(XMeidaFactory* facade) {
  m_pMedia = facade;
  if (m_pTeacherWnd) m_pTeacherWnd->setMediaFacade(facade);
  for (XVideoWnd* tile : qAsConst(m_students)) tile->setMediaFacade(facade);
}

XMeidaFactory* XVideoWndMgr::media() const { return m_pMedia ? m_pMedia : XMeidaFactory::instance(); }

void XVideoWndMgr::enableZegoExternalRender() {
  ZEGO::EXTERNAL_RENDER::EnableExternalRender(true, ZEGO::EXTERNAL_RENDER::DECODE_RGB_SERIES);
  ZEGO::EXTERNAL_RENDER::SetExternalRenderCallback(m_pExternalRender);
  m_bRenderCallbackSet = true;
}

void XVideoWndMgr::setTeacherMoveArea(const QRect& area) {
  m_teacherMoveArea = area;
  if (m_pTeacherWnd) m_pTeacherWnd->setMoveArea(area);
}

void XVideoWndMgr::raiseTeacherWnd() {
  if (m_pTeacherWnd) m_pTeacherWnd->raise();
}

XVideoWnd* XVideoWndMgr::makeTile(bool teacher) {
  auto* tile = new XVideoWnd(m_pTileArea, teacher);
  if (m_pMedia) tile->setMediaFacade(m_pMedia);
  return tile;
}

QPoint XVideoWndMgr::seatPoint(int pos) const {
  if (pos >= 0 && pos < m_seatRects.size()) return m_seatRects.at(pos).topLeft();
  return QPoint(0, 0);
}

void XVideoWndMgr::placeOnSeat(XVideoWnd* tile, int pos) {
  const QPoint point = seatPoint(pos);
  tile->setSeatPos(point.x(), point.y());
  tile->move(point);
}

// --- Tiles.

void XVideoWndMgr::createTeacherWnd() {
  XGlobalData* data = XGlobalData::instance();
  m_pTeacherWnd = makeTile(true);
  m_pTeacherWnd->setTeacherWnd(true);
  m_pTeacherWnd->setUserName(data->getTeacherInfo().teacherName);
  m_teacherUid = type_uid(data->getTeacherInfo().teacherUid);
  m_pTeacherWnd->setUid(m_teacherUid);
  m_pTeacherWnd->setMoveArea(m_teacherMoveArea);
  m_pTeacherWnd->setAudioMuted(data->getTeacherAudioMute());
  m_pTeacherWnd->setTeacherWndMinSize(158, 119);
  emit sigUpdateTeacherWndPos(m_pTeacherWnd, QPoint(0, 0), QSize(0, 0));
  m_uid = data->getCurUserInfo().uid;
  m_pOwnWnd = nullptr;
}

XVideoWnd* XVideoWndMgr::initVideoWnd(const XUserInfo& info) {
  XGlobalData* data = XGlobalData::instance();
  if (info.uid != type_uid(data->getTeacherInfo().teacherUid) && !data->getMediaSdkInfo().duplexMode) {
    LUM_LOG_INFO(kManagerModule, "initVideoWnd", __LINE__)
        << "return with uid != teacherUid && duplexMode == false ,uid = " << info.uid;
    return nullptr;
  }
  XVideoWnd* tile = m_students.value(info.uid, nullptr);
  if (!tile) {
    if (info.pos < 0 || info.pos >= kSeatCount) {
      LUM_LOG_INFO(kManagerModule, "initVideoWnd", __LINE__) << "uid = " << info.uid << "index= " << info.pos;
      return nullptr;
    }
    tile = makeTile(false);
    LUM_LOG_INFO(kManagerModule, "initVideoWnd", __LINE__) << "new userinfo id: " << info.uid << "name: " << info.userName
                                                    << "bOnline: " << info.onlineStatus;
    tile->setTitleText(info.starName);
    tile->setUserName(info.userName);
    tile->setPosition(info.pos);
    tile->setUserBeanNum(info.beanNum);
    tile->setUid(info.uid);
    if (info.uid == m_uid) {
      m_pOwnWnd = tile;
      tile->setSelf(true);
    }
    tile->show();
    tile->setAudioMuted(info.micStatus == 0);
    placeOnSeat(tile, info.pos);
    m_students.insert(info.uid, tile);
  }
  if (info.onlineStatus == 0) {
    tile->setOnline(false);
    return tile;
  }
  emit userJoinChannel();
  if (info.uid == m_uid) {
    m_pOwnWnd = tile;
    tile->setSelf(true);
    media()->startPreview(tile->viewHandle());
    media()->startPublishing(tile->viewHandle(), qint64(m_uid));
  } else {
    const XConnectMicInfo& mic = data->getConnectMicInfo();
    const int type = (mic.connectMicType == 1 && mic.peer.uid == info.uid) ? 0 : 1;
    media()->setRemoteVideoStreamType(uint(info.uid), type);
    media()->playRemoteStream(qint64(info.uid), tile->viewHandle(), 1, 0);
    tile->repaint();
  }
  refreshShelter(info.uid);
  tile->setVideoMuted(info.cameraStatus == 0);
  tile->setOnline(true);
  return tile;
}

void XVideoWndMgr::setSeatRects(const QList<QRect>& rects) {
  m_seatRects = rects;
  const XConnectMicInfo& mic = XGlobalData::instance()->getConnectMicInfo();
  for (auto it = m_students.constBegin(); it != m_students.constEnd(); ++it) {
    if (m_stageUids.contains(it.key())) continue;
    XVideoWnd* tile = it.value();
    if (!(mic.connectMicType == 1 && mic.peer.uid == it.key())) placeOnSeat(tile, tile->position());
    tile->raise();
  }
}

void XVideoWndMgr::setPosition(const QJsonArray& groups) {
  XGlobalData* data = XGlobalData::instance();
  for (const QJsonValue& groupValue : groups) {
    const QJsonObject group = groupValue.toObject();
    if (livejson::variantInt(group.value("groupId")) != data->getCurGroupId()) continue;
    for (const QJsonValue& studentValue : group.value("groupstudentsList").toArray()) {
      const QJsonObject student = studentValue.toObject();
      XUserInfo info;
      info.beanNum = livejson::variantInt(student.value("studentBean"));
      info.pos = livejson::variantInt(student.value("pos"));
      info.starName = data->getGroupName(info.pos);
      info.userName = livejson::variantText(student.value("studentName"));
      if (info.userName.isEmpty()) info.userName = livejson::variantText(student.value("studentPhone"));
      info.uid = livejson::variantUInt(student.value("studentUid")) & 0xFFFFFFFFu;
      info.onlineStatus = livejson::variantInt(student.value("onlineStatus"));
      info.cameraStatus = livejson::variantInt(student.value("cameraStatus"));
      info.micStatus = livejson::variantInt(student.value("micStatus"));
      info.beanNum = livejson::variantInt(student.value("studentBean"));
      initVideoWnd(info);
    }
  }
  LUM_LOG_INFO(kManagerModule, "setPosition", __LINE__) << "finish";
}

void XVideoWndMgr::userJoin(const QString& json) {
  XGlobalData* data = XGlobalData::instance();
  const QJsonObject notice = platform::readOutsideJson(json.toUtf8()).object();
  const type_uid uid = type_uid(livejson::variantInt64(notice.value("studentUid")));
  if (uid == m_uid) {
    LUM_LOG_INFO(kManagerModule, "userJoin", __LINE__) << "m_uid == uid";
    return;
  }
  const int groupId = livejson::variantInt(notice.value("groupId"));
  if (groupId != data->getCurGroupId()) {
    LUM_LOG_INFO(kManagerModule, "userJoin", __LINE__) << "groupId = " << groupId;
    return;
  }
  if (uid == m_teacherUid && m_pTeacherWnd) {
    LUM_LOG_INFO(kManagerModule, "userJoin", __LINE__) << "uid == m_teacherInfo.nUID || m_teacherInfo.videoWnd != NULL";
    return;
  }
  XUserInfo info;
  info.uid = uid;
  info.beanNum = livejson::variantInt(notice.value("studentBean"));
  info.pos = livejson::variantInt(notice.value("pos"));
  if (info.pos > kSeatCount - 1) {
    LUM_LOG_INFO("xDTClassRoom", "onScsJoinChannel", __LINE__) << "postion = " << info.pos;
    return;
  }
  info.cameraStatus = livejson::variantInt(notice.value("cameraStatus"));
  info.micStatus = livejson::variantInt(notice.value("micStatus"));
  info.onlineStatus = livejson::variantInt(notice.value("onlineStatus"));
  info.starName = data->getGroupName(info.pos);
  info.userName = livejson::variantText(notice.value("studentName"));
  if (info.userName.isEmpty()) info.userName = livejson::variantText(notice.value("studentPhone"));
  data->updateGroupStudent(groupId, info);
  initVideoWnd(info);
  LUM_LOG_INFO(kManagerModule, "userJoin", __LINE__) << " value = " << json;
}

void XVideoWndMgr::userJoin(type_uid uid) {
  XGlobalData* data = XGlobalData::instance();
  if (uid == m_uid) {
    LUM_LOG_INFO(kManagerModule, "userJoin", __LINE__) << "m_uid == uid";
    return;
  }
  if (m_pTeacherWnd && uid == m_teacherUid) {
    media()->playRemoteStream(qint64(uid), m_pTeacherWnd->viewHandle(), 1, 0);
    media()->setRemoteVideoStreamType(uint(uid), 0);
    m_pTeacherWnd->setOnline(true);
    m_pTeacherWnd->repaint();
    LUM_LOG_INFO(kManagerModule, "userJoin", __LINE__) << "uid == m_teacherInfo.nUID || m_teacherInfo.videoWnd != NULL";
    return;
  }
  if (!m_pTeacherWnd && (uid == type_uid(data->getTeacherInfo().teacherUid) || (m_teacherUid && uid == m_teacherUid))) {
    m_pTeacherWnd = makeTile(true);
    m_pTeacherWnd->setUid(uid);
    m_pTeacherWnd->show();
    m_pTeacherWnd->setTeacherWnd(true);
    m_pTeacherWnd->setUserName(data->getTeacherInfo().teacherName);
    m_pTeacherWnd->setAudioMuted(data->getTeacherAudioMute());
    m_pTeacherWnd->setMoveArea(m_teacherMoveArea);
    media()->muteAllRemoteVideoStreams(false);
    m_teacherUid = uid;
    media()->playRemoteStream(qint64(uid), m_pTeacherWnd->viewHandle(), 1, 0);
    media()->setRemoteVideoStreamType(uint(uid), 0);
    m_pTeacherWnd->repaint();
    emit sigUpdateTeacherWndPos(m_pTeacherWnd, QPoint(0, 0), QSize(0, 0));
    return;
  }
  LUM_LOG_INFO(kManagerModule, "userJoin", __LINE__) << " uid=: " << uid;
}

void XVideoWndMgr::recWndPosMsg(const QString& msg) {
  LUM_LOG_INFO(kManagerModule, "recWndPosMsg", __LINE__) << "recWndPosMsg fromUID: "
                                                  << "MSG: " << msg;
  QJsonParseError error{};
  const QJsonDocument document = platform::readOutsideJson(msg.toLocal8Bit(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return;
  const QJsonObject object = document.object();
  if (livejson::variantInt(object.value("moveType")) == 1) UPDATEPOS(object);
}

void XVideoWndMgr::UPDATEPOS(const QJsonObject& rect) {
  const type_uid uid = livejson::variantUInt(rect.value("uid")) & 0xFFFFFFFFu;
  const float x = float(rect.value("x").toVariant().toDouble());
  const float y = float(rect.value("y").toVariant().toDouble());
  const int width = livejson::variantInt(rect.value("width"));
  const int height = livejson::variantInt(rect.value("height"));
  if (!m_pTileArea || m_pTileArea->width() == 0 || m_pTileArea->height() == 0) return;
  LUM_LOG_INFO("xDTClassRoom", "UPDATEPOS", __LINE__) << "UPDATEPOS"
                                                      << "x: " << x << "y: " << y;
  const QPoint point(qRound(x), qRound(y));
  const type_uid teacherUid = m_teacherUid ? m_teacherUid : type_uid(XGlobalData::instance()->getTeacherInfo().teacherUid);
  if (uid == teacherUid) {
    if (!m_pTeacherWnd) return;
    m_bTeacherDefaultPos = false;
    emit sigUpdateTeacherWndPos(m_pTeacherWnd, point, QSize(width, height));
    return;
  }
  XVideoWnd* tile = m_students.value(uid, nullptr);
  if (XGlobalData::instance()->getConnectMicInfo().connectMicType == 1 && tile) {
    emit sigUpdateTeacherWndPos(tile, point, QSize(width, height));
  }
}

void XVideoWndMgr::setTeacherAudioMuted(bool bMuted) {
  if (m_pTeacherWnd) m_pTeacherWnd->setAudioMuted(bMuted);
}

void XVideoWndMgr::setTeacherVideoMuted(bool bMuted) {
  if (m_pTeacherWnd) m_pTeacherWnd->setVideoMuted(bMuted);
}

void XVideoWndMgr::setUserVideoMuted(type_uid uid, bool bMuted) {
  if (uid == m_teacherUid && m_pTeacherWnd) m_pTeacherWnd->setVideoMuted(bMuted);
  if (XVideoWnd* tile = m_students.value(uid, nullptr)) tile->setVideoMuted(bMuted);
}

void XVideoWndMgr::muteAudio(type_uid uid, bool bMuted) {
  LUM_LOG_INFO(kManagerModule, "muteAudio", __LINE__) << "uid= " << uid << "bMuted= " << bMuted;
  if (uid == m_teacherUid && m_pTeacherWnd) m_pTeacherWnd->setAudioMuted(bMuted);
  if (XVideoWnd* tile = m_students.value(uid, nullptr)) tile->setAudioMuted(bMuted);
}

void XVideoWndMgr::muteAudioAndSync(type_uid uid, bool bMuted) {
  if (uid == m_teacherUid && m_pTeacherWnd) m_pTeacherWnd->setAudioMuted(bMuted);
  if (XVideoWnd* tile = m_students.value(uid, nullptr)) tile->updateAudioMuted(bMuted);
}

void XVideoWndMgr::muteAllAudio(bool bMuted) {
  for (XVideoWnd* tile : qAsConst(m_students)) tile->setAudioMuted(bMuted);
}

void XVideoWndMgr::refreshShelter(type_uid uid) {
  if (XVideoWnd* tile = m_students.value(uid, nullptr))
    tile->onbShowShelter(XGlobalData::instance()->getUserShelter(uid));
}

// --- Pictures. Every path lets go of the record's planes; a uid without a tile costs no conversion.

void XVideoWndMgr::drawWaitingCapture() {
  XVideoFrame frame;
  if (m_pVideoFrameObserver->takeCurVideoFrame(frame)) onCaptureVideoFrame(frame);
}

void XVideoWndMgr::drawWaitingRender(uint uid) {
  XVideoFrame frame;
  if (m_pVideoFrameObserver->takeRemoteVideoFrame(uid, frame)) onRenderVideoFrame(uid, frame);
}

void XVideoWndMgr::drawWaitingCaptureZ() {
  QImage image;
  if (m_pExternalRender->takeCurVideoFrameZ(image)) onCaptureVideoFrameZ(0, image);
}

void XVideoWndMgr::drawWaitingRenderZ(qlonglong uid) {
  QImage image;
  if (m_pExternalRender->takeRemoteVideoFrameZ(uid, image)) onRenderVideoFrameZ(uid, image);
}

// A picture that waited while its tile went or its user left would otherwise be drawn by the call queued
// for it, on whatever tile the uid has by then.
void XVideoWndMgr::forgetWaitingPictures(type_uid uid) {
  if (uid <= type_uid(0xFFFFFFFFu)) m_pVideoFrameObserver->forgetRemoteVideoFrame(uint(uid));
  m_pExternalRender->forgetRemoteVideoFrameZ(qlonglong(uid));
  if (uid == m_uid) {
    m_pVideoFrameObserver->forgetCurVideoFrame();
    m_pExternalRender->forgetCurVideoFrameZ();
  }
}

void XVideoWndMgr::onCaptureVideoFrame(XVideoFrame& frame) {
  if (m_uid == m_teacherUid && m_pTeacherWnd) {
    m_pTeacherWnd->setYUV(frame);
    m_pTeacherWnd->repaint();
  } else if (XVideoWnd* tile = m_students.value(m_uid, nullptr)) {
    tile->setYUV(frame);
    tile->repaint();
    if (m_pImageCollection && m_pImageCollection->isCollecting()) m_pImageCollection->collectVideoFrame(frame);
  }
  frame.releasePlanes();
}

void XVideoWndMgr::onRenderVideoFrame(uint uid, XVideoFrame& frame) {
  LUM_LOG_DEBUG(kManagerModule, "onRenderVideoFrame", __LINE__)
      << "uid: " << uid << "videoFrame Width: " << frame.width << "videoFrame height: " << frame.height;
  XVideoWnd* tile = nullptr;
  if (m_pTeacherWnd && type_uid(uid) == m_teacherUid)
    tile = m_pTeacherWnd;
  else
    tile = m_students.value(type_uid(uid), nullptr);
  if (tile) {
    tile->setYUV(frame);
    tile->repaint();
  }
  frame.releasePlanes();
}

void XVideoWndMgr::onCaptureVideoFrameZ(qlonglong, const QImage& image) {
  XVideoWnd* tile = (m_uid == m_teacherUid) ? m_pTeacherWnd : m_students.value(m_uid, nullptr);
  if (tile) {
    tile->setImage(image);
    tile->repaint();
  }
  if (m_pImageCollection && m_pImageCollection->isCollecting()) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (image.save(&buffer, "JPG", 100)) m_pImageCollection->uploadImage(QString::fromLatin1(jpeg.toBase64()));
  }
}

void XVideoWndMgr::onRenderVideoFrameZ(qlonglong uid, const QImage& image) {
  XVideoWnd* tile = (m_pTeacherWnd && type_uid(uid) == m_teacherUid) ? m_pTeacherWnd : m_students.value(type_uid(uid), nullptr);
  if (!tile) return;
  tile->setImage(image);
  tile->repaint();
}

// --- Stage.

void XVideoWndMgr::onSetStagePos(const QVariantList& params) {
  for (const QVariant& value : params) {
    const QJsonObject entry = stageEntry(value);
    const type_uid uid = type_uid(livejson::variantInt64(entry.value("userId")));
    const float width = float(entry.value("width").toVariant().toDouble() / 10000.0);
    const float height = float(entry.value("height").toVariant().toDouble() / 10000.0);
    const QJsonArray position = entry.value("position").toArray();
    const float x = float(livejson::variantInt(position.at(0)) / 10000.0);
    const float y = float(livejson::variantInt(position.at(1)) / 10000.0);
    if (uid == m_uid) LUMLiveNetMgr::instance()->addNotice(addNoticeBody(m_uid, 7));
    if (XVideoWnd* tile = m_students.value(uid, nullptr)) {
      if (!m_stageUids.contains(uid)) m_stageUids.append(uid);
      tile->raise();
      emit sigStagePos(tile, x, y, width, height);
      LUM_LOG_INFO(kManagerModule, "onSetStagePos", __LINE__) << "emit sigStagePos,uid = " << uid;
    }
  }
  for (auto it = m_students.constBegin(); it != m_students.constEnd(); ++it) {
    if (!m_stageUids.contains(it.key())) muteAudio(it.key(), true);
  }
}

void XVideoWndMgr::onDownStagePos(const QVariantList& params) {
  for (const QVariant& value : params) {
    const type_uid uid = type_uid(value.toLongLong());
    if (uid == m_uid) LUMLiveNetMgr::instance()->addNotice(addNoticeBody(m_uid, 8));
    if (XVideoWnd* tile = m_students.value(uid, nullptr)) {
      tile->setParent(m_pTileArea);
      LUM_LOG_INFO(kManagerModule, "onDownStagePos", __LINE__) << "startCloseDoorMovie: " << uid;
      tile->playCloseDoorMovie();
      connect(tile, &XVideoWnd::sigMovieEnd, this, &XVideoWndMgr::movieEndSlot, Qt::UniqueConnection);
    }
  }
  m_stageUids.clear();
}

void XVideoWndMgr::movieEndSlot(bool bOpenDoor) {
  auto* tile = qobject_cast<XVideoWnd*>(sender());
  if (!tile) return;
  LUM_LOG_INFO(kManagerModule, "movieEndSlot", __LINE__) << "sigMovieEnd: " << bOpenDoor;
  if (!bOpenDoor) {
    tile->setParent(m_pTileArea);
    tile->restoreWndSize(true);
    tile->show();
    tile->raise();
    tile->repaint();
    emit sigDownStage(tile);
  }
  disconnect(tile, &XVideoWnd::sigMovieEnd, this, &XVideoWndMgr::movieEndSlot);
  eosPublish("stageOffOK", {});
}

// --- Per-user updates.

void XVideoWndMgr::onAudioVolumeLevel(const QVariantList& params) {
  const XZegoSoundLevelsPtr levels = params.value(0).value<XZegoSoundLevelsPtr>();
  if (!levels) return;
  for (const XZegoSoundLevel& level : *levels) setUserVolume(type_uid(level.streamId.toLongLong()), int(level.level));
}

void XVideoWndMgr::setUserVolume(type_uid uid, int nVolume) {
  if (uid == 0) uid = m_uid;
  if (uid == m_teacherUid && m_pTeacherWnd) {
    m_pTeacherWnd->setVolume(nVolume);
    return;
  }
  if (XVideoWnd* tile = m_students.value(uid, nullptr)) tile->setVolume(nVolume);
}

void XVideoWndMgr::onUserMuteAudio(const QVariantList& params) {
  if (params.size() < 2) return;
  muteAudio(type_uid(params.at(0).toUInt()), params.at(1).toBool());
}

void XVideoWndMgr::onActiveWnd(const QVariantList&) {}

void XVideoWndMgr::onVideoStopped() {}

void XVideoWndMgr::onSetSsound(const QVariantList& params) { m_pAudioFrameObserver->onSsoundRequest(params); }

void XVideoWndMgr::onRecordBarrage(const QVariantList& params) {
  m_pAudioFrameObserver->onRecordBarrageRequest(params);
}

void XVideoWndMgr::onHideTeacher(const QVariantList& params) {
  if (m_pTeacherWnd && !params.isEmpty()) m_pTeacherWnd->setVisible(params.at(0).toBool());
}

void XVideoWndMgr::stopAllStream(bool) {
  if (m_pOwnWnd) {
    m_pOwnWnd->muteCamera(true);
    m_pOwnWnd->muteAudio(true);
    media()->stopPreview(m_pOwnWnd->viewHandle());
  }
  muteAllAudio(true);
  for (XVideoWnd* tile : qAsConst(m_students)) tile->setVideoMuted(true);
}

void XVideoWndMgr::stopAllStream() { stopAllStream(true); }

void XVideoWndMgr::thumBupPlayer(type_uid fromUid, type_uid thumUid, int index) {
  XVideoWnd* tile = m_students.value(thumUid, nullptr);
  LUM_LOG_INFO(kManagerModule, "thumBupPlayer", __LINE__) << "fromUid: " << fromUid << "thumUid: " << thumUid;
  if (tile) tile->thumBupMovie(index);
}

void XVideoWndMgr::playBarrageGif(type_uid uid, int answerType, int add) {
  if (XVideoWnd* tile = m_students.value(uid, nullptr)) tile->beanBulletMovie(answerType, add);
}

void XVideoWndMgr::addOneBeanCount(type_uid uid, int count, int total) {
  if (XVideoWnd* tile = m_students.value(uid, nullptr)) {
    LUM_LOG_INFO(kManagerModule, "addOneBeanCount", __LINE__) << "is in allstuvideownd";
    tile->onPlayerBeanCount(count, total);
  }
}

void XVideoWndMgr::addBeanByAllWnds(int addCount) {
  for (XVideoWnd* tile : qAsConst(m_students)) {
    if (!tile->isOnline()) continue;
    if (addCount == 1)
      tile->onPlayerBeanCount(1, -1);
    else
      tile->onPlayerAllBeanCount(addCount, -1);
  }
}

void XVideoWndMgr::addAllBeanCount(type_uid uid, int addCount, int total) {
  if (XVideoWnd* tile = m_students.value(uid, nullptr)) tile->onPlayerAllBeanCount(addCount, total);
}

void XVideoWndMgr::updateBeanCount(type_uid uid, int beanCount) {
  if (XVideoWnd* tile = m_students.value(uid, nullptr)) tile->setUserBeanNum(beanCount);
}

void XVideoWndMgr::setBeanCount(type_uid uid, int count) { updateBeanCount(uid, count); }
