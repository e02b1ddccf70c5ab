// The classroom window's signalling: what the teacher's long-connection signals, in-band RTC messages
// and the service's HTTP results do to the courseware page, the video tiles and the window.
#include "xdtclassroom.h"

#include "logline.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "signalpayload.h"
#include "streamcommands.h"
#include "xglobaldata.h"
#include "ximagefactory.h"
#include "xmeidafactory.h"
#include "xtoastloading.h"
#include "xvideowndmgr.h"

#include "geosobserverscheduler.h"

#include "platform/maskedtext.h"
#include "platform/secretmask.h"

#include <widgetkit/xmessageboxes.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <limits>

namespace {

// Module tag used by this file's log lines.
const char kModule[] = "XDTClassRoom";
const char kStaleNotice[] = "scs message has received, and discard";
// Delay, in milliseconds, before a failed attend request is retried.
constexpr int kAttendRetryMs = 2000;
// A jump over this many ids is not asked for message by message: the whole room state is pulled again.
constexpr int kMaxMissedMessages = 10;

// Shared global data store that both handlers read and update.
XGlobalData* store() { return XGlobalData::instance(); }
quint64 ownUserId() { return store()->getCurUserInfo().uid; }

}  // namespace

// Every notification id goes through both handlers. dispatchMessage acts on signalling ids and
// handleHttpResult on HTTP reply ids, and each ignores ids it does not list.
void XDTClassRoom::notified(int notificationId, int ret, QString value) {
  dispatchMessage(notificationId, ret, value);
  handleHttpResult(notificationId, ret, value);
}

// The call name and arguments are unused: act only runs the closure, and skips an empty
// std::function.
void XDTClassRoom::act(const QString& call, const QVariantList& args, const std::function<void()>& run) {
  Q_UNUSED(call);
  Q_UNUSED(args);
  if (run) run();
}

// Checks the notice's timestamp against the live's begin time and clock difference. A true result
// makes the caller drop the notice, after a warning is logged.
bool XDTClassRoom::staleNotice(int timestamp) const {
  const XLiveInfo live = store()->getLiveInfo();
  if (!signalread::isStaleNotice(timestamp, live.beginTime, live.diffTime)) return false;
  LUM_LOG_WARNING(kModule, "dispatchMessage", __LINE__) << kStaleNotice << "timestamp =" << timestamp;
  return true;
}

