/*
 * Hosts the lesson-list web page in a full-screen window and answers its calls. The constructor
 * sets up usage logging, notification observers, the report listener, the page address and the
 * page, in that order. Network answers arrive in notified, where a live-info answer starts the
 * courseware check; a complete cache emits openClassRoomSignal at once, otherwise the page is told
 * to start a download. The animation, the exit box and the remote-login box are each held in one
 * member, and a new one either replaces the old or defers to it.
 */
#include "dtshellclasslistdlg.h"
#include "platform/maskedtext.h"

#include "classlistpagebridge.h"
#include "outsideobject.h"
#include "ui_lumshellmaindlg.h"

#include "cnotificationcenter.h"
#include "comfunction.h"
#include "device/devicesetting.h"
#include "dotlog.h"
#include "geosobserverscheduler.h"
#include "logline.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "xstreamdata.h"

#include <platform/nativemessage.h>
#include <platform/paths.h>
#include <platform/secretmask.h>
#include <platform/startmarks.h>
#include <platform/textconv.h>
#include <platform/titledwindow.h>

#include <widgetkit/xframeanimations.h>
#include <widgetkit/xmessageboxes.h>
#include <widgetkit/xshadows.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#define CLASSLIST_LOG LUM_LOG_INFO("DTShellClassListDlg", __func__, __LINE__)
#define CLASSLIST_WARN LUM_LOG_WARNING("DTShellClassListDlg", __func__, __LINE__)

