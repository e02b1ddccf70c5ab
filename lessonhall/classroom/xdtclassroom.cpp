/*
 * Runs the student's classroom window. The constructor builds the designer form, subscribes to bus
 * events and notification ids and fills the desk. initRoom then sets up, in this order, the tile
 * manager, the courseware page, the media SDK, the long connection, the teacher tile and join, the
 * devices, the title bar and a one-second timer. Results reach the launcher window as copy-data
 * messages through sendIPCMsg, and each exit path ends in close(). closeEvent does its teardown
 * only once: it drops observers, reports the exit, ends the student's own connect-mic, leaves both
 * channels and the room, closes devices and starts the log upload.
 */
#include "xdtclassroom.h"

#include "cagoracameradevices.h"
#include "cagoramicdevices.h"
#include "cagoraobject.h"
#include "cagoraspeakerdevices.h"
#include "cnotificationcenter.h"
#include "comfunction.h"
#include "dotlog.h"
#include "geosobserverscheduler.h"
#include "launcherreports.h"
#include "logline.h"
#include "logmanager.h"
#include "lumh5widget.h"
#include "lumwebengine.h"
#include "loadingdlg.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "signalpayload.h"
#include "toasttext.h"
#include "xglobaldata.h"
#include "ximagefactory.h"
#include "xmeidafactory.h"
#include "xtoastloading.h"
#include "xaudioframeobserver.h"
#include "xclasshelpwidget.h"
#include "xvideoframeobserver.h"
#include "xvideownd.h"
#include "xvideowndmgr.h"

#include "agorartc/mediaengine.h"
#include "platform/startmarks.h"

#include "platform/paths.h"
#include "platform/textconv.h"
#include "platform/titledwindow.h"

#include <widgetkit/xmessageboxes.h>
#include <widgetkit/xtoasts.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTimer>

#include <exception>

