// The RTC channel side of the tile manager: the student's normal channels, the connect-mic in which the
// teacher takes one student onto the live channel and back, a failed connection, and the stream type
// chosen by network quality.
#include "xvideowndmgr.h"

#include "geosobserverscheduler.h"
#include "logline.h"
#include "lumlivenetmgr.h"
#include "xglobaldata.h"
#include "xmeidafactory.h"
#include "xvideownd.h"

#include <QStringList>
#include <QWidget>

namespace {

// Moves the student between RTC channels for normal class and for connect-mic. initJoinLive joins
// the normal channel. Each successful join comes back to onJoinChannelSuccess, which compares the
// joined channel with the live id and with smallStreamId to finish an opening or a closing of
// connect-mic. openConnectMic and closeConnectMic only leave the channels; onLeaveChannel then
// rejoins according to connectMicType in the global connect-mic info. m_bConnectMicPending ties
// the leave in openConnectMic to the single report in openConnectMicSuccess. A failed connection
// or the teacher going offline undoes connect-mic, and network-quality reports choose the remote
// stream type.
constexpr const char* kChannelsModule = "XVideoWndMgr";
// The connection state that onConnectionStateChanged acts on; every other state is only logged.
constexpr int kConnectionFailed = 5;

}  // namespace

// Joins the normal channel under the own uid; called at start, from onLeaveChannel when
// connectMicType is 2, and after a failed connect-mic connection.
void XVideoWndMgr::initJoinLive() {
  XGlobalData* data = XGlobalData::instance();
  const XLiveInfo live = data->getLiveInfo();
  const XMediaSdkInfo sdk = data->getMediaSdkInfo();
  const QString liveChannel = QString::number(live.liveId);
  const QString groupChannel = QString::number(live.smallStreamId);
  const type_uid ownUid = data->getCurUserInfo().uid;
  // Dual-stream mode and the normal profile are set before joining so the join already uses them.
  media()->enableDualStreamMode(true);
  media()->setVideoProfile(kNormalVideoProfile);
  // Duplex joins the group channel named by smallStreamId with subChannelKey; otherwise the live
  // channel named by liveId with an empty key, e.g. liveId 8801 gives channel "8801".
  if (sdk.duplexMode) {
    media()->joinChannel(groupChannel, uint(ownUid), sdk.subChannelKey);
    if (sdk.sdkType == 2) {
      LUMLiveNetMgr* net = LUMLiveNetMgr::instance();
      net->streamService(kStudentRole, 2, 1, live.curGroupId, live.liveId, qint64(ownUid));
      net->streamService(kStudentRole, 1, 1, live.curGroupId, live.liveId, qint64(ownUid));
    }
  } else {
    media()->joinChannel(liveChannel, uint(ownUid), QString());
  }
  LUM_LOG_INFO(kChannelsModule, "initJoinLive", __LINE__) << "duplexMode: " << sdk.duplexMode << " sdkType: " << sdk.sdkType;
}

void XVideoWndMgr::onJoinChannelSuccess(const QVariantList& params) {
  XGlobalData* data = XGlobalData::instance();
  const XLiveInfo live = data->getLiveInfo();
  // Only the first successful join attends the room and emits joinSuccessSingle; later joins made
  // by connect-mic switches skip this because m_bFirstJoin stays false.
  if (m_bFirstJoin) {
    LUMLiveNetMgr::instance()->attendRoom(live.liveId, kStudentRole, live.curGroupId);
    m_bFirstJoin = false;
    emit joinSuccessSingle();
  }
  const QString channel = params.value(0).toString();
  LUM_LOG_INFO(kChannelsModule, "onJoinChannelSuccess", __LINE__) << "joinChannelSuccess"
                                                          << "channel id: " << channel;
  // m_uid is later compared with the connect-mic peer in onUserOffline.
  m_uid = data->getCurUserInfo().uid;
  media()->configureAfterJoin(1);
  // Joining the live channel finishes an opening, joining the channel numbered smallStreamId
  // finishes a closing; a channel name that is not a decimal number leaves isNumber false and
  // never counts as the group channel.
  if (channel == data->getLiveIdString()) openConnectMicSuccess();
  bool isNumber = false;
  const int channelNumber = channel.toInt(&isNumber, 10);
  if (isNumber && channelNumber == live.smallStreamId) closeConnectMicSuccess();
}

void XVideoWndMgr::openConnectMic() {
  const XConnectMicInfo& mic = XGlobalData::instance()->getConnectMicInfo();
  LUM_LOG_INFO(kChannelsModule, "openConnectMic", __LINE__) << "info->msgType = " << mic.connectMicType;
  // Acts only for type 1: both channels are left, and onLeaveChannel performs the rejoin; the
  // pending mark lets openConnectMicSuccess report back once.
  if (mic.connectMicType != 1) return;
  media()->leaveChannel();
  media()->leaveSubChannel();
  m_bConnectMicPending = true;
}