namespace {

const char kTitle[] = "LessonLobby";
// registerObservers subscribes this window to each of these ids, and notified handles exactly
// these four.
const int kObservedIds[] = {LUM_HTTP_ID_GET_LIVEINFO, LUM_HTTP_ID_GET_UPGRADE, LUM_HTTP_ID_REMOTE_LOGIN,
                            LUM_HTTP_ID_STUDENTINFO};

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

DTShellClassListDlg::DTShellClassListDlg(QWidget* parent) : DTShellMainDlg(parent) {
  setWindowTitle(QString::fromLatin1(kTitle));
  m_central = new QWidget(this);
  m_central->setObjectName(QStringLiteral("classListCentralWidget"));

  DotLogInitParams params;
  params.name = L"LessonLobby_GlobalLog";
  params.uploaderPath = platform::utf8ToWide(platform::joinPath(
      QCoreApplication::applicationDirPath().toStdString(), platform::libraryFileName("logshipper.dll")));
  params.uploaderArg = platform::utf8ToWide(platform::joinPath(ComFunction::appDataDir().toStdString(), "GlobalLog/"));
  params.flags = 1;
  params.batchSize = 50;
  params.uploadPeriodMs = 180000;
  params.workDir = L"";
  dotLogInit(params);
  dotLogSetSessionCheck(true);

  auto* layout = new QHBoxLayout(m_central);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  setContentWidget(m_central);

  // setWindowFlags replaces the whole flag set, so flags set earlier, by this class or its bases,
  // do not carry over.
  setWindowFlags(Qt::WindowFlags(0xE801));
  // Assumes a primary screen exists; the window is pinned to its available area, e.g. 1920 x 1040
  // on a 1920 x 1080 screen with a 40-pixel taskbar.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  setFixedSize(screen.width(), screen.height());

  // The bridge must exist before createPage, which hands it to the page as the object its script
  // calls.
  m_bridge = new ClassListPageBridge(this);
  registerObservers();
  m_reportServer = std::make_unique<platform::TitledWindowServer>(this, QString::fromLatin1(kTitle));
  // A failed listen is only logged, and the window carries on without it.
  if (!m_reportServer->listen()) CLASSLIST_WARN << "the classroom's reports cannot reach this window";
  iniSetting();
  createPage();
}

DTShellClassListDlg::~DTShellClassListDlg() {
  removePage();
  CNotificationCenter::instance()->removeObserver(this);
  delete m_coursewareMgr;
  m_coursewareMgr = nullptr;
  dotLogRunUploader(false, kDotLogInfinite);
  dotLogUninit();
}

QObject* DTShellClassListDlg::pageBridge() const { return m_bridge; }

void DTShellClassListDlg::registerObservers() {
  for (int id : kObservedIds) CNotificationCenter::instance()->addObserver(id, this);
  eosSubscribe("MediaPlayerStop", this, SLOT(onMediaPlayerStop(QVariantList)));
  eosSubscribe("CameraError", this, SLOT(onCameraError(QVariantList)));
  eosSubscribe("LocalVideoFrame", this, SLOT(onLocalVideoFrame(QVariantList)));
  eosSubscribe("deviceVolumn", this, SLOT(onDeviceVolume(QVariantList)));
}

void DTShellClassListDlg::iniSetting() {
  xStreamData* data = xStreamData::instance();
  LUMLiveNetMgr::instance()->setAppHost(data->apphost());
  // Example: apphost "<host>" with openDev set gives
  // "<host>/tidal-bayhall/view/student?openDev=1"; openDev is then reset, so only the first page
  // address built carries it.
  m_pageUrl = data->apphost() + QStringLiteral("/tidal-bayhall/view/student") + QStringLiteral("?") +
              (data->openDev() != 0 ? QStringLiteral("openDev=1") : QStringLiteral("openDev=0"));
  data->setOpenDev(0);
  CLASSLIST_LOG << "url=" << platform::maskedForLog(m_pageUrl);
}

void DTShellClassListDlg::createPage() {
  // Only one page lives at a time; if create returns null, m_page stays null and every
  // sendPageEvent is dropped.
  removePage();
  ClassListPage* page = ClassListPage::create(this, m_pageUrl, m_bridge, QStringLiteral("QCefClient"));
  if (!page) {
    CLASSLIST_WARN << "no page could be made for" << platform::maskedForLog(m_pageUrl);
    return;
  }
  m_page = page;
  m_central->layout()->addWidget(page);
  connect(page, &ClassListPage::LoadFinish, this, &DTShellClassListDlg::onClassListLoadFinished);
  connect(page, &ClassListPage::LoadError, this, &DTShellClassListDlg::showError);
}

void DTShellClassListDlg::removePage() {
  if (!m_page) return;
  ClassListPage* page = m_page;
  page->clearFocus();
  if (m_central && m_central->layout()) m_central->layout()->removeWidget(page);
  // m_page is cleared before the delete, so nothing reached during the page's destruction sees a
  // dying page.
  m_page = nullptr;
  delete page;
}

void DTShellClassListDlg::sendPageEvent(const QString& name, const QVariantMap& payload) {
  if (m_page) m_page->sendJSEvent(name, payload);
}

void DTShellClassListDlg::showAndReload() {
  // The page is told to reload through its own script event rather than by a new URL load.
  sendPageEvent(QStringLiteral("jsReload"), QVariantMap());
  show();
  raise();
  activateWindow();
}

void DTShellClassListDlg::loadLoginPage() {
  LUMLiveNetMgr::instance()->clearCookies();
  if (m_page) {
    m_page->loadUrl(xStreamData::instance()->apphost() +
                    QStringLiteral("/tidal-bayhall/view/login?role=%1").arg(xStreamData::instance()->role()));
  }
  show();
  raise();
  activateWindow();
}

void DTShellClassListDlg::closeExitBox() {
  if (!m_exitBox) return;
  XMessageBox* box = m_exitBox.data();
  // The member is cleared before close(), so a call back into closeExitBox from the box's own
  // signals finds nothing to do.
  m_exitBox = nullptr;
  box->close();
  // deleteLater rather than delete, because this can run inside a handler of the box's own signal.
  box->deleteLater();
}

void DTShellClassListDlg::requestRoomInitLater() {
  if (!m_roomInitTimer) {
    m_roomInitTimer = new QTimer(this);
    m_roomInitTimer->setObjectName(QStringLiteral("roomInitTimer"));
    m_roomInitTimer->setSingleShot(true);
    connect(m_roomInitTimer, &QTimer::timeout, this, [] {
      LUMLiveNetMgr::instance()->roomInit(xStreamData::instance()->liveId(), xStreamData::instance()->role());
    });
  }
  // Restarting the single-shot timer postpones the call: requests at 0 s and 3 s give one roomInit
  // at 8 s, using the live id and role read at that moment.
  m_roomInitTimer->start(5000);
}

void DTShellClassListDlg::Hide() { hide(); }

void DTShellClassListDlg::notified(int notificationId, int ret, QString value) {
  switch (notificationId) {
    // A remote-login notice opens the login box whatever ret holds.
    case LUM_HTTP_ID_REMOTE_LOGIN:
      rqLoginDialog(QVariantMap());
      CLASSLIST_LOG << "remote login" << ret << platform::maskedForLog(value);
      break;
    case LUM_HTTP_ID_STUDENTINFO:
      if (ret == 0) onStudentInfo(value);
      break;
    case LUM_HTTP_ID_GET_LIVEINFO:
      CLASSLIST_LOG << "live info" << ret << platform::maskedForLog(value);
      // A non-zero ret is a failure: the opening is cleared and reported, and no courseware check
      // runs.
      if (ret != 0) {
        xStreamData::instance()->clearOpening();
        errorCallback(QStringLiteral("getLiveinfo"), ret, value);
        sendDotEvent(QStringLiteral("RQ_E15_0_1"), {});
      } else {
        platform::markStart("roominit-answer");
        xStreamData::instance()->setLiveInfo(value);
        startCoursewareCheck();
      }
      break;
    case LUM_HTTP_ID_GET_UPGRADE:
      onUpgradeNotified(ret, value);
      break;
    default:
      break;
  }
}

void DTShellClassListDlg::onStudentInfo(const QString& value) {
  // Missing keys read as 0 or an empty string; the uid goes through QVariant because JSON numbers
  // are doubles.
  const QJsonObject info = readOutsideObject(value.toUtf8());
  xStreamData* data = xStreamData::instance();
  data->setUid(info.value(QStringLiteral("uid")).toVariant().toLongLong());
  data->setStudentPhone(info.value(QStringLiteral("studentPhone")).toString());
  data->setAvatar(info.value(QStringLiteral("avatar")).toString());
  data->setNickName(info.value(QStringLiteral("nickName")).toString());
}

void DTShellClassListDlg::startCoursewareCheck() {
  // An empty courseware list counts as a failed entry into the room.
  if (xStreamData::instance()->coursewareItems().isEmpty()) {
    enterRoomFaild();
    xStreamData::instance()->clearOpening();
    return;
  }
  runCoursewareManager();
}

void DTShellClassListDlg::runCoursewareManager() {
  // Any earlier manager is deleted first, so only one can report into the download slots.
  delete m_coursewareMgr;
  m_coursewareMgr = new DTCourseWareDownMgr();
  connect(m_coursewareMgr, &DTCourseWareDownMgr::sigError, this, &DTShellClassListDlg::onDownOrZipError);
  connect(m_coursewareMgr, &DTCourseWareDownMgr::sigProgress, this, &DTShellClassListDlg::onDownOrZipProgress);
  connect(m_coursewareMgr, &DTCourseWareDownMgr::sigFinish, this, &DTShellClassListDlg::onDownOrZipFinish);
  m_coursewareMgr->setCourseWareMap(xStreamData::instance()->coursewareItems());
  const bool complete = m_coursewareMgr->isComplete();
  platform::markStart("cache-checked");
  // A complete cache skips the page's download step and starts the classroom at once.
  if (complete) {
    startClassroom();
    return;
  }
  sendPageEvent(QStringLiteral("jsDownloadStart"), {{QStringLiteral("type"), QStringLiteral("course")}});
}

void DTShellClassListDlg::startClassroom() {
  // The flag is set before the signal, so slots run by openClassRoomSignal already see the
  // classroom as started.
  m_classroomStarted = true;
  emit openClassRoomSignal();
  forgetCoursewareManager();
}

void DTShellClassListDlg::forgetCoursewareManager() {
  if (!m_coursewareMgr) return;
  // Disconnecting keeps any later progress, error or finish signal of the old manager from
  // reaching this window; deleteLater lets this run from inside the manager's own finish signal.
  m_coursewareMgr->disconnect(this);
  m_coursewareMgr->deleteLater();
  m_coursewareMgr = nullptr;
}

void DTShellClassListDlg::enterRoomFaild() {
  xStreamData::instance()->clearOpening();
  xStreamData::instance()->setCloseEnabled(true);
  errorCallback(QStringLiteral("enterRoomFaild"), 1000001, QString());
  sendDotEvent(QStringLiteral("RQ_E15_0_1"), {});
}

bool DTShellClassListDlg::nativeEvent(const QByteArray& eventType, void* message, long* result) {
  // Only the translated window messages have the message layout; the platform's own events do not.
  if (eventType == platform::nativeMessageEventType() && message) {
    const auto* msg = static_cast<const platform::NativeMessage*>(message);
    if (msg->message == platform::WM_COPYDATA && msg->lParam) {
      const auto* data = reinterpret_cast<const platform::COPYDATASTRUCT*>(msg->lParam);
      if (data->dwData == kReportId) {
        // cbData bounds the text, so no terminating null is needed.
        const QString text = QString::fromUtf8(static_cast<const char*>(data->lpData), static_cast<int>(data->cbData));
        emit ipcMessage(text);
        // Returning true with result 1 reports the message as handled, and the base class never
        // sees it.
        if (result) *result = 1;
        return true;
      }
    }
  }
  return DTShellMainDlg::nativeEvent(eventType, message, result);
}

void DTShellClassListDlg::keyPressEvent(QKeyEvent* event) {
  // Escape never reaches the base class handler.
  if (event->key() == Qt::Key_Escape) return;
  DTShellMainDlg::keyPressEvent(event);
}

void DTShellClassListDlg::onClose() {
  if (!xStreamData::instance()->closeEnabled()) {
    CLASSLIST_LOG << "the close button is disabled while the classroom runs";
    return;
  }
  // Any open exit box is closed first, so at most one is shown.
  closeExitBox();
  auto* box = new XMessageBox(this);
  box->setObjectName(QStringLiteral("exitBox"));
  m_exitBox = box;
  // updating is captured when the box opens; a later change of m_updating does not alter what a
  // confirmation does.
  const bool updating = m_updating;
  box->setText(updating ? QString::fromUtf8("确认停止更新，并关闭客户端么？") : QString::fromUtf8("真的要退出直播间吗？"));
  connect(box, &XMessageBox::sigClose, this, [this, updating] {
    if (!updating) {
      // During an update the confirmation writes neither the playback record nor the usage record.
      if (m_playback.isInPlayBack == 1) sendPlaybackRecord();
      sendDotEvent(QStringLiteral("DotName"), {});
    }
    emit exitClassListProcessSignal();
    closeExitBox();
  });
  connect(box, &XMessageBox::sigCancle, this, &DTShellClassListDlg::closeExitBox);
  box->setEffect(2, 10);
  box->show();
}

void DTShellClassListDlg::sendPlaybackRecord() {
  QJsonObject record;
  // The ids are cast to qint64 because QJsonValue has no unsigned 64-bit constructor.
  record.insert(QStringLiteral("liveId"), static_cast<qint64>(m_playback.liveId));
  record.insert(QStringLiteral("studentUid"), static_cast<qint64>(m_playback.studentUid));
  record.insert(QStringLiteral("MegadataEventId"), QStringLiteral("back_play"));
  record.insert(QStringLiteral("title"), QStringLiteral("back_play"));
  record.insert(QStringLiteral("rType"), QStringLiteral("out"));
  record.insert(QStringLiteral("rTime"), QDateTime::currentSecsSinceEpoch());
  LUMLiveNetMgr::instance()->logHelper(record);
}

void DTShellClassListDlg::onMini() {
  sendDotEvent(QStringLiteral("NB_E45_6_2"), {});
  showMinimized();
}

void DTShellClassListDlg::startAnimation(const QString& prefix, const QRect& shade, bool deleteNow) {
  // A running animation is replaced: deleteNow deletes it at once; otherwise it is stopped and
  // deleted on a later event-loop pass.
  if (m_animation) {
    if (deleteNow) {
      delete m_animation;
    } else {
      m_animation->onStop();
      m_animation->deleteLater();
    }
    m_animation = nullptr;
  }
  m_animation = new xSequenceFrame(this, true);
  m_animation->setObjectName(QStringLiteral("loadingAnimation"));
  m_animation->setSize(static_cast<int>(ComFunction::scaledWidth(290)), static_cast<int>(ComFunction::scaledHeight(350)));
  // 70 frames at 83 ms each make 5810 ms, about 5.8 s, per pass through the images.
  m_animation->setMaxImageCount(70);
  m_animation->setTime(83);
  m_animation->setContinue(true);
  m_animation->setImagePath(prefix);
  m_animation->setShadowWindow(shade);
  // Closed while the list is hidden (a lesson opened while a classroom runs), the animation or its shade
  // would be the last window closed, and Qt would end the launcher with it; the launcher ends on the
  // exit request and the update's own quit only.
  m_animation->setAttribute(Qt::WA_QuitOnClose, false);
  if (CShadeWidget* shadeWindow = m_animation->shadeWindow()) shadeWindow->setAttribute(Qt::WA_QuitOnClose, false);
  m_animation->start();
}

void DTShellClassListDlg::onStartAnimation() {
  QWidget* content = ui()->contentWidget;
  // The shade covers the content widget's area in global coordinates, e.g. a 1920 x 980 content at
  // (0, 60) gives QRect(0, 60, 1920, 980).
  startAnimation(QStringLiteral("/gif/apploading/loading_"),
                 QRect(content->mapToGlobal(QPoint(0, 0)), content->size()), true);
}

void DTShellClassListDlg::enterExeAnimation() {
  // The frames lie in the program's "resources/apploading/"; the frame loader puts the program's
  // resources folder in front of the prefix itself.
  QRect shade = QGuiApplication::primaryScreen()->availableGeometry();
  // The top 50 pixels stay uncovered: on a 1920 x 1040 available area at (0, 0) the shade starts
  // at y 50 and is 990 high.
  shade.setTop(shade.top() + 50);
  startAnimation(QStringLiteral("/apploading/loading_"), shade, false);
}

void DTShellClassListDlg::onStopAnimation() {
  // Duration is the milliseconds since m_openStart, sent as text like every usage field.
  sendDotEvent(QStringLiteral("RQ_E19_0_1"), {{QStringLiteral("Duration"), QString::number(nowMs() - m_openStart)}});
  endAnimation();
}

void DTShellClassListDlg::endAnimation() {
  if (!m_animation) return;
  m_animation->onStop();
  m_animation->deleteLater();
  m_animation = nullptr;
}

void DTShellClassListDlg::onClassListLoadFinished() { onStopAnimation(); }

void DTShellClassListDlg::showError(int errorCode, QString errorMsg, QString failedUrl) {
  CLASSLIST_LOG << "page load failed" << errorCode << errorMsg << platform::maskedForLog(failedUrl);
  // The failed address is kept before the error page loads, because that load replaces what the
  // page shows.
  m_lastFailedUrl = failedUrl;
  if (m_page) m_page->loadUrl(QCoreApplication::applicationDirPath() + QStringLiteral("//resources//404page1366.html"));
}

void DTShellClassListDlg::sendDotEvent(const QString& name, QMap<QString, QString> record) {
  const xStreamData* data = xStreamData::instance();
  // The common fields are inserted after the caller's, so a caller's appId, uid or courseID is
  // overwritten; the map is a copy, so the caller's own map is untouched.
  record.insert(QStringLiteral("appId"), QStringLiteral("aulavo"));
  record.insert(QStringLiteral("uid"), QString::number(data->uid()));
  record.insert(QStringLiteral("courseID"), QString::number(data->courseId()));
  std::map<std::string, std::string> content;
  for (auto it = record.cbegin(); it != record.cend(); ++it) content[it.key().toStdString()] = it.value().toStdString();
  dotLogEvent(name.toStdString(), content);
}

void DTShellClassListDlg::rqLoginDialog(QVariantMap varMap) {
  Q_UNUSED(varMap);
  // A visible remote-login box already waiting blocks a second one; a hidden or deleted one lets a
  // new box replace it.
  if (m_remoteLoginBox && m_remoteLoginBox->isVisible()) return;
  auto* box = new XMessageBox(this);
  box->setObjectName(QStringLiteral("remoteLoginBox"));
  m_remoteLoginBox = box;
  box->setText(QString::fromUtf8("账号已在别处登陆，请重新登陆"));
  box->setBoxType(1);
  box->setOkText(QString::fromUtf8("返回登陆"));
  box->setEffect(2, 10);
  connect(box, &XMessageBox::sigClose, this, [this, box] {
    loadLoginPage();
    DeviceSetting::instance()->stopTests();
    box->close();
    // The member is cleared only if it still points to this box, so a newer box created in the
    // meantime is kept.
    if (m_remoteLoginBox == box) m_remoteLoginBox = nullptr;
  });
  box->show();
}