namespace {

// Module and tag under which every launcher-message log line is written.
const char kIpcModule[] = "IPCModule";
const char kIpcTag[] = "LumLiveroomObj##sendIPCMsg";

// Pairs a bus event name with the SLOT signature it is subscribed with; unsubscribing looks the
// pair up again, so both calls use the same signature.
struct BusEvent {
  const char* name;
  const char* slot;
};

// The bus events the window takes, in the order it subscribes them. "InteractQueState" is published by
// the courseware page for a handler the window does not have, so it is not subscribed.
const BusEvent kBusEvents[] = {
    {"AudioVolumeIndication", SLOT(onAudioVolumeIndication(QVariantList))},
    {"onAudioDeviceVolumeChanged", SLOT(onAudioDeviceVolumeChanged(QVariantList))},
    {"CallBackMediaMessage", SLOT(onStreamMessage(QVariantList))},
    {"StreamMessageError", SLOT(onStreamMessageError(QVariantList))},
    {"MessageChannelReceive", SLOT(onMessageChannelReceive(QVariantList))},
    {"FirstRemoteVideoDecoded", SLOT(onFirstRemoteVideoDecoded(QVariantList))},
    {"UserOffline", SLOT(onUserOffline(QVariantList))},
    {"UserJoined", SLOT(onUserJoined(QVariantList))},
    {"onError", SLOT(onError(QVariantList))},
    {"onAudioDeviceStateChanged", SLOT(onAudioDeviceStateChanged(QVariantList))},
    {"onVideoDeviceStateChanged", SLOT(onVideoDeviceStateChanged(QVariantList))},
    {"ssoundResult", SLOT(onsXsoundResult(QVariantList))},
    {"lumEvaluationResult", SLOT(onsXsoundResult(QVariantList))},
    {"ssoundVolume", SLOT(onCurrentVolume(QVariantList))},
    {"timeState", SLOT(onTimeState(QVariantList))},
    {"IsShelter", SLOT(onIsShelter(QVariantList))},
    {"CtrlAddBean", SLOT(onCtrlAddBean(QVariantList))},
    {"onAudioEffectFinished", SLOT(onAudioEffectFinished(QVariantList))},
    {"upLoadDoat", SLOT(onUpLoadDoat(QVariantList))},
    {"onPlayFaild", SLOT(onPlayFaild(QVariantList))},
    // The recognition handle publishes its reply under this name.
    {"speechlinkResult", SLOT(onLumAsrResult(QVariantList))},
    {"roomToast", SLOT(onRoomToast(QVariantList))},
};

// The events a closing window stops taking; the speech volume, tracking and recognition events stay
// until the window is gone.
const char* const kUnsubscribedAtClose[] = {
    "CallBackMediaMessage", "StreamMessageError", "MessageChannelReceive", "FirstRemoteVideoDecoded",
    "UserOffline", "UserJoined", "onError", "onAudioDeviceStateChanged", "onVideoDeviceStateChanged",
    "ssoundResult", "lumEvaluationResult", "timeState", "IsShelter", "CtrlAddBean", "onAudioEffectFinished",
    "onPlayFaild", "onAudioDeviceVolumeChanged", "AudioVolumeIndication", "roomToast"};

// Ids observed in registerObservers; unregisterObservers drops them all at once with
// removeObserver(this), so this list is used only when adding.
const int kObservedIds[] = {
    LUM_SCS_ID_QUALITY_LEVEL,        LUM_SCS_ID_SEND_CLASSOVER,         LUM_HTTP_ID_GET_POSITION,
    LUM_SCS_ID_GET_VUZEVUDFOIMAGE,   LUM_SCS_ID_REMOTE_LOGIN,           LUM_SCS_ID_ATTEND_SUCCESS,
    LUM_SCS_ID_LEAVE_RESULT,         LUM_SCS_ID_GET_TRANSFERDATA,       LUM_SCS_ID_SELECT_RESULT,
    LUM_HTTP_ID_ATTEND_ROOM,         LUM_HTTP_ID_GET_BEANINFO,          LUM_SCS_ID_BEAN_NOTICE,
    LUM_HTTP_ID_USER_JOINORLEAVE_ROOM, LUM_SCS_ID_OTHER_JOINORLEAVE_STATE, LUM_SCS_ID_DEVICE_CHANGED,
    LUM_SCS_ID_VIDEO,                LUM_SCS_ID_PAGETURN,               LUM_SCS_ID_CLEARALL,
    LUM_SCS_ID_SHOWQUESTION,         LUM_SCS_ID_MUTEAUDIO,              LUM_SCS_ID_VIDEOOPEN,
    LUM_SCS_ID_QUESTIONTRANSER,      LUM_SCS_ID_HEADMOVE,               LUM_SCS_ID_ROOMCONFIG,
    LUM_SCS_ID_TEACHER_MICMUTE,      LUM_SCS_ID_TEACHER_CAMERAMUTE,     LUM_SCS_ID_REFRESHIMAGE,
    LUM_SCS_ID_ALLSEND_BEAN,         LUM_SCS_ID_UPWARD_THUMBUP,         LUM_SCS_ID_BARRAGE_MESSAGE,
    LUM_SCS_ID_NATIVESYNCH_MESSAGE,  LUM_HTTP_ID_GET_MEDIAMESSAGE,      LUM_SCS_ID_USER_CONNECTMIC,
    LUM_SCS_ID_OTHER_CONNECTMIC,     LUM_HTTP_CONNECTMIC_CALLBACK,      LUM_SCS_ID_CONNECTMIC_MOVEWND,
    LUM_HTTP_ID_USER_OVERCONNECTMIC, LUM_HTTP_ID_CHECK_CONNECTMICSTATE};

// Both read the global data anew on every call, so they follow any change made after the window
// was built.
quint64 ownUid() { return XGlobalData::instance()->getCurUserInfo().uid; }
int liveId() { return XGlobalData::instance()->getLiveInfo().liveId; }

}  // namespace

XDTClassRoom::XDTClassRoom(QWidget* parent) : QFrame(parent) {
  ui.setupUi(this);
  setFocusPolicy(Qt::ClickFocus);
  // Runs before the geometry is set, so the size stored in the global data is the form's 1229 by
  // 861 from setupUi, not the desk size set below.
  registerObservers();
  setWindowTitle(QStringLiteral("LessonHall"));
  // A second classroom process finds this window by its title and brings it to the front.
  m_titleServer = new platform::TitledWindowServer(this, windowTitle(), this);
  // listen fails when another window already holds the title; the window still opens, and only a
  // warning is logged.
  if (!m_titleServer->listen())
    LUM_LOG_WARNING("XDTClassRoom", "XDTClassRoom", __LINE__) << "window title already held by another window";
  const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
  LUM_LOG_INFO("XDTClassRoom", "XDTClassRoom", __LINE__) << "desk availableGeometry: " << desk;
  // The available area of the primary screen leaves out the taskbar.
  setGeometry(desk);
  startTrackingLogger();
}