void XVideoWndMgr::closeConnectMic() {
  const XConnectMicInfo& mic = XGlobalData::instance()->getConnectMicInfo();
  LUM_LOG_INFO(kChannelsModule, "closeConnectMic", __LINE__) << "info->msgType = " << mic.connectMicType;
  // Acts only for type 2; after the leave, onLeaveChannel returns to the normal channels through
  // initJoinLive.
  if (mic.connectMicType != 2) return;
  media()->leaveSubChannel();
  media()->leaveChannel();
}

void XVideoWndMgr::onLeaveSubChannel(const QVariantList&) {}

void XVideoWndMgr::onLeaveChannel(const QVariantList&) {
  XGlobalData* data = XGlobalData::instance();
  const XConnectMicInfo mic = data->getConnectMicInfo();
  // Type 1 joins the live channel and the connect-mic sub channel under the peer's uid with the
  // connect-mic keys and profile; any type other than 1 or 2 rejoins nothing.
  if (mic.connectMicType == 1) {
    media()->setVideoProfile(kConnectMicVideoProfile);
    media()->joinChannel(data->getLiveIdString(), uint(mic.peer.uid), mic.channelKey);
    media()->joinSubChannel(mic.channelName, uint(mic.peer.uid), mic.subChannelKey);
  } else if (mic.connectMicType == 2) {
    initJoinLive();
  }
}

void XVideoWndMgr::openConnectMicSuccess() {
  const XConnectMicInfo& mic = XGlobalData::instance()->getConnectMicInfo();
  // Reports success once per opening: the type must be 1, a switch must be pending from
  // openConnectMic and the peer must have a tile; clearing the mark stops a second report on a
  // later join of the live channel.
  if (mic.connectMicType == 1 && m_bConnectMicPending && m_students.contains(mic.peer.uid)) {
    m_bConnectMicPending = false;
    LUMLiveNetMgr::instance()->connectMicBack(XGlobalData::instance()->getLiveInfo().liveId, 1, 1);
  }
  LUM_LOG_INFO(kChannelsModule, "openConnectMicSuccess", __LINE__) << "openConnectMicSuccess";
}

void XVideoWndMgr::closeConnectMicSuccess() {
  XGlobalData* data = XGlobalData::instance();
  const XConnectMicInfo mic = data->getConnectMicInfo();
  // On a closing with a tile for the peer, restores its camera and mic state, puts it back on its
  // seat and resets the connect-mic info.
  if (mic.connectMicType == 2) {
    if (XVideoWnd* tile = m_students.value(mic.peer.uid, nullptr)) {
      tile->setVideoMuted(mic.peer.cameraStatus == 0);
      tile->setAudioMuted(mic.peer.micStatus == 0);
      placeOnSeat(tile, mic.peer.pos);
      data->resetConnectMicInfo();
      m_bConnectMicPending = false;
    }
  }
  // The type is read again after the possible reset; unless it is 1, the own uid joins the live
  // channel as sub channel with local audio muted.
  if (data->getConnectMicInfo().connectMicType != 1) {
    media()->muteLocalAudioStream(true);
    media()->joinSubChannel(data->getLiveIdString(), uint(data->getCurUserInfo().uid),
                            data->getMediaSdkInfo().channelKey);
  }
  LUM_LOG_INFO(kChannelsModule, "closeConnectMicSuccess", __LINE__) << "closeConnectMicSuccess";
}

void XVideoWndMgr::createConnectMinWnd(const XUserInfo& peer, int groupId, const QJsonObject& rect) {
  XVideoWnd* tile = initVideoWnd(peer);
  if (!tile) return;
  // Rect values are in ten-thousandths: x 2500 gives 0.25. If initVideoWnd gives no tile, nothing
  // changes, the pending mark included.
  const float x = float(rect.value("x").toVariant().toDouble() / 10000.0);
  const float y = float(rect.value("y").toVariant().toDouble() / 10000.0);
  const float width = float(rect.value("width").toVariant().toDouble() / 10000.0);
  const float height = float(rect.value("height").toVariant().toDouble() / 10000.0);
  tile->setVideoMuted(peer.cameraStatus == 0);
  tile->setAudioMuted(peer.micStatus == 0);
  tile->setOnline(peer.onlineStatus != 0);
  emit sigStagePos(tile, x, y, width, height);
  // A peer from a group other than the own has its shelter hidden.
  if (groupId != XGlobalData::instance()->getCurGroupId()) tile->onbShowShelter(false);
  m_bConnectMicPending = false;
  LUM_LOG_INFO(kChannelsModule, "createConnectMinWnd", __LINE__) << "createConnectMinWnd"
                                                         << "groupId = " << groupId;
}