void XDTClassRoom::dispatchMessage(int id, int ret, QString value) {
  // The payload is parsed once up front. Branches that accept non-JSON values check isJson
  // themselves.
  const SignalPayload message = SignalPayload::parse(value);
  // The tile and page pointers are read once, so every branch sees them as they were on entry.
  XVideoWndMgr* tiles = m_videoWndMgr;
  ClassroomPage* page = m_page;
  // onTiles and onPage skip the action when their target is null, so a branch can ask for tile or
  // page work without checking the pointer itself.
  auto onTiles = [&](const QString& call, const QVariantList& args, const std::function<void()>& run) {
    if (tiles) act(call, args, run);
  };
  auto onPage = [&](const QString& call, const QVariantList& args, const std::function<void()>& run) {
    if (page) act(call, args, run);
  };
  auto info = [&](const char* tag) {
    LUM_LOG_INFO(kModule, tag, __LINE__) << " ret=" << ret << " value=" << platform::maskedForLog(value);
  };

  if (id == LUM_SCS_ID_REMOTE_LOGIN) {
    if (staleNotice(message.intOf("timestamp"))) return;
    // While the login dialog is open, a further remote-login notice changes nothing. Streams are
    // stopped and both channels are left only once.
    if (!m_loginBox) {
      onTiles("stopAllStream", {true}, [tiles] { tiles->stopAllStream(true); });
      act("onLoginDialog", {}, [this] { onLoginDialog(); });
      act("leaveChannel", {}, [this] { leaveChannel(); });
      act("leaveSubChannel", {}, [this] { leaveSubChannel(); });
    }
    info("LUM_SCS_ID_REMOTE_LOGIN");
  } else if (id == LUM_SCS_ID_ALLSEND_BEAN) {
    // A non-zero ret means value holds a message text, which is shown as a toast and ends
    // handling.
    if (ret != 0) {
      act("showToast", {value}, [this, value] { showToast(value); });
      return;
    }
    if (staleNotice(message.intOf("timestamp"))) return;
    const int beanNum = message.intOf("beanNum");
    // Type 1 plays the class-wide animation: one bean plays the single animation, more than one
    // plays the counted animation, and 0 plays none. Every tile gains beanNum whatever the type.
    if (message.intOf("type") == 1) {
      if (beanNum == 1) act("playAllBeanGif", {}, [this] { playAllBeanGif(); });
      else if (beanNum > 1) act("playMoreBeanGif", {beanNum}, [this, beanNum] { playMoreBeanGif(beanNum); });
    }
    onTiles("addBeanByAllWnds", {beanNum}, [tiles, beanNum] { tiles->addBeanByAllWnds(beanNum); });
  } else if (id == LUM_SCS_ID_BEAN_NOTICE) {
    if (ret != 0) {
      act("showToast", {value}, [this, value] { showToast(value); });
      return;
    }
    if (staleNotice(message.intOf("timestamp"))) return;
    const int type = message.intOf("type");
    const bool fromTeacher =
        signalread::sameUid32(message.unum32("fromUid"), static_cast<quint64>(store()->getTeacherInfo().teacherUid));
    // mode records who gave the beans. 1 is the teacher's type 1 award, 2 the teacher's type 2
    // award, and 3 a type 2 award from anyone else. Mode 0, such as type 1 from a non-teacher,
    // makes applyBeanEntry do nothing.
    int mode = 0;
    if (type == 1 && fromTeacher) {
      mode = 1;
      act("playAllBeanGif", {}, [this] { playAllBeanGif(); });
    } else if (type == 2) {
      mode = fromTeacher ? 2 : 3;
    }
    const int qType = message.intOf("qType");
    // Each beanList item holds a studentList, and every student entry goes to applyBeanEntry with
    // the same mode and qType.
    for (const QJsonValue& bean : message.arrayOf("beanList")) {
      for (const QJsonValue& entry : bean.toObject().value("studentList").toArray())
        applyBeanEntry(mode, qType, entry.toObject());
    }
  } else if (id == LUM_SCS_ID_DEVICE_CHANGED) {
    const qint64 uid = message.num64("lumUid");
    // A cameraStatus of 0 mutes the user's video; any other value unmutes it.
    const bool muted = message.num32("cameraStatus") == 0;
    onTiles("setUserVideoMuted", {uid, muted}, [tiles, uid, muted] { tiles->setUserVideoMuted(uid, muted); });
  } else if (id == LUM_SCS_ID_GET_VUZEVUDFOIMAGE) {
    // An empty value is ignored. A value that is not JSON is a message text and is shown as a
    // toast.
    if (value.isEmpty()) return;
    if (!message.isJson()) {
      act("showToast", {value}, [this, value] { showToast(value); });
    } else {
      // The long connection's own entry into the in-band handling: its content counts as the teacher's.
      handleStreamMessage(0, message.text("content"));
    }
    info("LUM_SCS_ID_GET_VUZEVUDFOIMAGE");
  } else if (id == LUM_SCS_ID_SEND_CLASSOVER) {
    act("studentClassOver", {value}, [this, value] { studentClassOver(value); });
    info("LUM_SCS_ID_SEND_CLASSOVER");
  } else if (id == LUM_SCS_ID_SELECT_RESULT) {
    // selectList is keyed by group id as text, and only the current group's entry is kept. With
    // group 7 and {"7":{…},"9":{…}}, the copy carries [7's entry]; with no "7" key it carries [].
    const QString key = QString::number(store()->getCurGroupId());
    const QJsonObject entry = message.objectOf("selectList").value(key).toObject();
    QJsonObject copy = message.object();
    copy.insert("selectList", entry.isEmpty() ? QJsonArray() : QJsonArray{entry});
    const QString inner = QString::fromUtf8(QJsonDocument(copy).toJson(QJsonDocument::Compact));
    // The page receives this as a setPlayer command whose data is the compact JSON of the trimmed
    // copy.
    const QJsonObject outer{{"name", "setPlayer"}, {"data", inner}};
    const QString text = QString::fromUtf8(QJsonDocument(outer).toJson(QJsonDocument::Indented));
    onPage("jsSynchMessage", {text}, [page, text] { page->jsSynchMessage(text); });
  } else if (id == LUM_SCS_ID_ATTEND_SUCCESS) {
    if (value.isEmpty()) return;
    // A value that is not JSON is a server message. The page still refreshes its student states.
    if (!message.isJson()) {
      act("showToast", {value}, [this, value] { showToast(value); });
      onPage("jsStudentState", {}, [page] { page->sendStudentState(); });
      return;
    }
    const qint64 uid = message.num64("studentUid");
    // The teacher's own attend is not given a tile.
    if (uid == store()->getTeacherInfo().teacherUid) return;
    onTiles("userJoin", {value}, [tiles, value] { tiles->userJoin(value); });
    // State 1 marks the student present; the leave branch below sets 0.
    act("setUserState", {uid, 1}, [uid] { store()->setUserState(static_cast<quint64>(uid), 1); });
    onPage("jsStudentState", {}, [page] { page->sendStudentState(); });
  } else if (id == LUM_SCS_ID_LEAVE_RESULT) {
    if (value.isEmpty()) return;
    if (!message.isJson()) {
      act("showToast", {value}, [this, value] { showToast(value); });
      return;
    }
    const qint64 uid = message.num64("uid");
    act("setUserState", {uid, 0}, [uid] { store()->setUserState(static_cast<quint64>(uid), 0); });
    onTiles("onUserOffline", {uid}, [tiles, uid] { tiles->onUserOffline(uid); });
    LUM_LOG_INFO(kModule, "LUM_SCS_ID_LEAVE_RESULT", __LINE__) << "onUserOffline" << uid;
    onPage("jsStudentState", {}, [page] { page->sendStudentState(); });
  } else if (id == LUM_SCS_ID_GET_TRANSFERDATA || id == LUM_SCS_ID_QUESTIONTRANSER) {
    // Both ids forward only the "data" text to the page.
    const QString data = message.text("data");
    onPage("jsSynchMessage", {data}, [page, data] { page->jsSynchMessage(data); });
  } else if (id == LUM_SCS_ID_QUALITY_LEVEL) {
    // QString::toInt yields 0 for a value that is not a number.
    store()->scsQualityLevel = value.toInt();
  } else if (id == LUM_SCS_ID_VIDEO) {
    // Acts only when the current player is a ClassroomVideoPlayer. With any other player, or none,
    // nothing happens.
    if (auto* player = dynamic_cast<ClassroomVideoPlayer*>(m_webVideoPlayer.data()))
      act("jsVideoControl", {value}, [player, value] { player->sendVideoControl(value); });
  } else if (id == LUM_SCS_ID_PAGETURN || id == STREAM_CMD_PAGETURN) {
    const int data = static_cast<int>(message.unum32("data"));
    // pageTurn 1 asks the page for the previous page and 2 for the next; other values do nothing.
    const int turn = message.intOf("pageTurn");
    if (turn == 1) onPage("jsH5PrevPageRQ", {data}, [page, data] { page->sendH5PrevPage(data); });
    else if (turn == 2) onPage("jsH5NextPageRQ", {data}, [page, data] { page->sendH5NextPage(data); });
  } else if (id == LUM_SCS_ID_SHOWQUESTION || id == STREAM_CMD_SHOWQUESTION) {
    const QString data = message.text("data");
    onPage("jsOpenInteractiveQuestion", {data}, [page, data] { page->openInteractiveQuestion(data); });
  } else if (id == LUM_SCS_ID_MUTEAUDIO || id == STREAM_CMD_MUTEAUDIO) {
    applyMuteAudio(message.object());
  } else if (id == LUM_SCS_ID_TEACHER_CAMERAMUTE) {
    // A notice without cameraStatus is ignored. Any status other than 1 mutes the teacher's video,
    // and the mic branch below does the same for audio.
    if (!message.has("cameraStatus")) return;
    const bool muted = message.intOf("cameraStatus") != 1;
    onTiles("setTeacherVideoMuted", {muted}, [tiles, muted] { tiles->setTeacherVideoMuted(muted); });
  } else if (id == LUM_SCS_ID_TEACHER_MICMUTE) {
    if (!message.has("micStatus")) return;
    const bool muted = message.intOf("micStatus") != 1;
    onTiles("setTeacherAudioMuted", {muted}, [tiles, muted] { tiles->setTeacherAudioMuted(muted); });
  } else if (id == LUM_SCS_ID_CLEARALL || id == STREAM_CMD_CLEARALL) {
    const int cmdType = message.intOf("cmdType");
    const QString color = message.text("color");
    const int px = message.intOf("px");
    onPage("jsTeachingCmd", {cmdType, color, px},
           [page, cmdType, color, px] { page->SendTeachingCommand(cmdType, color, px); });
  } else if (id == LUM_SCS_ID_HEADMOVE || id == STREAM_CMD_HEADMOVE || id == LUM_SCS_ID_CONNECTMIC_MOVEWND) {
    onTiles("recWndPosMsg", {value}, [tiles, value] { tiles->recWndPosMsg(value); });
  } else if (id == LUM_SCS_ID_VIDEOOPEN || id == STREAM_CMD_VIDEOOPEN) {
    // Control 1 replaces the web video player and control 2 closes it; other values do nothing.
    const int control = message.intOf("control");
    if (control == 1) {
      if (m_webVideoPlayer) {
        // Replaced, not closed: the teacher's tile stays as it is.
        act("deleteWebVideoPlayer", {}, [this] {
          m_webVideoPlayer->deleteLater();
          // Clearing right after deleteLater makes later checks in this pass see no player,
          // although the object lives until the event loop deletes it.
          m_webVideoPlayer.clear();
        });
      }
      const QString url = message.text("videourl");
      // A URL of "-1" only removes the current player and opens no new one.
      if (url != QLatin1String("-1"))
        act("showVideoPlayerWnd", {url, false}, [this, url] { showVideoPlayerWnd(url, false); });
    } else if (control == 2) {
      act("onWebVideoClose", {}, [this] { onWebVideoClose(); });
    }
  } else if (id == LUM_SCS_ID_REFRESHIMAGE) {
    if (staleNotice(message.intOf("timestamp"))) return;
    pullRoomImage();
  } else if (id == LUM_SCS_ID_UPWARD_THUMBUP) {
    const qint64 from = message.num64("fromUid");
    const qint64 thumb = message.num64("thumbUid");
    const int index = message.num32("msgIndex");
    onTiles("thumBupPlayer", {from, thumb, index},
            [tiles, from, thumb, index] { tiles->thumBupPlayer(from, thumb, index); });
  } else if (id == LUM_SCS_ID_BARRAGE_MESSAGE) {
    const QString content = message.vtext("content");
    onPage("addBarrageMessage", {content}, [page, content] { page->addBarrageMessage(content); });
  } else if (id == LUM_SCS_ID_NATIVESYNCH_MESSAGE) {
    onPage("jsNativeSynchMessage", {value}, [page, value] { page->sendNativeSynchMessage(value); });
  } else if (id == LUM_SCS_ID_OTHER_JOINORLEAVE_STATE) {
    if (ret != 0) {
      info("LUM_SCS_ID_OTHER_JOINORLEAVE_STATE");
      return;
    }
    if (!message.isJson()) return;
    // Action 1 hands the whole value to the media layer as a join and action 2 as a leave; other
    // actions are ignored.
    const int action = message.num32("action");
    if (action == 1) act("userJoined", {value}, [this, value] { media()->userJoined(value); });
    else if (action == 2) act("userLeft", {value}, [this, value] { media()->userLeft(value); });
  } else if (id == LUM_SCS_ID_USER_CONNECTMIC) {
    if (staleNotice(message.intOf("timestamp"))) return;
    const int type = message.num32("connectMicType");
    // The connect-mic state and id are stored for every notice, whoever it names.
    store()->setConnectMicState(type, message.num32("connectMicId"));
    // Only when the notice names the current user are its hash code and channel keys stored, with
    // the current group as the user's group.
    if (message.unum64("uid") == ownUserId()) {
      XUserInfo own = store()->getCurUserInfo();
      own.uidHashCode = message.num32("hashcode");
      store()->setConnectMicUser(own, store()->getCurGroupId());
      store()->setConnectMicChannel(message.vtext("channelKey"), QString::number(message.num32("smallStreamId")),
                                    message.vtext("subChannelKey"));
    }
    // Type 1 starts connect-mic with a toast and opens the tiles. Type 2 ends it, removing any
    // earlier toast and closing the tiles.
    if (type == 1) {
      act("connectToast", {true}, [this] { connectToast(true); });
      onTiles("openConnectMic", {}, [tiles] { tiles->openConnectMic(); });
    } else if (type == 2) {
      // Deleting a null pointer does nothing, so this is harmless when no toast is showing.
      delete m_connectToast;
      m_connectToast = nullptr;
      const QString text = QString::fromUtf8("老师已与你结束连麦");
      act("showToast", {text}, [this, text] { showToast(text); });
      onTiles("closeConnectMic", {}, [tiles] { tiles->closeConnectMic(); });
    }
    info("LUM_SCS_ID_USER_CONNECTMIC");
  } else if (id == LUM_SCS_ID_OTHER_CONNECTMIC) {
    if (staleNotice(message.intOf("timestamp"))) return;
    delete m_connectToast;
    m_connectToast = nullptr;
    const int type = message.num32("connectMicType");
    store()->setConnectMicState(type, message.num32("connectMicId"));
    // The peer's details are read from the nested userInfo object.
    const SignalPayload user(message.objectOf("userInfo"));
    if (type == 1) {
      XUserInfo peer;
      peer.uid = message.unum64("uid");
      peer.userName = user.vtext("name");
      peer.beanNum = user.num32("beanNum");
      peer.pos = user.num32("pos");
      // Only positions 0 to 5 get a group name; any other position leaves it empty.
      peer.starName = (peer.pos >= 0 && peer.pos <= 5) ? store()->getGroupName(peer.pos) : QString();
      peer.micStatus = user.num32("micStatus");
      peer.cameraStatus = user.num32("cameraStatus");
      const int groupId = user.num32("groupId");
      store()->setConnectMicUser(peer, groupId);
      // The peer's small window needs wndRect. Without it, only a toast is shown.
      if (message.has("wndRect")) {
        const QJsonObject rect = message.objectOf("wndRect");
        onTiles("createConnectMinWnd", {peer.uid, groupId, rect},
                [tiles, peer, groupId, rect] { tiles->createConnectMinWnd(peer, groupId, rect); });
      } else {
        const QString text = QString::fromUtf8("上麦结构无座位信息");
        act("showToast", {text}, [this, text] { showToast(text); });
      }
    } else if (type == 2) {
      const quint64 uid = message.unum32("uid");
      const int groupId = user.num32("groupId");
      onTiles("clearStuVideos", {uid, groupId}, [tiles, uid, groupId] { tiles->clearStuVideos(uid, groupId); });
    }
    info("LUM_SCS_ID_OTHER_CONNECTMIC");
  }
}