XDTClassRoom::~XDTClassRoom() {
  delete m_classHelp;
  xImageFactory::instance()->forget(this);
  m_cpuCounter.close();
  // closeEvent has already reset the device pointers, so this call only closes devices when the
  // window is destroyed without having been closed.
  closeDevices();
}

void XDTClassRoom::startTrackingLogger() {
  DotLogInitParams params;
  params.name = L"LessonHall_GlobalLog";
  // The uploader argument is the GlobalLog folder under the app data directory; the uploader is
  // the logshipper library beside the executable.
  params.uploaderArg = platform::utf8ToWide(platform::joinPath(ComFunction::appDataDir().toStdString(), "GlobalLog/"));
  params.uploaderPath = platform::utf8ToWide(platform::joinPath(QCoreApplication::applicationDirPath().toStdString(),
                                                                platform::libraryFileName("logshipper.dll")));
  params.workDir = L"";
  params.flags = 1;
  params.batchSize = 50;
  // 180000 ms is three minutes between uploads; records go in batches of 50.
  params.uploadPeriodMs = 180000;
  dotLogInit(params);
  dotLogSetSessionCheck(true);
}

void XDTClassRoom::registerObservers() {
  for (const BusEvent& event : kBusEvents) eosSubscribe(event.name, this, event.slot);
  XGlobalData::instance()->windowHeight = height();
  XGlobalData::instance()->windowWidth = width();
  for (int id : kObservedIds) CNotificationCenter::instance()->addObserver(id, this);
}

void XDTClassRoom::unregisterObservers() {
  CNotificationCenter::instance()->removeObserver(this);
  // The slot for each dropped name comes from the matching kBusEvents entry; a name absent from
  // that table is skipped without notice.
  for (const char* name : kUnsubscribedAtClose) {
    for (const BusEvent& event : kBusEvents) {
      if (qstrcmp(event.name, name) == 0) eosUnsubscribe(event.name, this, event.slot);
    }
  }
}

void XDTClassRoom::initRoom() {
  // The tile manager must exist first: registerFrameObservers inside initMediaSdk returns early
  // without it, and the teacher tile below is created through it.
  initVideoWndMgr();
  // Each mark comes right after the step its name describes.
  platform::markStart("tile-manager");
  // Asks for 1234 by 560 scaled to the screen; initH5Widget then fits the page's 1234 to 560 shape
  // inside that size.
  initH5Widget(QSize(static_cast<int>(ComFunction::scaledWidth(1234)), static_cast<int>(ComFunction::scaledHeight(560))));
  platform::markStart("courseware-page");
  initMediaSdk();
  platform::markStart("rtc");
  LUMLiveNetMgr::instance()->connectToScsServer(liveId(), 0);
  platform::markStart("long-connection");
  m_videoWndMgr->createTeacherWnd();
  m_videoWndMgr->initJoinLive();
  platform::markStart("teacher-tile-and-join");
  // The device objects exist only once initMediaSdk has made them; before that the pointers are
  // null and initDevices skips them.
  initDevices();
  initTitleBar();
  platform::markStart("devices-and-title-bar");
  m_cpuCounter.open();
  // The timer is made only once, so a repeated initRoom adds no second timer; m_reportPeriod is
  // read from the live info only at that moment.
  if (!m_globalTimer) {
    m_globalTimer = new QTimer(this);
    m_globalTimer->setObjectName(QStringLiteral("globalTimer"));
    m_globalTimer->setInterval(1000);
    connect(m_globalTimer, &QTimer::timeout, this, &XDTClassRoom::onGlobalTimeout);
    m_reportPeriod = XGlobalData::instance()->getLiveInfo().noticeTimeInterval;
    m_globalTimer->start();
  }
  initImageFactory();
  update();
  platform::markStart("room-set-up");
}