void XVideoWndMgr::clearStuVideos(type_uid uid, int groupId) {
  XGlobalData* data = XGlobalData::instance();
  LUM_LOG_INFO(kChannelsModule, "clearStuVideos", __LINE__) << "clearStuVideos"
                                                    << "uid = " << uid << "groupId = " << groupId;
  // For the own group, only the connect-mic peer's tile goes back into the tile area, muted, and
  // onDownStagePos is published with the peer uid; the tile of the given uid is kept.
  if (groupId == data->getCurGroupId()) {
    const type_uid peerUid = data->getConnectMicInfo().peer.uid;
    if (XVideoWnd* tile = m_students.value(peerUid, nullptr)) {
      tile->setParent(m_pTileArea);
      tile->setAudioMuted(true);
      tile->show();
      tile->raise();
      tile->repaint();
    }
    eosPublish("onDownStagePos", {QVariant::fromValue<qulonglong>(peerUid)});
    return;
  }
  // For another group the tile of uid is taken out and deleted, clearing m_pOwnWnd if it pointed
  // there, its stage entry and its waiting pictures.
  if (XVideoWnd* tile = m_students.take(uid)) {
    if (tile == m_pOwnWnd) m_pOwnWnd = nullptr;
    m_stageUids.removeAll(uid);
    delete tile;
    forgetWaitingPictures(uid);
  }
}

void XVideoWndMgr::onConnectionStateChanged(const QVariantList& params) {
  const int state = params.value(0).toInt();
  const int reason = params.value(1).toInt();
  LUM_LOG_INFO(kChannelsModule, "onConnectionStateChanged", __LINE__) << "onConnectionStateChanged"
                                                              << "state = " << state << ",reason = " << reason;
  if (state != kConnectionFailed) return;
  XGlobalData* data = XGlobalData::instance();
  // During connect-mic type 1 a failure reports back, leaves, resets the info, rejoins the normal
  // channels and shows a toast.
  if (data->getConnectMicInfo().connectMicType == 1) {
    LUMLiveNetMgr::instance()->connectMicBack(data->getLiveInfo().liveId, 2, 1);
    media()->leaveChannel();
    data->resetConnectMicInfo();
    emit hideConnectToast(false);
    initJoinLive();
    eosPublish("roomToast", {QStringList{QStringLiteral("网络不给力，连麦失败啦")}});
  }
  // The type is read again after that reset; type 2 reloads the classroom.
  if (data->getConnectMicInfo().connectMicType == 2) emit reloadClassroom();
}

void XVideoWndMgr::onUserOffline(type_uid uid) {
  XGlobalData* data = XGlobalData::instance();
  LUM_LOG_INFO(kChannelsModule, "onUserOffline", __LINE__) << "onUserOffline"
                                                   << "id: " << uid;
  const XConnectMicInfo mic = data->getConnectMicInfo();
  // When the teacher goes offline while this student is the type-1 peer, closeConnectMic is called
  // and connectMic is sent for the peer.
  if (mic.connectMicType == 1 && uid == type_uid(data->getTeacherInfo().teacherUid) && mic.peer.uid == m_uid) {
    closeConnectMic();
    LUMLiveNetMgr::instance()->connectMic(qint64(mic.peer.uid), data->getLiveInfo().liveId);
  }
  // For any uid, waiting pictures are dropped and an existing tile is marked offline.
  forgetWaitingPictures(uid);
  if (XVideoWnd* tile = m_students.value(uid, nullptr)) tile->setOnline(false);
}

void XVideoWndMgr::onNetworkQuality(const QVariantList& params) {
  // Reports with fewer than three values are ignored; a second value above 2 counts as bad, and
  // any other value resets the run of bad reports.
  if (params.size() <= 2) return;
  if (params.at(1).toInt() > 2)
    ++m_badNetworkCount;
  else
    m_badNetworkCount = 0;
}

void XVideoWndMgr::onRemoteVideoStats(const QVariantList& params) {
  if (params.size() < 7) return;
  const type_uid uid = type_uid(params.at(0).toULongLong());
  // The tiles have no statistics text; only the stream type follows from the numbers.
  if (params.at(6).toInt() == 0 && m_badNetworkCount > 2) media()->setRemoteVideoStreamType(uint(uid), 1);
}

void XVideoWndMgr::onRtcStats(const QVariantList&) {}

void XVideoWndMgr::onMoveIsInSeat(const QVariantList& params) {
  if (params.size() < 2) return;
  // First value is the remote uid; a true second value selects stream type 1, false type 0.
  media()->setRemoteVideoStreamType(params.at(0).toUInt(), params.at(1).toBool() ? 1 : 0);
}