void XDTClassRoom::applyBeanEntry(int mode, int qType, QJsonObject entry) {
  const SignalPayload bean(entry);
  const quint64 uid = bean.unum32("uid");
  const int add = bean.intOf("add");
  const int total = bean.intOf("total");
  // Own compares the entry's uid with the user's own uid using the 32-bit comparison.
  const bool own = signalread::sameUid32(static_cast<quint32>(uid), ownUserId());
  XVideoWndMgr* tiles = m_videoWndMgr;
  ClassroomPage* page = m_page;
  // Both helpers skip the action when their target is null.
  auto addOne = [&] {
    if (tiles) act("addOneBeanCount", {uid, add, total}, [=] { tiles->addOneBeanCount(uid, add, total); });
  };
  auto toPage = [&] {
    if (page) act("jsAddStudentBean", {uid, add}, [=] { page->addStudentBean(uid, add); });
  };
  switch (mode) {
    case 1:
      if (!tiles) return;
      // Mode 1: an add of 1 takes the single-bean path and more than 1 the counted path; 0 or a
      // negative add does nothing.
      if (add == 1) act("addOneBeanCount", {uid, 1, total}, [=] { tiles->addOneBeanCount(uid, 1, total); });
      else if (add > 1) act("addAllBeanCount", {uid, add, total}, [=] { tiles->addAllBeanCount(uid, add, total); });
      return;
    case 2:
      // Mode 2: the user's own entry also plays the personal animation, and every entry adds to
      // its tile.
      if (own) act("playOneBeanGif", {}, [this] { playOneBeanGif(); });
      addOne();
      return;
    case 3:
      // Mode 3 routes by qType. 101 and 102 go to the page. 103 adds to the user's own tile and
      // plays a barrage animation on others. 104 sends the user's own entry to the page and adds
      // others to tiles. Any other qType adds to the tile.
      if (qType == 101 || qType == 102) {
        toPage();
      } else if (qType == 103) {
        if (own) {
          addOne();
        } else if (tiles) {
          const int answerType = bean.intOf("answerType");
          act("playBarrageGif", {uid, answerType, add}, [=] { tiles->playBarrageGif(uid, answerType, add); });
        }
      } else if (qType == 104) {
        if (own) toPage();
        else addOne();
      } else {
        addOne();
      }
      return;
    default:
      return;
  }
}