void XDTClassRoom::initVideoWndMgr() {
  m_videoWndMgr = new XVideoWndMgr(this);
  m_videoWndMgr->setMediaFacade(media());
  m_videoWndMgr->enableZegoExternalRender();
  // The manager's signals drive the window: tile positions, stage changes, join success, reload
  // requests and the connect-mic toast.
  connect(m_videoWndMgr, &XVideoWndMgr::sigUpdateTeacherWndPos, this, &XDTClassRoom::onUpdateTeacherWndRect);
  connect(m_videoWndMgr, &XVideoWndMgr::sigStagePos, this, &XDTClassRoom::onStagePos);
  connect(m_videoWndMgr, &XVideoWndMgr::sigDownStage, this, &XDTClassRoom::onDownStage);
  connect(m_videoWndMgr, &XVideoWndMgr::joinSuccessSingle, this, &XDTClassRoom::InitSucceed);
  connect(m_videoWndMgr, &XVideoWndMgr::sigTeacherJoinSub, this, &XDTClassRoom::onTeacherJoinSub);
  connect(m_videoWndMgr, &XVideoWndMgr::reloadClassroom, this, &XDTClassRoom::reloadClassroom);
  connect(m_videoWndMgr, &XVideoWndMgr::hideConnectToast, this, &XDTClassRoom::connectToast);
}

void XDTClassRoom::initH5Widget(QSize size) {
  // One page per window: a second call keeps the first page.
  if (m_h5Widget) return;
  // Without a browser engine the page could never load.
  if (!lumwebengine::engineRunning()) {
    LUM_LOG_WARNING("XDTClassRoom", "initH5Widget", __LINE__) << "no browser engine runs: no courseware page";
    return;
  }
  QSize pageSize(1234, 560);
  // Worked example: for a requested 2468 by 1000, the height limits first, so 1234 by 560 becomes
  // 2203 by 1000 (1000 × 1234 / 560, truncated).
  pageSize.scale(size, Qt::KeepAspectRatio);
  XGlobalData* data = XGlobalData::instance();
  m_h5Widget = new LumH5Widget(data->getFeConfig().iframePath, data->getCourseWarePath(), pageSize, ui.docmentWnd);
  ui.docmentWnd->layout()->addWidget(m_h5Widget);
  // The teacher's commands reach the page through its classroom face.
  setCoursewarePage(m_h5Widget);
  connect(m_h5Widget, &LumH5Widget::H5PrevPage, this, &XDTClassRoom::onCallbackLastPage);
  connect(m_h5Widget, &LumH5Widget::H5NextPage, this, &XDTClassRoom::onCallbackNextPage);
  connect(m_h5Widget, &LumH5Widget::loginDialog, this, &XDTClassRoom::onLoginDialog);
  connect(m_h5Widget, &LumH5Widget::sigRqRoomPlayEffect, this, &XDTClassRoom::slotRqRoomPlayEffect);
  connect(m_h5Widget, &LumH5Widget::sigRqRoomStopEffect, this, &XDTClassRoom::slotRqRoomStopEffect);
  connect(m_h5Widget, &LumH5Widget::sigRqRoomPauseEffect, this, &XDTClassRoom::slotRqRoomPauseEffect);
  connect(m_h5Widget, &LumH5Widget::sigRqRoomResumeEffect, this, &XDTClassRoom::slotRqRoomResumeEffect);
  connect(m_h5Widget, &LumH5Widget::sigRqRoomStopAllEffects, this, &XDTClassRoom::slotRqRoomStopAllEffects);
  connect(m_h5Widget, &LumH5Widget::sigRqRoomPauseAllEffects, this, &XDTClassRoom::slotRqRoomPauseAllEffects);
  connect(m_h5Widget, &LumH5Widget::sigRqRoomResumeAllEffects, this, &XDTClassRoom::slotRqRoomResumeAllEffects);
}

XMeidaFactory* XDTClassRoom::media() const { return XMeidaFactory::instance(); }

