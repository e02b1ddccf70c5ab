// The classroom window's side of the lesson's saved state: what a restored snapshot does to the tiles,
// the mutes, the message sequence, the video player and the connect-mic student.
#include "xdtclassroom.h"

#include "logline.h"
#include "signalpayload.h"
#include "xglobaldata.h"
#include "ximagefactory.h"
#include "xtoastloading.h"
#include "xvideowndmgr.h"

#include "platform/secretmask.h"

#include <cmath>

namespace {

// Shorthand for the process-wide global data. The restore reads the mutes, the current user and
// the group names from it, and writes back the message id, the mutes and the connect-mic state.
XGlobalData* snapshotData() { return XGlobalData::instance(); }

}  // namespace

// Registers this window as the factory's single receiver of restored snapshots. It then ties the
// factory's network signals to the recovery overlay: a drop starts the loading and a recovery
// stops it.
void XDTClassRoom::initImageFactory() {
  xImageFactory* factory = xImageFactory::instance();
  factory->Init(this);
  connect(factory, &xImageFactory::sigNetDown, this, &XDTClassRoom::startRecoverLoading);
  connect(factory, &xImageFactory::sigNetRecover, this, &XDTClassRoom::stopRecoverLoading);
  // The overlay the drop raised goes at every reconnect, also when the state is not pulled again.
  connect(factory, &xImageFactory::sigNetReconnected, this, [this] {
    for (XToastLoading* loading : findChildren<XToastLoading*>()) loading->hide();
  });
}

// forget clears the receiver only while it is still this window, so a newer window's registration
// survives. The disconnect drops every factory-to-window connection, the reconnect lambda
// included.
void XDTClassRoom::releaseImageFactory() {
  xImageFactory* factory = xImageFactory::instance();
  factory->forget(this);
  disconnect(factory, nullptr, this, nullptr);
}

// Empty content means no saved state. In that case the tiles only get back the teacher mutes
// already held in global data. Otherwise the window applies the snapshot first, and only then does
// the factory merge it. Order matters: applyRoomImage stores curMsgId in global data, and merge
// copies it from there.
void XDTClassRoom::DoRecover(QString content) {
  if (content.isEmpty()) {
    LUM_LOG_INFO("XDTClassRoom", "DoRecover", __LINE__) << content;
    if (XVideoWndMgr* tiles = m_videoWndMgr) {
      const bool micOff = snapshotData()->getTeacherAudioMute();
      const bool cameraOff = snapshotData()->getTeacherVideoMute();
      act("setTeacherAudioMuted", {micOff}, [=] { tiles->setTeacherAudioMuted(micOff); });
      act("setTeacherVideoMuted", {cameraOff}, [=] { tiles->setTeacherVideoMuted(cameraOff); });
    }
    return;
  }
  const QJsonObject snapshot = SignalPayload::parse(QString::fromLocal8Bit(content.toLocal8Bit())).object();
  applyRoomImage(snapshot);
  xImageFactory::instance()->applySnapshot(snapshot);
}

// Restores the room from one snapshot: the forbiddentalk mute, the teacher tile's mutes and
// position, the message sequence, the courseware video, and the connect-mic student.
void XDTClassRoom::applyRoomImage(QJsonObject snapshot) {
  const SignalPayload image(snapshot);
  const SignalPayload teacher(image.objectOf("teacherInfo"));
  const QJsonObject rect = teacher.objectOf("wndRect");
  applyMuteAudio(image.objectOf("forbiddentalk"));
  // Only a status of exactly 0 counts as off.
  const bool cameraOff = teacher.intOf("cameraStatus") == 0;
  const bool micOff = teacher.intOf("micStatus") == 0;

  // The restored id becomes the new baseline of the message sequence, and the routed ids seen
  // before it are forgotten.
  lastMsgId = image.intOf("curMsgId");
  jumpRoutedIds.clear();
  const QJsonValue restoredId = snapshot.value("curMsgId");
  // A numeric curMsgId of magnitude at least 1 that still reads as 0 did not fit an int. It is
  // only logged, and the sequence carries on from 0.
  if (restoredId.isDouble() && lastMsgId == 0 && std::fabs(restoredId.toDouble()) >= 1) {
    // Beyond an int: no message id can follow it, so the sequence starts afresh with the next message.
    LUM_LOG_WARNING("XDTClassRoom", "applyRoomImage", __LINE__)
        << "curMsgId out of range, read as 0:" << restoredId.toDouble();
  }
  // Global data is updated even when there are no tiles, so a later empty recover can still apply
  // these mutes.
  snapshotData()->setCurMsgId(lastMsgId);
  snapshotData()->setTeacherVideoMute(cameraOff);
  snapshotData()->setTeacherAudioMute(micOff);

  XVideoWndMgr* tiles = m_videoWndMgr;
  if (m_page && tiles) {
    // An empty wndRect leaves the teacher tile where it is.
    if (!rect.isEmpty()) act("UPDATEPOS", {rect}, [=] { tiles->UPDATEPOS(rect); });
    act("setTeacherAudioMuted", {micOff}, [=] { tiles->setTeacherAudioMuted(micOff); });
    act("setTeacherVideoMuted", {cameraOff}, [=] { tiles->setTeacherVideoMuted(cameraOff); });
  }

  const SignalPayload video(image.objectOf("videoInfo"));
  // Only control 1 opens the player at videourl. Any other value removes a player that is open.
  if (video.intOf("control") == 1) {
    const QString url = video.text("videourl");
    act("showVideoPlayerWnd", {url, false}, [this, url] { showVideoPlayerWnd(url, false); });
  } else if (m_webVideoPlayer) {
    act("deleteWebVideoPlayer", {}, [this] {
      m_webVideoPlayer->deleteLater();
      m_webVideoPlayer.clear();
    });
  }

  const SignalPayload student(image.objectOf("studentInfo"));
  // The type and id are stored even when nobody is on the mic, so the once-a-second connect-mic
  // check sees the cleared state.
  const int type = student.num32("connectMicType");
  snapshotData()->setConnectMicState(type, student.num32("connectMicId"));
  if (type != 1) return;
  const SignalPayload info(student.objectOf("userInfo"));
  XUserInfo user;
  user.uid = student.unum64("uid");
  user.userName = info.text("name");
  user.beanNum = info.num32("beanNum");
  user.pos = info.num32("pos");
  // The star name is the name of the group at the student's pos.
  user.starName = snapshotData()->getGroupName(user.pos);
  user.micStatus = info.num32("micStatus");
  user.cameraStatus = info.num32("cameraStatus");
  const int groupId = info.num32("groupId");
  snapshotData()->setConnectMicUser(user, groupId);
  // When the student on the mic is this user, the channel keys are stored and this user's own
  // connect-mic is opened. Any other student gets a small window placed by the snapshot's wndRect.
  if (user.uid == snapshotData()->getCurUserInfo().uid) {
    snapshotData()->setConnectMicChannel(student.text("channelKey"), QString::number(student.intOf("smallStreamId")),
                                  student.text("subChannelKey"));
    if (tiles) act("openConnectMic", {}, [tiles] { tiles->openConnectMic(); });
  } else {
    QJsonObject peerRect = student.objectOf("wndRect");
    // The uid travels inside the rect handed to createConnectMinWnd.
    peerRect.insert("uid", static_cast<qint64>(user.uid));
    if (tiles) {
      act("createConnectMinWnd", {user.uid, groupId, peerRect},
          [=] { tiles->createConnectMinWnd(user, groupId, peerRect); });
    }
  }
}