void XDTClassRoom::applyMuteAudio(QJsonObject message) {
  const SignalPayload mute(message);
  // Status 1 unmutes and any other value mutes.
  const bool muted = mute.intOf("status") != 1;
  XVideoWndMgr* tiles = m_videoWndMgr;
  const QJsonValue uid = message.value("uid");
  // An array of uids mutes or unmutes each one. A uid that reads as 0 applies to everyone, global
  // flag first. A single non-zero uid changes nothing here.
  if (uid.isArray()) {
    for (const QJsonValue& element : uid.toArray()) {
      const qint64 one = signalread::variantInt64(element);
      if (tiles) act("muteAudio", {one, muted}, [=] { tiles->muteAudio(one, muted); });
    }
  } else if (mute.num32("uid") == 0) {
    act("setIsMuteAll", {muted}, [=] { store()->setIsMuteAll(muted); });
    if (tiles) act("muteAllAudio", {muted}, [=] { tiles->muteAllAudio(muted); });
  }
}

void XDTClassRoom::scheduleAttendRetry() {
  // One timer per failure; a window that began to close attends no more (it has left the room).
  auto* retry = new QTimer(this);
  retry->setObjectName(QStringLiteral("attendRetryTimer"));
  retry->setSingleShot(true);
  retry->setInterval(kAttendRetryMs);
  connect(retry, &QTimer::timeout, this, [this, retry] {
    // Each timer frees itself once it fires.
    retry->deleteLater();
    if (m_closed) return;
    const XLiveInfo live = store()->getLiveInfo();
    // The group id is read when the retry fires, not when it was scheduled.
    act("attendRoom", {live.liveId, XVideoWndMgr::kStudentRole, store()->getCurGroupId()}, [live] {
      LUMLiveNetMgr::instance()->attendRoom(live.liveId, XVideoWndMgr::kStudentRole,
                                            XGlobalData::instance()->getCurGroupId());
    });
  });
  retry->start();
}