void XDTClassRoom::initMediaSdk() {
  XMeidaFactory* factory = media();
  const XMediaSdkInfo sdk = XGlobalData::instance()->getMediaSdkInfo();
  factory->create(sdk.sdkType, sdk.appId, sdk.token);
  factory->configureBeforeJoin(0);
  factory->enableVideo(true);
  // The local microphone stream starts muted; local video is switched off only when the SDK info
  // is not in duplex mode.
  factory->muteLocalAudioStream(true);
  factory->enableWebSdkInteroperability(true);
  factory->configureAudio(2);
  if (!sdk.duplexMode) factory->enableLocalVideo(false);
  // The device objects are made before the log folder check, so initDevices finds them even when
  // the return below skips binding them to the engine.
  m_speaker = std::make_unique<CAgoraSpeakerDevices>();
  m_mic = std::make_unique<CAgoraMicDevices>();
  m_camera = std::make_unique<CAgoraCameraDevices>();
  const QString logs = XGlobalData::logsPath();
  // When the log folder cannot be made, the log file, volume indication, data stream, device
  // binding and frame observers are all left out.
  if (!QDir().mkpath(logs)) {
    LUM_LOG_WARNING("XDTClassRoom", "initMediaSdk", __LINE__) << "cannot create the log folder" << logs;
    return;
  }
  // The file name carries the current date in yyyy_MM_dd form, so runs on the same day name the
  // same file.
  factory->setLogFile(QDir(logs).filePath(QDateTime::currentDateTime().toString("yyyy_MM_dd") + "_mediasdk.log"));
  factory->enableAudioVolumeIndication(400, 5);
  // The stream id is kept here and also copied into the global data.
  m_dataStreamId = factory->createDataStream();
  XGlobalData::instance()->dataStreamId = m_dataStreamId;
  bindDevices();
  registerFrameObservers();
}

void XDTClassRoom::registerFrameObservers() {
  agora::rtc::IRtcEngine* engine = CAgoraObject::getEngine();
  if (!engine || !m_videoWndMgr) return;
  void* inter = nullptr;
  // A nonzero result or a null pointer means there is no media engine to register with; the window
  // then runs without frame observers.
  if (engine->queryInterface(agora::rtc::kMediaEngine, &inter) != 0 || !inter) return;
  // The manager takes both back from the engine before it deletes them.
  auto* mediaEngine = static_cast<agora::media::IMediaEngine*>(inter);
  mediaEngine->registerAudioFrameObserver(m_videoWndMgr->audioFrameObserver());
  mediaEngine->registerVideoFrameObserver(m_videoWndMgr->videoFrameObserver());
  mediaEngine->release();
}

void XDTClassRoom::bindDevices() {
  // Null with the ZEGO product or without the SDK library: the objects stay unusable and every choice
  // made through them is refused.
  agora::rtc::IRtcEngine* engine = CAgoraObject::getEngine();
  // Each result is only logged: a failed device does not stop the others or the room.
  const bool speaker = m_speaker->create(engine);
  const bool mic = m_mic->create(engine);
  const bool camera = m_camera->create(engine);
  LUM_LOG_INFO("XDTClassRoom", "initMediaSdk", __LINE__)
      << "devices bound: speaker" << speaker << "microphone" << mic << "camera" << camera;
}

void XDTClassRoom::initDevices() {
  const XGlobalData* data = XGlobalData::instance();
  LUM_LOG_INFO("XDTClassRoom", "initDevices", __LINE__)
      << "AudioId" << data->getAudioId() << "MicrophoneId" << data->getMicrophoneId() << "CaremaName"
      << data->getCaremaName();
  // Speaker and microphone are picked by the ids stored in the global data.
  if (m_speaker) m_speaker->setCurDevice(data->getAudioId());
  if (m_mic) m_mic->setCurDevice(data->getMicrophoneId());
  if (!m_camera) return;
  // The launcher names the camera, not its id; a single camera is the engine's choice already.
  const int count = m_camera->deviceCount();
  if (count == 1) return;
  // Every camera with a matching name is selected in turn, so of two with the same name the last
  // one wins; when none matches, the engine's choice stays.
  for (int index = 0; index < count; ++index) {
    QString name;
    QString id;
    if (m_camera->getDevice(index, name, id) && name == data->getCaremaName()) m_camera->setCurDevice(id);
  }
}