void XDTClassRoom::handleHttpResult(int id, int ret, const QString& value) {
  auto info = [&](const char* tag) {
    LUM_LOG_INFO("notified", tag, __LINE__) << " ret=" << ret << " value=" << platform::maskedForLog(value);
  };
  XVideoWndMgr* tiles = m_videoWndMgr;
  if (id == LUM_HTTP_ID_GET_BEANINFO) {
    if (ret == 0 && tiles) {
      // Each groupBeanNumList entry sets that uid's tile count. A non-zero ret, or no tiles, skips
      // the update but is still logged.
      for (const QJsonValue& entry : SignalPayload::parse(value).arrayOf("groupBeanNumList")) {
        const SignalPayload bean(entry.toObject());
        const quint64 uid = bean.unum32("uid");
        const int count = bean.intOf("beanNum");
        act("updateBeanCount", {uid, count}, [=] { tiles->updateBeanCount(uid, count); });
      }
    }
    info("LUM_HTTP_ID_GET_BEANINFO");
  } else if (id == LUM_HTTP_ID_GET_POSITION) {
    if (ret != 0) {
      act("showToast", {value}, [this, value] { showToast(value); });
      return;
    }
    const QJsonArray groups = SignalPayload::parse(value).arrayOf("groupList");
    // The store receives the group list before the tiles are placed from it.
    act("initGroupList", {groups.size()}, [groups] { store()->initGroupList(groups); });
    if (tiles) act("setPosition", {groups.size()}, [=] { tiles->setPosition(groups); });
  } else if (id == LUM_HTTP_ID_ATTEND_ROOM) {
    if (ret != 0) {
      act("showToast", {value}, [this, value] { showToast(value); });
      // Every failure schedules its own retry, so attending repeats every two seconds until a
      // request succeeds or the window closes.
      scheduleAttendRetry();
    } else {
      const SignalPayload reply = SignalPayload::parse(value);
      if (reply.isJson()) {
        // A non-zero isFirstAttend tells the page this is the user's first attend.
        const bool first = reply.intOf("isFirstAttend") != 0;
        if (m_page) act("SetIsfirst", {first}, [this, first] { m_page->SetIsfirst(first); });
        LUM_LOG_INFO("notified", "LUM_HTTP_ID_ATTEND_ROOM", __LINE__) << "isFirstAttend" << first;
      }
      const QString live = QString::number(store()->getLiveInfo().liveId);
      const QString group = QString::number(store()->getCurGroupId());
      // After a successful attend, the seat positions are requested; the reply comes back as
      // LUM_HTTP_ID_GET_POSITION.
      act("getPosition", {live, group, ownUserId()}, [live, group] {
        LUMLiveNetMgr::instance()->getPosition(live, group, static_cast<qint64>(ownUserId()));
      });
    }
    info("LUM_HTTP_ID_ATTEND_ROOM");
  } else if (id == LUM_HTTP_ID_USER_JOINORLEAVE_ROOM) {
    if (ret != 0) {
      info("LUM_HTTP_ID_USER_JOINORLEAVE_ROOM");
      return;
    }
    const SignalPayload reply = SignalPayload::parse(value);
    if (!reply.isJson()) return;
    const int action = reply.num32("action");
    if (action == 1) {
      act("userJoined", {value}, [this, value] { media()->userJoined(value); });
      // A join also announces the joined channel with the current group id; a leave announces
      // leaving the sub-channel.
      eosPublish("JoinChannelSuccess", {store()->getCurGroupId(), 1, QString("nihao")});
    } else if (action == 2) {
      act("userLeft", {value}, [this, value] { media()->userLeft(value); });
      eosPublish("onLeaveSubChannel", {});
    }
  } else if (id == LUM_HTTP_ID_GET_MEDIAMESSAGE) {
    // The missed messages are not replayed: the gap also pulls the room state, which covers them.
    if (ret != 0) info("LUM_HTTP_ID_GET_MEDIAMESSAGE");
    else SignalPayload::parse(value);
  } else if (id == LUM_HTTP_CONNECTMIC_CALLBACK) {
    // A failed connect-mic callback closes the connect-mic tiles.
    if (ret != 0 && tiles) act("closeConnectMic", {}, [tiles] { tiles->closeConnectMic(); });
    info("LUM_HTTP_CONNECTMIC_CALLBACK");
  } else if (id == LUM_HTTP_ID_USER_OVERCONNECTMIC) {
    info("LUM_HTTP_ID_USER_OVERCONNECTMIC");
  } else if (id == LUM_HTTP_ID_CHECK_CONNECTMICSTATE) {
    if (ret == 0) {
      const int current = SignalPayload::parse(value).num32("connectMicId");
      XConnectMicInfo& connectMic = store()->getConnectMicInfo();
      // When the server's current connect-mic id differs from the stored one, the local session is
      // treated as ended. It is stored as state 2 with the server's id, and the stored peer's
      // tiles are closed and cleared.
      if (current != connectMic.connectMicId) {
        store()->setConnectMicState(2, current);
        const quint64 peer = connectMic.peer.uid;
        const int group = connectMic.peerGroupId;
        if (tiles) {
          act("closeConnectMic", {}, [tiles] { tiles->closeConnectMic(); });
          act("clearStuVideos", {peer, group}, [=] { tiles->clearStuVideos(peer, group); });
        }
      }
    }
    info("LUM_HTTP_ID_CHECK_CONNECTMICSTATE");
  }
}