// Each object is closed before its pointer is reset, and a reset pointer is skipped next time, so
// a second call does nothing.
void XDTClassRoom::closeDevices() {
  if (m_camera) m_camera->close();
  m_camera.reset();
  if (m_mic) m_mic->close();
  m_mic.reset();
  if (m_speaker) m_speaker->close();
  m_speaker.reset();
}

void XDTClassRoom::sendIPCMsg(QByteArray json) {
  // The launcher is looked up by its window title on every send, so a launcher that was started
  // again is still found.
  platform::TitledWindow launcher = platform::TitledWindow::find(launcherreports::kLauncherWindowTitle);
  if (launcher.handle())
    LUM_LOG_INFO(kIpcModule, kIpcTag, __LINE__) << "FindWindowW return HWND,the hwnd is " + QString::number(launcher.handle());
  else
    LUM_LOG_INFO(kIpcModule, kIpcTag, __LINE__) << "FindWindowW return NULL";
  // A handle that no longer names a live window gets no message; the message text is logged either
  // way.
  if (launcher.isWindow()) {
    LUM_LOG_INFO(kIpcModule, kIpcTag, __LINE__) << "IsWindow return true";
    // The answer is not looked at; a launcher that does not take the message in time is given up on.
    launcher.sendCopyData(launcherreports::IPC_COPYDATA_ID, json, launcherreports::kSendTimeoutMs);
  } else {
    LUM_LOG_INFO(kIpcModule, kIpcTag, __LINE__) << "IsWindow return false";
  }
  LUM_LOG_INFO(kIpcModule, kIpcTag, __LINE__) << "send sendIPCMsg msg is " + QString::fromUtf8(json);
}

void XDTClassRoom::InitSucceed() {
  // The flag makes the launcher hear of success only once, even when the join signal fires again.
  if (m_initSucceedSent) return;
  m_initSucceedSent = true;
  LUM_LOG_INFO(kIpcModule, kIpcTag, __LINE__) << "Room init InitSucceed!";
  sendIPCMsg(launcherreports::initSucceed());
}

void XDTClassRoom::reportInitError(QString msg, int errorCode) {
  LUM_LOG_INFO(kIpcModule, kIpcTag, __LINE__) << "Room init failed!";
  // The error is sent before close(), and closeEvent then sends its own roomExit message, so the
  // launcher sees the error first and the exit after it.
  sendIPCMsg(launcherreports::initError(msg, errorCode));
  onCloseLiveRoom();
}

void XDTClassRoom::reloadClassroom() {
  LUM_LOG_INFO(kIpcModule, kIpcTag, __LINE__) << "reloadClassroom!";
  // As with an init error, the reload message goes out ahead of the roomExit message that closing
  // sends.
  sendIPCMsg(launcherreports::reloadClassroom());
  onCloseLiveRoom();
}

void XDTClassRoom::backLogin() {
  // A login box that is still open is closed first; clear() empties the guarded pointer even when
  // the box is already gone.
  if (m_loginBox) m_loginBox->close();
  m_loginBox.clear();
  LUM_LOG_INFO(kIpcModule, kIpcTag, __LINE__) << "backLogin";
  sendIPCMsg(launcherreports::backLogin());
  onCloseLiveRoom();
}

void XDTClassRoom::onCloseLiveRoom() {
  LUM_LOG_INFO("XDTClassRoom", "onCloseLiveRoom", __LINE__) << "onCloseLiveRoom";
  // Triggers closeEvent, which does the actual teardown.
  close();
}

void XDTClassRoom::studentClassOver(QString value) {
  // Empty text is ignored; a class-over for another live id is logged and dropped.
  if (value.isEmpty()) return;
  const SignalPayload message = SignalPayload::parse(value);
  // The live id may come as a number or as text, and so may the countdown's length.
  const QString received = message.vtext("liveId");
  if (received != XGlobalData::instance()->getLiveIdString()) {
    LUM_LOG_INFO("XDTClassRoom", "studentClassOver", __LINE__) << "studentClassOver" << received;
    return;
  }
  // The countdown is parented to the window and closes the room when it ends; timeInterval gives
  // its length in seconds.
  auto* countdown = new loadingDlg(this);
  connect(countdown, &loadingDlg::timeEnd, this, &XDTClassRoom::onCloseLiveRoom);
  countdown->setSeconds(message.num32("timeInterval"));
  countdown->start();
}

void XDTClassRoom::onIsCloseRoom(bool isClassOverTime) {
  // The box is parented to the window's parent; the QPointer lets each handler close the box only
  // while it still exists.
  auto* box = new XMessageBox(parentWidget());
  QPointer<XMessageBox> guard(box);
  // In both branches only sigClose closes the room, while sigCancle closes just the box. Tracking
  // events are sent on showing, closing and cancelling only in the class-over-time branch; the
  // other branch sends one only on closing.
  if (isClassOverTime) {
    connect(box, &XMessageBox::sigClose, this, [this, guard] {
      sendDotEvent("NB_E18_2_2");
      if (guard) guard->close();
      onCloseLiveRoom();
    });
    connect(box, &XMessageBox::sigCancle, this, [this, guard] {
      sendDotEvent("NB_E18_1_2");
      if (guard) guard->close();
    });
    sendDotEvent("NB_E18_0_1");
    box->setText(QString::fromUtf8("真的要退出直播间吗？"));
  } else {
    connect(box, &XMessageBox::sigClose, this, [this, guard] {
      sendDotEvent("NB_E46_14_2");
      if (guard) guard->close();
      onCloseLiveRoom();
    });
    connect(box, &XMessageBox::sigCancle, this, [guard] {
      if (guard) guard->close();
    });
    box->setText(QString::fromUtf8("还未下课，确认退出教室？"));
  }
  box->setOkText(QString::fromUtf8("退出教室"));
  box->setCancleText(QString::fromUtf8("继续听课"));
  box->setEffect(2, 10);
  box->show();
}

void XDTClassRoom::startLogShipService() {
  // The cookie travels in the program's environment, not on its command line where other users could
  // read it; LogShipService takes it from there when its first argument is empty.
  const LUMLiveNetMgr::LogShipCommand command =
      LUMLiveNetMgr::instance()->logShipCommand(ownUid(), liveId(), XGlobalData::appDataPath());
  LUMLiveNetMgr::instance()->uploadLogs(command.program, command.arguments, command.environment);
}

void XDTClassRoom::closeEvent(QCloseEvent* event) {
  // A second close, whether from close() again or from the system, skips the teardown and only
  // closes.
  if (m_closed) {
    QFrame::closeEvent(event);
    return;
  }
  m_closed = true;
  // Let go of what answers and pushes the room: a snapshot, a playback answer or a pushed item that
  // comes from now on finds no receiver, so nothing is opened, joined or muted in a room being left.
  unregisterObservers();
  releaseImageFactory();
  // The launcher hears of the exit after the observers are gone and before any channel is left.
  sendIPCMsg(launcherreports::roomExit());
  XConnectMicInfo& connectMic = XGlobalData::instance()->getConnectMicInfo();
  // Only when this student is the connect-mic peer of type 1: the state is set to 2 and -1 and the
  // server is told, then the tile manager closes the mic and clears this student's videos.
  if (connectMic.connectMicType == 1 && connectMic.peer.uid == ownUid()) {
    XGlobalData::instance()->setConnectMicState(2, -1);
    LUMLiveNetMgr::instance()->connectMic(static_cast<qint64>(ownUid()), liveId());
    if (m_videoWndMgr) {
      m_videoWndMgr->closeConnectMic();
      m_videoWndMgr->clearStuVideos(ownUid(), connectMic.peerGroupId);
    }
  }
  // The sub channel is left before the main one.
  leaveSubChannel();
  leaveChannel();
  LUMLiveNetMgr::instance()->leaveRoom(liveId(), XVideoWndMgr::kStudentRole);
  closeDevices();
  LogManager::instance()->release();
  startLogShipService();
  QFrame::closeEvent(event);
}

void XDTClassRoom::leaveChannel() {
  media()->leaveChannel();
  // For sdkType 2 the stream service is also called; the only difference from leaveSubChannel is
  // the second argument, 1 here and 2 there.
  if (XGlobalData::instance()->getMediaSdkInfo().sdkType == 2) {
    LUMLiveNetMgr::instance()->streamService(XVideoWndMgr::kStudentRole, 1, 2, XGlobalData::instance()->getCurGroupId(),
                                             liveId(), static_cast<qint64>(ownUid()));
  }
}