// --- In-band messages.

void XDTClassRoom::onStreamMessage(QVariantList params) {
  // Needs at least three elements: the sender in element 0 and the text in element 2.
  if (params.size() < 3) {
    LUM_LOG_WARNING(kModule, "onStreamMessage", __LINE__) << "params is error!";
    return;
  }
  const quint32 sender = params[0].toUInt();
  // The user's own frames echoed back are ignored.
  if (signalread::sameUid32(sender, ownUserId())) {
    LUM_LOG_INFO(kModule, "onStreamMessage", __LINE__) << "Self message!";
    return;
  }
  // Only the teacher commands the classroom: a classmate's frame, or one without a sender, is dropped.
  if (!signalread::sameUid32(sender, static_cast<quint64>(store()->getTeacherInfo().teacherUid)) || sender == 0) {
    LUM_LOG_WARNING(kModule, "onStreamMessage", __LINE__) << "not the teacher's message, uid: " << sender;
    return;
  }
  QString text = params[2].toString();
  // The text is cut at the first NUL, so trailing padding never reaches the parser; "{…}\0\0"
  // parses as "{…}".
  const int zero = text.indexOf(QChar(0));
  if (zero >= 0) text.truncate(zero);
  handleStreamMessage(sender, text);
}

void XDTClassRoom::handleStreamMessage(quint64 sender, const QString& text) {
  const SignalPayload message = SignalPayload::parse(text);
  const int type = message.intOf("messageType");
  const int id = message.intOf("messageId");
  const int ackType = message.intOf("ackType");
  LUM_LOG_INFO(kModule, "onStreamMessage", __LINE__)
      << "uid: " << sender << "MSG ID: " << id << "MSG: " << platform::maskedForLog(text);
  const QString data = message.text("data");
  // inner falls back to "msg" when "data" is empty.
  const QString inner = data.isEmpty() ? message.text("msg") : data;
  // Only ackType 1 messages are checked against the sequence; any other message is routed at once.
  if (ackType == 1) {
    // Ids come from outside and the restored one from the snapshot: their distance is taken in 64 bits,
    // where no pair of them can overflow.
    const qint64 step = qint64(id) - qint64(lastMsgId);
    // After start, or after the stored id is reset to 0, any id is accepted.
    if (lastMsgId == 0) {
      // accepted below
    } else if (step == 1) {
      // An in-sequence probe is answered with an acknowledgement and is not routed.
      if (type == STREAM_MSG_ACK_PROBE) {
        sendMessageAck();
        return;
      }
    } else {
      // While a gap is open, ids at or below where the gap began are dropped.
      if (gapStartMsgId != 0 && id <= gapStartMsgId) {
        LUM_LOG_INFO(kModule, "onStreamMessage", __LINE__) << "repetition ack!";
        return;
      }
      // The gap start is recorded only once per gap.
      if (gapStartMsgId == 0) gapStartMsgId = lastMsgId;
      if (id <= lastMsgId) {
        LUM_LOG_INFO(kModule, "onStreamMessage", __LINE__) << "Duplicate Message!";
        return;
      }
      // Example: with lastMsgId 5, id 20 gives step 15, which is over 10. The message is routed
      // now and its id remembered, and lastMsgId stays 5.
      if (step > kMaxMissedMessages) {
        // The sequence stands still until the pulled state restores it, so a message sent again meanwhile
        // would be acted on again (a video opened anew restarts it): each id is routed once.
        if (jumpRoutedIds.contains(id)) {
          LUM_LOG_INFO(kModule, "onStreamMessage", __LINE__) << "repeated message while the sequence jumps, dropped";
          return;
        }
        jumpRoutedIds.insert(id);
        LUM_LOG_INFO(kModule, "onStreamMessage", __LINE__) << "msgId over 10s Message, pull Image!";
        pullRoomImage();
        routeStreamMessage(type, data, inner);
        return;
      }
      // A few lost: asked for by number, and the room state is pulled as well, since the answer
      // carries nothing that could be replayed; the snapshot's message id moves the sequence on.
      // The count only grows; it stops at the largest int instead of wrapping.
      lostMsgCount = static_cast<int>(qMin<qint64>(qint64(lostMsgCount) + step - 1, std::numeric_limits<int>::max()));
      const qint64 live = static_cast<qint64>(store()->getLiveIdString().toULongLong());
      const int from = lastMsgId;
      act("getMediaPlayback", {live, ownUserId(), from}, [live, from] {
        LUMLiveNetMgr::instance()->getMediaPlayback(live, static_cast<qint64>(ownUserId()), from);
      });
      LUM_LOG_INFO(kModule, "onStreamMessage", __LINE__) << "Message loss!";
      pullRoomImage();
      return;
    }
    // An accepted id is stored both globally and locally, and it closes any open gap.
    store()->setCurMsgId(id);
    gapStartMsgId = 0;
    lastMsgId = id;
    // The sequence caught up with a message it routed while jumping: it moves on without a second routing.
    if (jumpRoutedIds.remove(id)) {
      LUM_LOG_INFO(kModule, "onStreamMessage", __LINE__) << "routed while the sequence jumped, not again";
      return;
    }
  }
  routeStreamMessage(type, data, inner);
}