void XDTClassRoom::leaveSubChannel() {
  media()->leaveSubChannel();
  if (XGlobalData::instance()->getMediaSdkInfo().sdkType == 2) {
    LUMLiveNetMgr::instance()->streamService(XVideoWndMgr::kStudentRole, 2, 2, XGlobalData::instance()->getCurGroupId(),
                                             liveId(), static_cast<qint64>(ownUid()));
  }
}

void XDTClassRoom::changeEvent(QEvent* event) {
  // On each window-state change the bean animation and the video player are restored and the
  // window repainted, before the base class sees the event.
  if (event->type() == QEvent::WindowStateChange) {
    LUM_LOG_INFO("XDTClassRoom", "changeEvent", __LINE__) << "windowState: " << static_cast<int>(windowState());
    restoreBeanGif();
    restoreVideoPlayer();
    update();
  }
  QFrame::changeEvent(event);
}

void XDTClassRoom::connectToast(bool state) {
  // Any current toast is deleted first, so at most one exists; false only removes it.
  delete m_connectToast;
  m_connectToast = nullptr;
  if (!state) return;
  m_connectToast = new XConnectmicLoading(this);
  m_connectToast->setText(QString::fromUtf8("老师对你发起连麦，连接中..."));
  m_connectToast->show();
}

void XDTClassRoom::deviceAbnormal(const QVariantList& params) {
  // Needs id, type and state, and a shorter list is ignored. Types 0, 1 and 4 pick one device
  // word, 2 and 3 another; any other type leaves the word empty, so the toast carries only the
  // state text. Only states 2 and 8 show a toast.
  if (params.size() < 3) return;
  const QString id = params[0].toString();
  const int type = params[1].toInt();
  const int state = params[2].toInt();
  LUM_LOG_INFO("XDTClassRoom", "deviceAbnormal", __LINE__) << "id=" << id << "type=" << type << "state=" << state;
  QString text;
  if (type == 0 || type == 1 || type == 4) text = QString::fromUtf8("麦克风");
  if (type == 2 || type == 3) text = QString::fromUtf8("摄像头");
  if (state == 2) showToast(text + QString::fromUtf8("被禁用，请开启使用后重启直播间"));
  if (state == 8) showToast(text + QString::fromUtf8("已切换，请检查设备是否正常"));
}

void XDTClassRoom::showToast(QString text) {
  // Empty text shows nothing.
  if (text.isEmpty()) return;
  LUM_LOG_INFO("XDTClassRoom", "showToast", __LINE__) << "showToast" << text;
  auto* toast = new XToastWidget(this);
  toast->setToastText(breakToastText(text));
  toast->setGeometry(x(), y(), width(), height());
  toast->setBigStyle();
  toast->show();
}

void XDTClassRoom::sendDotEvent(QString eventId, const QMap<QString, QString>& fields) {
  try {
    std::map<std::string, std::string> record;
    // Caller fields are copied first, so the fixed keys set below overwrite any caller field of
    // the same name.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
      record[it.key().toStdString()] = it.value().toStdString();
    const XGlobalData* data = XGlobalData::instance();
    record["appId"] = "aulavo";
    record["courseID"] = std::to_string(data->getLiveInfo().courseId);
    record["liveID"] = std::to_string(data->getLiveInfo().liveId);
    record["uid"] = std::to_string(data->getCurUserInfo().uid);
    // The page number is added only when a page object is set.
    if (m_page) record["pagination"] = std::to_string(m_page->getCurPage());
    dotLogEvent(eventId.toStdString(), record);
  } catch (const std::exception&) {
  }
}

void XDTClassRoom::onUpLoadDoat(QVariantList params) {
  // Only the first item is used, as the event id; an empty list sends nothing.
  if (!params.isEmpty()) sendDotEvent(params[0].toString());
}

void XDTClassRoom::onRoomToast(QVariantList params) {
  // Only the first item is shown; an empty list shows nothing.
  if (!params.isEmpty()) showToast(params[0].toString());
}

// The video-window manager never emits sigTeacherJoinSub (the teacher's tile is its own business), and
// nothing calls onCollection: both stay empty.
void XDTClassRoom::onTeacherJoinSub() {}
void XDTClassRoom::onCollection() {}