void XDTClassRoom::routeStreamMessage(int messageType, const QString& data, const QString& inner) {
  switch (messageType) {
    case STREAM_MSG_PAGE:
      if (m_page) act("jsCommand", {inner}, [this, inner] { m_page->sendCommand(inner); });
      return;
    case STREAM_MSG_VIDEO:
      // The data text goes through the LUM_SCS_ID_VIDEO branch, and then the inner text goes to
      // the player directly.
      dispatchMessage(LUM_SCS_ID_VIDEO, 0, data);
      if (auto* player = dynamic_cast<ClassroomVideoPlayer*>(m_webVideoPlayer.data()))
        act("jsVideoControl", {inner}, [player, inner] { player->sendVideoControl(inner); });
      return;
    case STREAM_MSG_CLASSROOM:
      // commandType in the inner JSON picks the signalling id, so an in-band command takes the
      // same path as the long connection, with ret 0.
      dispatchMessage(SignalPayload::parse(inner).intOf("commandType"), 0, inner);
      return;
    case STREAM_MSG_QUESTION:
      // Question messages take the long connection's question path, which forwards "data" to the
      // page.
      dispatchMessage(LUM_SCS_ID_QUESTIONTRANSER, 0, inner);
      return;
    default:
      return;
  }
}

void XDTClassRoom::sendMessageAck() {
  // Reports lastMsgId, with type 3 and the user's own uid, to the teacher alone through
  // transferData.
  const QJsonObject body{{"curMsgId", lastMsgId}, {"type", 3}, {"uid", static_cast<qint64>(ownUserId())}};
  const QString text = QString::fromUtf8(QJsonDocument(body).toJson());
  const QString live = store()->getLiveIdString();
  const QVariantList to{store()->getTeacherInfo().teacherUid};
  act("transferData", {live, text, to}, [live, text, to] { LUMLiveNetMgr::instance()->transferData(live, text, to); });
  LUM_LOG_INFO(kModule, "onStreamMessage", __LINE__) << "Message loss!";
}

void XDTClassRoom::onStreamMessageError(QVariantList params) {
  // Only logs, and only when all five elements are present.
  if (params.size() < 5) return;
  LUM_LOG_CRITICAL(kModule, "onStreamMessageError", __LINE__)
      << "uid: " << params[0].toUInt() << "streamId: " << params[1].toInt() << "code: " << params[2].toInt()
      << "missed: " << params[3].toInt() << "cached: " << params[4].toInt();
}

void XDTClassRoom::pullRoomImage() {
  const qint64 live = static_cast<qint64>(store()->getLiveIdString().toULongLong());
  // The image factory is always pulled; the page is pulled only when it exists.
  act("getimage", {live}, [] { xImageFactory::instance()->pullImage(); });
  if (m_page) act("jsPullImage", {}, [this] { m_page->pullImage(); });
}
