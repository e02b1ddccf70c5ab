// The lesson-list window over a recording page, against the local service: the page address and load
// errors, the page slots and the events they answer with, the device test over the toolkit stand-in, the
// road of one lesson with the real courseware download and unpacking, the classroom's reports over the
// titled-window channel, the boxes and the usage records.
#include "recordingpage.h"

#include "classlistpagebridge.h"
#include "cnotificationcenter.h"
#include "device/devicesetting.h"
#include "device/lumlivestreamsettings.h"
#include "devservice/classroomapi.h"
#include "devservice/courseware.h"
#include "devservice/server.h"
#include "devservice/zipwriter.h"
#include "dtcoursewaredownmgr.h"
#include "dtshellclasslistdlg.h"
#include "eventloopwait.h"
#include "geosobserverscheduler.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "messagecapture.h"
#include "screenpixels.h"
#include "testenvironment.h"
#include "usagerecords.h"
#include "xstreamdata.h"

#include <avtoolkit/audiodevices.h>
#include <platform/desktopcomposition.h>
#include <platform/registry.h>
#include <platform/titledwindow.h>

#include <widgetkit/widgetkit.h>
#include <widgetkit/xframeanimations.h>
#include <widgetkit/xmessageboxes.h>
#include <widgetkit/xshadows.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

using lumtest::processEventsUntil;

namespace {

// Device list the audio toolkit reads once service() has written it to devices.json and pointed
// AVTOOLKIT_DEVICES at it. Each kind has two entries, so the device-list test expects lists of
// two. defaultPlayout 1 makes spk-1 the default speaker, which the iniDevice case expects after
// the speaker choice has been emptied.
const char kDevices[] = R"({
  "recording": [{"id": "mic-0", "name": "内置麦克风"}, {"id": "mic-1", "name": "USB 麦克风"}],
  "playout": [{"id": "spk-0", "name": "扬声器"}, {"id": "spk-1", "name": "Headset"}],
  "defaultRecording": 0, "defaultPlayout": 1, "volume": 40
})";

// One service for the whole program: the lesson data store reads its host once.
struct Service {
  // The local HTTP service. Every address the tests expect is built from its baseUrl(), through
  // apphost().
  devservice::Server server;
  // Classroom endpoints. Tests choose a path's reply with setReply, e.g. the roominit reply that
  // useLesson derives from the courseware.
  std::shared_ptr<devservice::ClassroomApi> api;
  // Serves lesson archives by live id and name. roomInitData(liveId) builds the live information
  // that lists them, and setFault makes a number of fetches fail.
  std::shared_ptr<devservice::Courseware> courseware;
};

// Built on first use and kept for the whole program. The object is allocated with new and not
// deleted, and the server is stopped through atTestsEnd. SetUp calls this before any window
// exists, so the registry host and the device variables are in place when the window and the
// lesson data first read them.
Service& service() {
  // A function-local static initialised by a lambda runs exactly once, even if several threads
  // call service() first, and every later call returns the same pointer.
  static Service* instance = [] {
    auto* s = new Service;
    // Both handler sets are installed before start(), so no request can reach the server before
    // its routes exist.
    s->api = devservice::installClassroomApi(s->server);
    s->courseware = devservice::installCourseware(s->server);
    // Starts serving. baseUrl() is only read after this, for the registry value below and for
    // apphost().
    s->server.start();
    // Stopped when the cases are over: a connection thread still serving while the libraries' statics
    // are destroyed can throw, and the program would end in std::terminate after every case passed.
    lumtest::atTestsEnd([s] { s->server.stop(); });
    // Stores the service address where the program looks up its app host. It is written before any
    // window is built, because the existing comment notes that the host is read only once.
    platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass")
        ->setValue("apphost", QString::fromStdString(s->server.baseUrl()));
    // Lives in the test home, so the file does not outlast the run's temporary tree.
    const std::string devices = lumtest::tempHome() + "/devices.json";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the variable below points the toolkit at it.
    std::ofstream(devices) << kDevices;
    ::setenv("AVTOOLKIT_DEVICES", devices.c_str(), 1);
    ::setenv("AVTOOLKIT_PLAYOUT_MS", "20", 1);
    // Returned pointer becomes the static instance; the heap object is what atTestsEnd's lambda
    // captured.
    return s;
  }();
  // A reference to the one instance, so callers reach server, api and courseware without copies.
  return *instance;
}

// The service address as a QString. Expected page addresses are this plus a path, e.g. apphost() +
// "/tidal-bayhall/view/student?openDev=0".
QString apphost() { return QString::fromStdString(service().server.baseUrl()); }

using lumtest::usageRecords;

// Fixture for the window cases. Each case gets a fresh window and its recording page. The
// singletons (stream data, net manager, device settings) persist across cases, so SetUp resets the
// parts later cases depend on.
class ClassListWindow : public ::testing::Test {
 protected:
  // The order matters. The service is set up first (registry host, device variables).
  // RecordingPage::install comes before the window is constructed, so the window's page is a
  // RecordingPage that records loads, cookies and events. Resets of shared singletons follow, and
  // the window is created last.
  void SetUp() override {
    service();
    // Installed before the window is constructed, so the page the window creates is a recording
    // one; RecordingPage::last() below returns it.
    RecordingPage::install();
    widgetkit::instance()->setImageSuffix("png");
    // A case that ended mid-open would otherwise leave the lesson held, and every open in the next
    // case would be refused as already under way.
    xStreamData::instance()->clearOpening();
    // Some cases disable closing to stand for a running classroom. Enabling it again keeps
    // onClose's exit box reachable.
    xStreamData::instance()->setCloseEnabled(true);
    // Cookies set by login cases would otherwise leak into later ones, e.g. the remote-login case
    // that expects the cookie jar empty afterwards.
    LUMLiveNetMgr::instance()->clearCookies();
    // Emptying every courseware cache means each lesson is fetched and unpacked again. A complete
    // cached item would start the classroom with no download events, which the download cases
    // assert.
    for (const QString& root : DTCourseWareDownMgr::cacheRoots()) QDir(root).removeRecursively();
    window_ = std::make_unique<DTShellClassListDlg>();
    page_ = RecordingPage::last();
    // If the window created no recording page, the case stops here rather than failing on a null
    // page_ in every check.
    ASSERT_TRUE(page_);
  }
  // Device tests are stopped before the window goes, then the window is destroyed and any
  // remaining top-level windows (boxes, shade windows) are closed. Deferred deletions are flushed
  // several times because deleting one object can post further deferred deletions.
  void TearDown() override {
    DeviceSetting::instance()->stopTests();
    window_.reset();
    QApplication::closeAllWindows();
    // Five passes of DeferredDelete, each delivering what the previous pass posted, so objects
    // from this case are gone before the next case builds its window.
    for (int i = 0; i < 5; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Requests the service has recorded for one path since the last clearRequests(), in arrival
  // order.
  std::vector<devservice::Request> requestsTo(const std::string& path) const {
    return service().server.requests(path);
  }
  // A body that is not a JSON object parses to an empty object, so value() then gives an undefined
  // value and toInt() yields 0 rather than throwing.
  static QJsonObject bodyOf(const devservice::Request& request) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
  }

  // Owned by unique_ptr so TearDown can destroy the window at a chosen point, after the device
  // tests stop and before the deferred deletions are flushed.
  std::unique_ptr<DTShellClassListDlg> window_;
  // A QPointer becomes null if the page is deleted, so a dangling pointer is not dereferenced
  // after the window goes.
  QPointer<RecordingPage> page_;
};

// Checks the window's title (the titled-window channel finds the window by it), the page's script
// object name and parent, that the page's bridge is a separate object, and the openDev flag of the
// page's first address.
TEST_F(ClassListWindow, TheWindowIsTitledForTheReportsAndLoadsTheStudentPageOnceWithTheDeviceTest) {
  EXPECT_EQ(window_->windowTitle(), "LessonLobby");
  EXPECT_EQ(page_->scriptObjectName, "QCefClient");
  EXPECT_EQ(page_->parentWidget()->objectName(), "classListCentralWidget");
  EXPECT_EQ(window_->contentWidget()->objectName(), "classListCentralWidget");
  // The page talks to the bridge, never to the window itself.
  EXPECT_EQ(page_->bridge, window_->pageBridge());
  EXPECT_NE(page_->bridge, window_.get());
  EXPECT_EQ(LUMLiveNetMgr::instance()->getAppHost(), apphost());
  // The first window of the program shows the device test, later ones do not.
  static bool first = true;
  if (first) {
    EXPECT_EQ(page_->initialUrl, apphost() + "/tidal-bayhall/view/student?openDev=1");
    first = false;
  }
  // A second window built while the fixture's window lives. Its page becomes
  // RecordingPage::last(), and since it is not the program's first window its address carries
  // openDev=0.
  DTShellClassListDlg second;
  ASSERT_TRUE(RecordingPage::last());
  EXPECT_EQ(RecordingPage::last()->initialUrl, apphost() + "/tidal-bayhall/view/student?openDev=0");
}

TEST_F(ClassListWindow, ALoadErrorShowsTheLocalErrorPageAndReloadTriesTheFailedAddressAgain) {
  // A failing address with a query, to show the window remembers the whole address, query
  // included, for the reload.
  const QString failed = apphost() + "/tidal-bayhall/view/student?openDev=0&vn=2.0.6&vc=34";
  // Emitted as the page would after a failed load; the error code and text are passed through.
  emit page_->LoadError(-102, "ERR_CONNECTION_REFUSED", failed);
  // The local error page the window loads, built from the application directory. The doubled
  // slashes are part of the exact string the window produces, and the loads list is compared to it
  // verbatim.
  const QString errorPage = QCoreApplication::applicationDirPath() + "//resources//404page1366.html";
  ASSERT_EQ(page_->loads, QStringList{errorPage});
  EXPECT_TRUE(QFileInfo(errorPage).isFile());
  QFile file(errorPage);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The error page's button calls onReloadPage through the bridge, which leads to the reload
  // checked below.
  EXPECT_TRUE(file.readAll().contains("callMethod('onReloadPage')"));
  EXPECT_EQ(window_->lastFailedUrl(), failed);

  // The reload loads the remembered failed address and also starts the loading animation, whose
  // frames are checked next.
  QMetaObject::invokeMethod(window_->pageBridge(), "onReloadPage");
  EXPECT_EQ(page_->loads.last(), failed);
  ASSERT_NE(window_->animation(), nullptr);
  // Frame files resolve to real files on disk, with the image suffix set to "png" in SetUp. The
  // path is printed on failure.
  EXPECT_TRUE(QFileInfo(window_->animation()->frameFile(0)).isFile()) << qPrintable(window_->animation()->frameFile(0));
  EXPECT_TRUE(QFileInfo(window_->animation()->frameFile(70)).isFile());
  // Usage records accumulate across cases, so the count is taken before and compared after.
  const auto before = usageRecords("RQ_E19_0_1").size();
  // The page reporting a finished load stops the animation and writes one RQ_E19_0_1 record
  // carrying a Duration field.
  emit page_->LoadFinish();
  EXPECT_EQ(window_->animation(), nullptr);
  const auto after = usageRecords("RQ_E19_0_1");
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(after.back().count("Duration"), 1u);
}

// The signatures a page call can carry: none, one map, one list.
bool pageCallable(const QMetaMethod& method) {
  // Zero arguments always qualifies.
  if (method.parameterCount() == 0) return true;
  // Exactly one argument, and only a map or a list; any other single type is refused.
  return method.parameterCount() == 1 &&
         (method.parameterType(0) == QMetaType::QVariantMap || method.parameterType(0) == QMetaType::QVariantList);
}

// Lists the public slots and invokables a class itself declares, as normalised signatures in
// declaration order. When onlyPageCallable is set, only those pageCallable accepts are listed.
QStringList ownSlots(const QMetaObject& meta, bool onlyPageCallable) {
  QStringList names;
  // Starting at methodOffset() skips everything inherited, e.g. QObject's deleteLater() and
  // destroyed(), so only this class's own methods are seen.
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
    const QMetaMethod method = meta.method(i);
    // Signals and constructors are skipped; both slots and Q_INVOKABLE methods count, since the
    // page can invoke either by name.
    if (method.methodType() != QMetaMethod::Slot && method.methodType() != QMetaMethod::Method) continue;
    if (method.access() != QMetaMethod::Public) continue;
    if (onlyPageCallable && !pageCallable(method)) continue;
    // methodSignature() is the normalised "name(Types)" form, e.g. "onDeviceVolume(QVariantList)",
    // which is what the expected lists spell out.
    names << QString::fromLatin1(method.methodSignature());
  }
  return names;
}

TEST_F(ClassListWindow, TheBridgeOffersOnlyThePageSlots) {
  // All of the bridge's own public slots, not just the page-callable ones, so any extra slot on
  // the bridge fails the comparison below.
  const QStringList slotNames = ownSlots(ClassListPageBridge::staticMetaObject, false);
  const QStringList expected = {
      "onStartAnimation()", "onStopAnimation()", "enterExeAnimation()", "enterRoomFaild()", "onClose()", "onMini()",
      "onTopBtnClicked(QVariantList)", "resetTriggerLock()", "Hide()", "onClassListLoadFinished()",
      "onMediaPlayerStop(QVariantList)", "onCameraError(QVariantList)", "onLocalVideoFrame(QVariantList)",
      "iniDevice()", "onClassTestWebTimeout(QVariantList)", "onDeviceVolume(QVariantList)",
      "webCallNative(QVariantMap)", "onOpenLiveRoom(QVariantMap)", "onOpenLocalBrowser(QVariantMap)",
      "onGetCookie(QVariantMap)", "onExitLogin()", "onGetRole()", "onCloseDeviceTest(QVariantMap)", "onGetDeviceList()",
      "onMicTest(QVariantMap)", "onDeviceIdChange(QVariantMap)", "onDeviceValueChange(QVariantMap)",
      "onCameraTest(QVariantMap)", "onAudioTest()", "onAudioStop()", "onStartDownNewSteup()",
      "rqLoginDialog(QVariantMap)", "onReloadPage()", "onDownLoadCourseWare()", "onZipStart()", "onClearFiles()",
      "nlog(QVariantMap)", "common(QVariantMap)"};
  // The comparison is exact, order included. Adding, removing or reordering a bridge slot breaks
  // it.
  EXPECT_EQ(slotNames, expected);
  // Every window slot a page call can carry is on the bridge, in the window's order.
  EXPECT_EQ(ownSlots(DTShellClassListDlg::staticMetaObject, true), expected);

  // What stays off it: the window's own slots that drive the program (the address a reload loads, the
  // courseware phases, the window's error reports, the notification centre), and Qt's own.
  QStringList keptOut;
  // The window's own slots that are not page slots. These take other argument types or drive the
  // program, and must not be reachable from the page.
  for (const QString& name : ownSlots(DTShellClassListDlg::staticMetaObject, false)) {
    if (!expected.contains(name)) keptOut << name;
  }
  EXPECT_EQ(keptOut, (QStringList{"showError(int,QString,QString)", "errorCallback(QString,int,QString)",
                                  "onDownOrZipError(COURSEWAVETYPE,int,QString)",
                                  "onDownOrZipProgress(COURSEWAVETYPE,int,int)", "onDownOrZipFinish(COURSEWAVETYPE)",
                                  "notified(int,int,QString)"}));
  // isPageSlot is asked by bare name. The window's own slots and QObject's inherited names
  // (deleteLater, close, hide, destroyed) must all be refused.
  for (const char* name : {"showError", "onDownOrZipFinish", "onDownOrZipError", "onDownOrZipProgress", "errorCallback",
                           "notified", "deleteLater", "close", "hide", "destroyed"}) {
    EXPECT_FALSE(ClassListPageBridge::isPageSlot(name)) << name;
  }
}

// Each slot the bridge gives back to the page reaches the window: called by name on the bridge, as the
// page's calls are, it does what the window's own callers make it do.
TEST_F(ClassListWindow, TheBridgesSlotsReachTheWindow) {
  // The bridge is the object the page calls; each case below invokes it by name.
  QObject* bridge = window_->pageBridge();
  // Shown, so that onClose's exit box and the Hide case's visibility check have a visible window
  // to work on.
  window_->show();
  // One bridge slot, the list argument it gets if it takes one, and a condition met once its
  // effect has reached the page or the window.
  struct Case {
    const char* name;
    QVariantList list;  // the argument for the list slots
    std::function<bool()> done;
  };
  // The order matters. onStopAnimation and onClassListLoadFinished each need an animation started
  // just before them; onClose shows the exit box before Hide hides the window; iniDevice runs
  // after the speaker choice was emptied below.
  const std::vector<Case> cases = {
      {"onMediaPlayerStop", {}, [&] { return page_->eventNames() == QStringList{"jsAudioEnd"}; }},
      {"onCameraError", {},
       [&] {
         return page_->events.size() == 1 && page_->events[0].name == "jsGlobalError" &&
                page_->events[0].payload.value("errorInterface") == "cameraError" &&
                page_->events[0].payload.value("errorCode") == 1000003;
       }},
      {"onLocalVideoFrame", {"data:image/png;base64,AAAA"},
       [&] {
         return page_->eventNames() == QStringList{"jsLocalVideoFrame"} &&
                page_->events[0].payload == QVariantMap{{"frame", "data:image/png;base64,AAAA"}};
       }},
      {"onDeviceVolume", {57},
       [&] {
         return page_->eventNames() == QStringList{"jsAudioVolume"} &&
                page_->events[0].payload == QVariantMap{{"volume", "57"}};
       }},
      {"enterRoomFaild", {},
       [&] {
         return page_->events.size() == 1 && page_->events[0].payload.value("errorInterface") == "enterRoomFaild" &&
                page_->events[0].payload.value("errorCode") == 1000001;
       }},
      {"onStartAnimation", {}, [&] { return window_->animation() != nullptr; }},
      {"onStopAnimation", {}, [&] { return window_->animation() == nullptr; }},
      {"onStartAnimation", {}, [&] { return window_->animation() != nullptr; }},
      {"onClassListLoadFinished", {}, [&] { return window_->animation() == nullptr; }},
      {"iniDevice", {}, [] { return LumLiveStreamSettings::instance()->audioId() == "spk-1"; }},
      {"onClose", {}, [&] { return window_->exitBox() != nullptr && window_->exitBox()->isVisible(); }},
      {"Hide", {}, [&] { return !window_->isVisible(); }},
  };
  // Empties the speaker choice, so iniDevice has to fill it from the device layer. With kDevices's
  // defaultPlayout 1 that gives spk-1.
  LumLiveStreamSettings::instance()->setAudioId(QString());
  for (const Case& c : cases) {
    page_->events.clear();
    const QMetaObject* meta = bridge->metaObject();
    // A slot counts as a list slot when the signature name + "(QVariantList)" exists, e.g.
    // "onDeviceVolume(QVariantList)". Otherwise it is called with no argument.
    const bool list = meta->indexOfSlot(QByteArray(c.name).append("(QVariantList)").constData()) >= 0;
    if (list) {
      // Queued, as a page call arrives, so the slot runs from the event loop inside
      // processEventsUntil rather than within this statement.
      ASSERT_TRUE(QMetaObject::invokeMethod(bridge, c.name, Qt::QueuedConnection, Q_ARG(QVariantList, c.list))) << c.name;
    } else {
      ASSERT_TRUE(QMetaObject::invokeMethod(bridge, c.name, Qt::QueuedConnection)) << c.name;
    }
    // Pumps events until the case's condition holds or 5000 ms pass. On failure it reports the
    // slot and the page events seen.
    EXPECT_TRUE(processEventsUntil(c.done, 5000)) << c.name << " " << page_->eventNames().join(",").toStdString();
  }
}

TEST_F(ClassListWindow, TheTopButtonNamesOneMethodPerTurnAndOnlyThePermittedOnes) {
  // onTopBtnClicked takes a list whose first item names a bridge slot to run; the checks below
  // cover the turn lock and the refused names.
  QObject* bridge = window_->pageBridge();
  // Two clicks in one turn of the event loop: one call.
  QMetaObject::invokeMethod(bridge, "onTopBtnClicked", Q_ARG(QVariantList, QVariantList{"onGetRole"}));
  QMetaObject::invokeMethod(bridge, "onTopBtnClicked", Q_ARG(QVariantList, QVariantList{"onGetRole"}));
  // Three passes let the queued work, including the lock's release, run before counting.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(page_->eventsNamed("jsGetRole").size(), 1);
  // onGetRole answers with role 2, the same role the device list and roominit request carry.
  EXPECT_EQ(page_->eventsNamed("jsGetRole").value(0).payload, (QVariantMap{{"role", 2}}));

  window_->show();
  // Taken by the window manager before the page minimises it: a state asked for in between is lost when
  // the manager takes the window.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  // Records log messages while it lives, so each refusal can be checked by its exact text.
  lumtest::MessageCapture capture;
  // Refused names: QObject's own slots, the window's own slots (notified, showError,
  // errorCallback, onDownOrZipFinish), page slots that take an argument (onOpenLiveRoom,
  // onLocalVideoFrame), an unknown name and the empty name. None may hide the window or answer the
  // page.
  for (const char* name : {"deleteLater", "close", "hide", "notified", "showError", "errorCallback", "onDownOrZipFinish",
                           "onOpenLiveRoom", "onLocalVideoFrame", "unknownMethod", ""}) {
    page_->events.clear();
    QMetaObject::invokeMethod(bridge, "onTopBtnClicked", Q_ARG(QVariantList, QVariantList{name}));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    // The window stays visible, so close and hide were not run for the page.
    ASSERT_TRUE(window_->isVisible()) << name;
    EXPECT_TRUE(page_->events.isEmpty()) << name;
    EXPECT_TRUE(capture.saw(QString("refused: the page may not call %1").arg(name))) << name;
  }
  // The lock is free again after each refusal; every argument-less bridge slot may be named.
  page_->events.clear();
  // Accepted after all the refusals, so a refusal gives the lock back; enterRoomFaild answers with
  // one jsGlobalError.
  QMetaObject::invokeMethod(bridge, "onTopBtnClicked", Q_ARG(QVariantList, QVariantList{"enterRoomFaild"}));
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(page_->eventsNamed("jsGlobalError").size(), 1);
  EXPECT_EQ(page_->eventsNamed("jsGlobalError")[0].payload.value("errorInterface"), "enterRoomFaild");
  // onMini is one of the names the title buttons stand for.
  const auto minimised = usageRecords("NB_E45_6_2").size();
  // onMini minimises the window and writes one NB_E45_6_2 record; the window was exposed above so
  // the state is not lost.
  QMetaObject::invokeMethod(bridge, "onTopBtnClicked", Q_ARG(QVariantList, QVariantList{"onMini"}));
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(usageRecords("NB_E45_6_2").size(), minimised + 1);
  EXPECT_TRUE(window_->isMinimized());
}

TEST_F(ClassListWindow, CommonAnswersUnderTheCallbacksNameAndUsageRecordsCarryTheStoresIds) {
  // The callback value becomes the event name. The payload's data is a JSON text holding the
  // version, system and platform type.
  QMetaObject::invokeMethod(window_->pageBridge(), "common", Q_ARG(QVariantMap, (QVariantMap{{"callback", "onAnyHandler"}})));
  ASSERT_EQ(page_->events.size(), 1);
  EXPECT_EQ(page_->events[0].name, "onAnyHandler");
  EXPECT_EQ(page_->events[0].payload,
            (QVariantMap{{"data", R"({"VersionName":"27_2.0.6_34","os":"windows","platformType":2,"vc":34})"}}));

  // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. The record must read
  // "9007199254740993", so the uid never passes through a floating-point value.
  xStreamData::instance()->setUid(9007199254740993LL);
  // The page's uid and appId are replaced by the window's own values and a courseID is added.
  // Other keys (button, count) are kept, with the number 3 recorded as the text "3".
  QMetaObject::invokeMethod(window_->pageBridge(), "nlog",
                            Q_ARG(QVariantMap, (QVariantMap{{"name", "page_click"}, {"uid", "1"}, {"appId", "other"},
                                                            {"button", "start"}, {"count", 3}})));
  QMetaObject::invokeMethod(window_->pageBridge(), "nlog", Q_ARG(QVariantMap, (QVariantMap{{"name", "page_open"}})));
  const auto click = usageRecords("page_click");
  ASSERT_EQ(click.size(), 1u);
  EXPECT_EQ(click[0].at("uid"), "9007199254740993");
  EXPECT_EQ(click[0].at("appId"), "aulavo");
  EXPECT_EQ(click[0].at("courseID"), std::to_string(xStreamData::instance()->courseId()));
  EXPECT_EQ(click[0].at("button"), "start");
  EXPECT_EQ(click[0].at("count"), "3");
  const auto open = usageRecords("page_open");
  ASSERT_EQ(open.size(), 1u);
  // A record with only a name holds exactly four keys: the name under DotName, plus appId,
  // courseID and uid added by the window.
  std::set<std::string> keys;
  for (const auto& entry : open[0]) keys.insert(entry.first);
  EXPECT_EQ(keys, (std::set<std::string>{"DotName", "appId", "courseID", "uid"}));
}

TEST_F(ClassListWindow, ThePlaybackRecordComesFromAJsonTextAndAnythingElseZeroesIt) {
  // The record only changes through webCallNative with the onTransmitBackData handler and a JSON
  // text as data.
  QObject* bridge = window_->pageBridge();
  const auto send = [&](const QVariantMap& map) { QMetaObject::invokeMethod(bridge, "webCallNative", Q_ARG(QVariantMap, map)); };
  // studentUid 4294967297 is 2^32 + 1, which does not fit in 32 bits, so the record's field must
  // be 64 bits wide to read it back.
  send({{"handler", "onTransmitBackData"}, {"data", R"({"isInPlayBack":1,"liveId":2002,"studentUid":4294967297})"}});
  EXPECT_EQ(window_->playbackRecord().isInPlayBack, 1);
  EXPECT_EQ(window_->playbackRecord().liveId, 2002u);
  EXPECT_EQ(window_->playbackRecord().studentUid, 4294967297ull);
  // A different handler leaves the record as it was.
  send({{"handler", "other"}, {"data", R"({"isInPlayBack":0})"}});  // ignored
  // Data given as a map reads as an empty text and leaves the record unchanged: isInPlayBack stays
  // 1.
  send({{"handler", "onTransmitBackData"}, {"data", QVariantMap{{"isInPlayBack", 0}}}});  // a map reads as ""
  EXPECT_EQ(window_->playbackRecord().isInPlayBack, 1);
  // A text that repeats a key does not leave the old record in place: isInPlayBack and liveId both
  // read 0 afterwards.
  send({{"handler", "onTransmitBackData"}, {"data", R"({"isInPlayBack":1,"isInPlayBack":1})"}});
  EXPECT_EQ(window_->playbackRecord().isInPlayBack, 0);
  EXPECT_EQ(window_->playbackRecord().liveId, 0u);
  // None of these calls answers the page.
  EXPECT_TRUE(page_->events.isEmpty());
}

TEST_F(ClassListWindow, OnlyWebAddressesGoToTheDesktopOpener) {
  // A recording opener stands first on PATH.
  const QString bin = QString::fromStdString(lumtest::tempHome()) + "/opener-bin";
  const QString log = QString::fromStdString(lumtest::tempHome()) + "/opener.log";
  QDir().mkpath(bin);
  {
    // A shell script that appends each of its arguments, one per line, to the log file, so the
    // test can read what the window handed the opener.
    QFile script(bin + "/xdg-open");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(log).toUtf8());
  }
  // Owner read, write and execute only; without execute permission the opener could not run.
  QFile::setPermissions(bin + "/xdg-open", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // PATH is saved and restored after the cases, so later cases run the system opener again.
  const std::string oldPath = ::getenv("PATH") ? ::getenv("PATH") : "";
  ::setenv("PATH", (bin.toStdString() + ":" + oldPath).c_str(), 1);

  // Only well-formed http and https addresses are handed to the opener. The scheme is matched
  // regardless of case (the upper-case HTTP entry opens), while "--help" and the empty text are
  // refused like any other non-web text.
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://help.example.org/faq?q=1", true},
      {"http://127.0.0.1:9/a b", false},  // not a well-formed address
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org/x", false},
      {"--help", false},
      {"", false},
      {"HTTP://EXAMPLE.ORG/Path", true},
  };
  QStringList expectedLines;
  for (const Case& c : cases) {
    page_->events.clear();
    QMetaObject::invokeMethod(window_->pageBridge(), "onOpenLocalBrowser", Q_ARG(QVariantMap, (QVariantMap{{"url", c.url}})));
    if (c.opened) {
      EXPECT_TRUE(page_->events.isEmpty()) << c.url;
      expectedLines << QUrl(c.url).toString(QUrl::FullyEncoded);
      // The opener runs as its own process, so the test waits until the log has one line per
      // opened address so far.
      ASSERT_TRUE(processEventsUntil([&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts).size() == expectedLines.size();
      })) << c.url;
    } else {
      // A refusal answers the page at once with one jsGlobalError, openUrlFailed, and no message.
      ASSERT_EQ(page_->events.size(), 1) << c.url;
      EXPECT_EQ(page_->events[0].name, "jsGlobalError");
      EXPECT_EQ(page_->events[0].payload,
                (QVariantMap{{"errorInterface", "openUrlFailed"}, {"errorCode", 1000002}, {"errorMessage", ""}}));
    }
  }
  ::setenv("PATH", oldPath.c_str(), 1);
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // After all the cases the log holds exactly the opened addresses, so no refused text reached the
  // opener.
  EXPECT_EQ(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts), expectedLines);
}

TEST_F(ClassListWindow, TheLoginSetsTheCookieAsksTheServiceAndFillsEmptyDeviceChoices) {
  // The student information reply, with the 2^53 + 1 uid so its exact reading can be checked.
  service().api->setReply("/tidal-bayhall/student/studentinfo",
                          {0, "", R"({"uid":9007199254740993,"studentPhone":"138****0000","avatar":"http://a/p.png","nickName":"小明"})"});
  // Cleared so the upgrade and login-info requests below are the ones this login made.
  service().server.clearRequests();
  // The cookie is stored in the net manager under "lumuss" and set on the page for the service
  // address, and jsSetCookieFinish is the first answer. The student information, upgrade check and
  // login-info requests follow without the page asking.
  QMetaObject::invokeMethod(window_->pageBridge(), "onGetCookie", Q_ARG(QVariantMap, (QVariantMap{{"cookie", "c00kie-value"}})));
  EXPECT_EQ(LUMLiveNetMgr::instance()->getCookies().value("lumuss"), "c00kie-value");
  ASSERT_EQ(page_->cookies.size(), 1);
  EXPECT_EQ(page_->cookies[0], qMakePair(apphost(), QString("c00kie-value")));
  EXPECT_EQ(page_->eventNames().mid(0, 1), QStringList{"jsSetCookieFinish"});
  // The student information reply arrives asynchronously; the nickname is the last sign it has
  // been stored.
  ASSERT_TRUE(processEventsUntil([&] { return xStreamData::instance()->nickName() == QString::fromUtf8("小明"); }));
  EXPECT_EQ(xStreamData::instance()->uid(), 9007199254740993LL);
  EXPECT_EQ(xStreamData::instance()->studentPhone(), "138****0000");
  EXPECT_EQ(xStreamData::instance()->avatar(), "http://a/p.png");
  ASSERT_TRUE(processEventsUntil([&] { return !requestsTo("/tidal-bayhall/basic/upgrade").empty(); }));
  // The upgrade request carries clientType 2.
  EXPECT_EQ(bodyOf(requestsTo("/tidal-bayhall/basic/upgrade")[0]).value("clientType").toInt(), 2);
  ASSERT_TRUE(processEventsUntil([&] { return !requestsTo("/tidal-bayhall/loginfo/loginloginfo").empty(); }));
  // The login-info request is sent with the cookie just set.
  EXPECT_EQ(requestsTo("/tidal-bayhall/loginfo/loginloginfo")[0].cookie("lumuss"), "c00kie-value");
  // The device choices that were empty are the device layer's now.
  LumLiveStreamSettings* settings = LumLiveStreamSettings::instance();
  EXPECT_EQ(settings->audioId(), DeviceSetting::instance()->speakerId());
  EXPECT_EQ(settings->microphoneId(), DeviceSetting::instance()->microphoneId());
  // A zero volume counts as empty here, so the filled value is nonzero.
  EXPECT_NE(settings->audioValue(), 0);

  // Logging out empties the stored cookie and sets an empty cookie on the page for the same
  // address, the second cookie call recorded.
  QMetaObject::invokeMethod(window_->pageBridge(), "onExitLogin");
  EXPECT_TRUE(LUMLiveNetMgr::instance()->getCookies().value("lumuss").isEmpty());
  ASSERT_EQ(page_->cookies.size(), 2);
  EXPECT_EQ(page_->cookies[1], qMakePair(apphost(), QString()));
}

TEST_F(ClassListWindow, TheDeviceTestSpeaksThroughThePageEvents) {
  QObject* bridge = window_->pageBridge();
  // Answered at once with one jsDeviceList event; its only key, obj, is a JSON text rather than a
  // map.
  QMetaObject::invokeMethod(bridge, "onGetDeviceList");
  ASSERT_EQ(page_->eventNames(), QStringList{"jsDeviceList"});
  const QVariantMap payload = page_->events[0].payload;
  ASSERT_EQ(payload.keys(), QStringList{"obj"});
  // The text is parsed back into an object to check its fields.
  const QJsonObject list = QJsonDocument::fromJson(payload.value("obj").toString().toUtf8()).object();
  EXPECT_EQ(list.value("role").toInt(), 2);
  // The two levels arrive in different types: microphoneValue as text, audioValue as a number.
  EXPECT_TRUE(list.value("microphoneValue").isString());
  EXPECT_TRUE(list.value("audioValue").isDouble());
  EXPECT_EQ(list.value("audioList").toArray().size(), 2);
  EXPECT_EQ(list.value("microphoneList").toArray().size(), 2);
  EXPECT_TRUE(list.value("cameraList").isArray());
  EXPECT_EQ(list.value("audioID").toString(), DeviceSetting::instance()->speakerId());
  // QJsonObject lists its keys sorted, so this is the exact set of fields and nothing more.
  EXPECT_EQ(list.keys(), (QStringList{"audioID", "audioList", "audioValue", "cameraID", "cameraList", "microphoneID",
                                      "microphoneList", "microphoneValue", "role"}));

  // Each device-choice map and the jsDeviceChange payloads it must produce. A known device with an
  // id reports state true; an empty id reports false; a map with an extra key or an unknown device
  // produces no event at all.
  struct Case {
    QVariantMap map;
    QList<QVariantMap> events;
  } cases[] = {
      {{{"deviceName", "audio"}, {"deviceId", "spk-0"}}, {{{"type", "audio"}, {"state", true}}}},
      {{{"deviceName", "microphone"}, {"deviceId", "mic-1"}}, {{{"type", "microphone"}, {"state", true}}}},
      {{{"deviceName", "microphone"}, {"deviceId", ""}}, {{{"type", "microphone"}, {"state", false}}}},
      {{{"deviceName", "audio"}, {"deviceId", "spk-1"}, {"extra", 1}}, {}},
      {{{"deviceName", "printer"}, {"deviceId", "p"}}, {}},
  };
  // Run in order, so the choices at the end reflect the accepted changes.
  for (const Case& c : cases) {
    page_->events.clear();
    QMetaObject::invokeMethod(bridge, "onDeviceIdChange", Q_ARG(QVariantMap, c.map));
    QList<QVariantMap> seen;
    for (const auto& event : page_->eventsNamed("jsDeviceChange")) seen << event.payload;
    EXPECT_EQ(seen, c.events) << qPrintable(QJsonDocument::fromVariant(c.map).toJson(QJsonDocument::Compact) + " -> " +
                                            QJsonDocument::fromVariant(QVariant(QVariantList(seen.begin(), seen.end()))).toJson(QJsonDocument::Compact));
    // No other event accompanies a device change.
    EXPECT_EQ(page_->events.size(), c.events.size());
  }
  // spk-0 and mic-1 remain, so the empty microphone id and the refused maps did not replace the
  // earlier choices.
  EXPECT_EQ(LumLiveStreamSettings::instance()->audioId(), "spk-0");
  EXPECT_EQ(LumLiveStreamSettings::instance()->microphoneId(), "mic-1");

  // The value is accepted as text ("77") or as a number (55). The map with an extra key is
  // refused, so the speaker volume stays 77.
  QMetaObject::invokeMethod(bridge, "onDeviceValueChange", Q_ARG(QVariantMap, (QVariantMap{{"deviceName", "audio"}, {"value", "77"}})));
  QMetaObject::invokeMethod(bridge, "onDeviceValueChange", Q_ARG(QVariantMap, (QVariantMap{{"deviceName", "microphone"}, {"value", 55}})));
  QMetaObject::invokeMethod(bridge, "onDeviceValueChange",
                            Q_ARG(QVariantMap, (QVariantMap{{"deviceName", "audio"}, {"value", 5}, {"x", 1}})));
  EXPECT_EQ(LumLiveStreamSettings::instance()->audioValue(), 77);
  EXPECT_EQ(LumLiveStreamSettings::instance()->microphoneValue(), 55);

  // The microphone level, the speaker test's end and a camera picture reach the page.
  page_->events.clear();
  // Sets the level the toolkit reports for the microphone, so the level test has something to
  // send.
  LUMDeviceSetMicLevel(42);
  QMetaObject::invokeMethod(bridge, "onMicTest", Q_ARG(QVariantMap, (QVariantMap{{"state", true}})));
  ASSERT_TRUE(processEventsUntil([&] { return !page_->eventsNamed("jsAudioVolume").isEmpty(); }));
  // The level reaches the page as text, like the device volume.
  EXPECT_EQ(page_->eventsNamed("jsAudioVolume")[0].payload.value("volume").type(), QVariant::String);
  QMetaObject::invokeMethod(bridge, "onMicTest", Q_ARG(QVariantMap, (QVariantMap{{"state", false}})));
  // The speaker test ends with jsAudioEnd and an empty payload once the toolkit's playout is done.
  QMetaObject::invokeMethod(bridge, "onAudioTest");
  ASSERT_TRUE(processEventsUntil([&] { return !page_->eventsNamed("jsAudioEnd").isEmpty(); }));
  EXPECT_EQ(page_->eventsNamed("jsAudioEnd")[0].payload, QVariantMap());
  // Published on the observer scheduler as the camera would publish it; the window forwards the
  // frame to the page unchanged.
  eosPublish("LocalVideoFrame", QVariantList{"data:image/png;base64,iVBORw0KGgo="});
  ASSERT_TRUE(processEventsUntil([&] { return !page_->eventsNamed("jsLocalVideoFrame").isEmpty(); }));
  EXPECT_EQ(page_->eventsNamed("jsLocalVideoFrame")[0].payload, (QVariantMap{{"frame", "data:image/png;base64,iVBORw0KGgo="}}));
  // A camera error publication becomes a jsGlobalError with cameraError and code 1000003.
  eosPublish("CameraError", QVariantList{});
  ASSERT_TRUE(processEventsUntil([&] { return !page_->eventsNamed("jsGlobalError").isEmpty(); }));
  EXPECT_EQ(page_->eventsNamed("jsGlobalError")[0].payload,
            (QVariantMap{{"errorInterface", "cameraError"}, {"errorCode", 1000003}, {"errorMessage", ""}}));

  // The passed flag is stored only from a map of one key.
  LumLiveStreamSettings::instance()->setDevicePassTest(false);
  // The empty map stores nothing.
  QMetaObject::invokeMethod(bridge, "onCloseDeviceTest", Q_ARG(QVariantMap, QVariantMap()));
  EXPECT_FALSE(LumLiveStreamSettings::instance()->devicePassTest());
  // A map of two keys stores nothing, even with state 1.
  QMetaObject::invokeMethod(bridge, "onCloseDeviceTest", Q_ARG(QVariantMap, (QVariantMap{{"state", 1}, {"x", 2}})));
  EXPECT_FALSE(LumLiveStreamSettings::instance()->devicePassTest());
  // Exactly one key: "1" sets the flag and 0 clears it again.
  QMetaObject::invokeMethod(bridge, "onCloseDeviceTest", Q_ARG(QVariantMap, (QVariantMap{{"state", "1"}})));
  EXPECT_TRUE(LumLiveStreamSettings::instance()->devicePassTest());
  QMetaObject::invokeMethod(bridge, "onCloseDeviceTest", Q_ARG(QVariantMap, (QVariantMap{{"state", 0}})));
  EXPECT_FALSE(LumLiveStreamSettings::instance()->devicePassTest());
}

// The road of one lesson: the page opens it, the live information lists the courseware, which is
// downloaded and unpacked before the classroom may start.
class LessonRoad : public ClassListWindow {
 protected:
  // The next roominit reply becomes the live information the courseware store builds for this
  // lesson, listing its archives.
  void useLesson(int liveId) { service().api->setReply("/tidal-bayhall/room/roominit", {0, "", service().courseware->roomInitData(liveId)}); }
  // Calls onOpenLiveRoom directly, not queued, with both liveId and uid. A map of one key opens
  // nothing, as the edge-case test shows.
  void open(int liveId, qulonglong uid = 9007199254740993ULL) {
    QMetaObject::invokeMethod(window_->pageBridge(), "onOpenLiveRoom",
                              Q_ARG(QVariantMap, (QVariantMap{{"liveId", liveId}, {"uid", uid}})));
  }
  // The lesson's archive "partly": index.html, then data/pages.json, whose checksum is wrong, so that
  // its unpacking gives -7 and writes the other entries, then the rest.
  static void addPartlyReadableArchive(int liveId, std::vector<devservice::ZipEntry> rest = {}) {
    // The wrong checksum set below makes this one entry fail to read while the other entries still
    // unpack.
    devservice::ZipEntry damaged = devservice::ZipEntry::file("data/pages.json", "{\"pages\":[1,2,3]}");
    damaged.crc = 0x12345678;
    std::vector<devservice::ZipEntry> entries{devservice::ZipEntry::file("index.html", "<html>partly</html>"), damaged};
    // Further entries follow the damaged one, so they show that unpacking goes on past it.
    entries.insert(entries.end(), rest.begin(), rest.end());
    service().courseware->addArchiveBytes(liveId, "partly", 3, devservice::makeZip(entries));
  }
  // Joins the paths of archive fetches for one lesson, each followed by ';'. For liveId 3701, two
  // fetches of one archive give that path twice, each with its ';'.
  static std::string archiveRequests(int liveId) {
    std::string seen;
    for (const auto& request : service().server.requests()) {
      // rfind with position 0 only matches at the start, so this is a prefix test on
      // "/courseware/<liveId>/".
      if (request.path.rfind("/courseware/" + std::to_string(liveId) + "/", 0) == 0) seen += request.path + ";";
    }
    return seen;
  }
};

TEST_F(LessonRoad, ALessonIsDownloadedUnpackedAndStartedOnceThenStartsAtOnce) {
  constexpr int kLive = 3101;
  // Two archives for one lesson. Progress is still reported as a total of "100", so it is a
  // percentage over the whole download, not bytes.
  service().courseware->addArchive(kLive, {"first", 3, {{"index.html", 3000, false}, {"big.png", 400000, true}}, true});
  service().courseware->addArchive(kLive, {"second", 3, {{"index.html", 2000, false}}, true});
  useLesson(kLive);
  // Cleared so exactly one roominit request can be counted.
  service().server.clearRequests();
  QSignalSpy started(window_.get(), &DTShellClassListDlg::openClassRoomSignal);
  open(kLive);
  // The open takes hold synchronously: the opening flag, uid and live id are set before any reply.
  EXPECT_TRUE(xStreamData::instance()->isOpening());
  EXPECT_EQ(xStreamData::instance()->uid(), 9007199254740993LL);
  EXPECT_EQ(xStreamData::instance()->liveId(), kLive);
  // Refused because the lesson is held, which is why only one roominit request is recorded.
  open(kLive);  // while the first is under way: no second request
  ASSERT_TRUE(processEventsUntil([&] { return started.size() == 1; }));
  const auto roominit = requestsTo("/tidal-bayhall/room/roominit");
  ASSERT_EQ(roominit.size(), 1u);
  EXPECT_EQ(bodyOf(roominit[0]).value("liveId").toInt(), kLive);
  EXPECT_EQ(bodyOf(roominit[0]).value("role").toInt(), 2);

  const QStringList names = page_->eventNames();
  ASSERT_FALSE(names.isEmpty());
  // The first event is jsDownloadStart with type course. Every event between it and
  // jsDownloadFinish is a progress event whose values are numeric texts.
  EXPECT_EQ(names.first(), "jsDownloadStart");
  EXPECT_EQ(page_->events.first().payload, (QVariantMap{{"type", "course"}}));
  const int finish = names.indexOf("jsDownloadFinish");
  ASSERT_GT(finish, 0);
  // Unpacking starts right after the download finishes; jsZipFinished comes last.
  EXPECT_EQ(names.value(finish + 1), "jsZipStart");
  EXPECT_EQ(names.last(), "jsZipFinished");
  for (int i = 1; i < finish; ++i) {
    ASSERT_EQ(names[i], "jsDownloadProgress");
    const QVariantMap progress = page_->events[i].payload;
    EXPECT_EQ(progress.value("total"), QVariant(QString("100")));
    EXPECT_EQ(progress.value("bytesReceived").type(), QVariant::String);
    bool number = false;
    progress.value("bytesReceived").toString().toInt(&number);
    EXPECT_TRUE(number);
  }
  // The last download progress reaches "100", and the last unpacking progress reaches the number
  // 100.
  EXPECT_EQ(page_->eventsNamed("jsDownloadProgress").last().payload.value("bytesReceived"), QVariant(QString("100")));
  ASSERT_FALSE(page_->eventsNamed("jsZipProgress").isEmpty());
  EXPECT_EQ(page_->eventsNamed("jsZipProgress").last().payload, (QVariantMap{{"progress", 100}}));
  // The courseware manager is gone once the road is done.
  EXPECT_EQ(window_->coursewareManager(), nullptr);
  // Extra passes of the event loop show that no late second start follows.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(started.size(), 1);

  // Opened again once the classroom reported: complete, so no download event and no archive request.
  xStreamData::instance()->clearOpening();
  page_->events.clear();
  service().server.clearRequests();
  open(kLive);
  ASSERT_TRUE(processEventsUntil([&] { return started.size() == 2; }));
  EXPECT_TRUE(page_->events.isEmpty()) << qPrintable(page_->eventNames().join(","));
  // The item was stamped complete, so the second open makes no archive fetch and sends no download
  // event.
  EXPECT_EQ(archiveRequests(kLive), "");
}

TEST_F(LessonRoad, FailuresReachThePageAsItsErrorEvents) {
  QSignalSpy started(window_.get(), &DTShellClassListDlg::openClassRoomSignal);
  // The live information fails.
  service().api->setReply("/tidal-bayhall/room/roominit", {1003, "课程不存在", "{}"});
  const auto failedBefore = usageRecords("RQ_E15_0_1").size();
  open(3201);
  ASSERT_TRUE(processEventsUntil([&] { return !page_->eventsNamed("jsGlobalError").isEmpty(); }));
  EXPECT_EQ(page_->eventsNamed("jsGlobalError")[0].payload,
            (QVariantMap{{"errorInterface", "getLiveinfo"}, {"errorCode", 1003}, {"errorMessage", QString::fromUtf8("课程不存在")}}));
  // The failure frees the lesson and writes one RQ_E15_0_1 record.
  EXPECT_FALSE(xStreamData::instance()->isOpening());
  EXPECT_EQ(usageRecords("RQ_E15_0_1").size(), failedBefore + 1);

  // No courseware listed.
  page_->events.clear();
  service().api->setReply("/tidal-bayhall/room/roominit", {0, "", R"({"liveId":3202,"downAddress":{"courseWare":[]}})"});
  // Closing is disabled first, so the check below shows the failed open enables it again.
  xStreamData::instance()->setCloseEnabled(false);
  open(3202);
  ASSERT_TRUE(processEventsUntil([&] { return !page_->eventsNamed("jsGlobalError").isEmpty(); }));
  // Live information with no courseware fails the open as enterRoomFaild, code 1000001, and writes
  // a second RQ_E15_0_1 record.
  EXPECT_EQ(page_->eventsNamed("jsGlobalError")[0].payload,
            (QVariantMap{{"errorInterface", "enterRoomFaild"}, {"errorCode", 1000001}, {"errorMessage", ""}}));
  EXPECT_TRUE(xStreamData::instance()->closeEnabled());
  EXPECT_FALSE(xStreamData::instance()->isOpening());
  EXPECT_EQ(usageRecords("RQ_E15_0_1").size(), failedBefore + 2);

  // The archive is missing twice.
  page_->events.clear();
  service().courseware->addArchive(3203, {"gone", 3, {{"index.html", 100, false}}, true});
  // Two failing fetches end the download with jsDownloadError and code 404; unpacking never
  // starts.
  service().courseware->setFault(3203, "gone", {devservice::ArchiveFault::NotFound}, 2);
  useLesson(3203);
  open(3203);
  ASSERT_TRUE(processEventsUntil([&] { return !page_->eventsNamed("jsDownloadError").isEmpty(); }));
  EXPECT_EQ(page_->eventsNamed("jsDownloadError")[0].payload, (QVariantMap{{"errorCode", 404}}));
  EXPECT_TRUE(page_->eventsNamed("jsZipStart").isEmpty());

  // An archive that writes outside its folder.
  xStreamData::instance()->clearOpening();
  page_->events.clear();
  // An entry whose path climbs out of the item folder stops unpacking with code -8 and the entry
  // named in the message. No jsZipFinished follows and no classroom starts.
  service().courseware->addArchiveBytes(3204, "evil", 3,
                                        devservice::makeZip({devservice::ZipEntry::file("index.html", "x"),
                                                             devservice::ZipEntry::file("../../../escaped.html", "evil")}));
  useLesson(3204);
  open(3204);
  ASSERT_TRUE(processEventsUntil([&] { return !page_->eventsNamed("jsZipError").isEmpty(); }));
  EXPECT_EQ(page_->eventsNamed("jsZipError")[0].payload,
            (QVariantMap{{"errCode", -8}, {"errMsg", "xFile:../../../escaped.html outside dst path"}}));
  EXPECT_TRUE(page_->eventsNamed("jsZipFinished").isEmpty());
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(started.size(), 0);
}

// A courseware error that ends the open (the archive missing twice; an archive whose unpacking stops) leaves
// the lesson free to be opened again at once: the live information is asked for anew and, the service's
// archive whole again, the classroom is started.
TEST_F(LessonRoad, AfterACoursewareErrorThatEndsTheOpenTheSameLessonOpensAgain) {
  struct Case {
    const char* name;
    int liveId;
    // Makes the first open fail, with the download's or the unpacking's error.
    std::function<void(int)> breakArchive;  // before the first open
    // Run before the second open. The download case needs nothing: its two failures were used up
    // by the first open.
    std::function<void(int)> mendArchive;   // before the second
    const char* errorEvent;
  };
  const Case cases[] = {
      {"download", 3501,
       [](int live) {
         service().courseware->addArchive(live, {"flaky", 3, {{"index.html", 100, false}}, true});
         service().courseware->setFault(live, "flaky", {devservice::ArchiveFault::NotFound}, 2);
       },
       [](int) {}, "jsDownloadError"},
      {"unpacking", 3502,
       [](int live) {
         service().courseware->addArchiveBytes(live, "broken", 3,
                                               devservice::makeZip({devservice::ZipEntry::file("index.html", "x"),
                                                                    devservice::ZipEntry::file("../../../out.html", "x")}));
       },
       [](int live) { service().courseware->addArchive(live, {"broken", 3, {{"index.html", 200, false}}, true}); },
       "jsZipError"},
  };
  QSignalSpy started(window_.get(), &DTShellClassListDlg::openClassRoomSignal);
  for (const Case& c : cases) {
    // Labels any failure in this iteration with the case name.
    SCOPED_TRACE(c.name);
    c.breakArchive(c.liveId);
    useLesson(c.liveId);
    page_->events.clear();
    service().server.clearRequests();
    // The spy accumulates over both cases, so starts are counted from here.
    const int startsBefore = started.size();
    open(c.liveId);
    ASSERT_TRUE(processEventsUntil([&] { return !page_->eventsNamed(c.errorEvent).isEmpty(); }));
    // The error ended the open, so the lesson is free without a classroom report.
    EXPECT_FALSE(xStreamData::instance()->isOpening());

    c.mendArchive(c.liveId);
    // The same live information again; the second open asks for it anew, making two roominit
    // requests.
    useLesson(c.liveId);
    open(c.liveId);
    ASSERT_TRUE(processEventsUntil([&] { return started.size() == startsBefore + 1; }));
    EXPECT_EQ(requestsTo("/tidal-bayhall/room/roominit").size(), 2u);
    EXPECT_FALSE(page_->eventsNamed("jsZipFinished").isEmpty());
    // The classroom's first report ends the open.
    xStreamData::instance()->clearOpening();
  }
}

// The page's retry after such an error (the download again; the unpacking again) is an open of its own:
// it holds the lesson while it runs, and the classroom it starts, against an open of the page meanwhile,
// so one live-information request and one classroom start; a retry failing again frees the lesson as an
// open's failure does.
TEST_F(LessonRoad, ThePagesRetryAfterACoursewareErrorHoldsTheLessonAgainstASecondOpen) {
  struct Case {
    const char* name;
    int liveId;
    // Each attempt fetches twice before giving up, so four failing fetches cover the open (two)
    // and the first retry (two), and the second retry succeeds.
    std::function<void(int)> breakArchive;  // fails the open and the first retry
    // For the download case nothing is needed: the fault count runs out on its own.
    std::function<void(int)> mendArchive;   // before the second retry
    const char* errorEvent;
    const char* retry;  // the page slot
  };
  const Case cases[] = {
      {"download", 3601,
       [](int live) {
         service().courseware->addArchive(live, {"flaky", 3, {{"index.html", 100, false}}, true});
         service().courseware->setFault(live, "flaky", {devservice::ArchiveFault::NotFound}, 4);
       },
       [](int) {}, "jsDownloadError", "onDownLoadCourseWare"},
      {"unpacking", 3602,
       [](int live) {
         service().courseware->addArchiveBytes(live, "broken", 3,
                                               devservice::makeZip({devservice::ZipEntry::file("index.html", "x"),
                                                                    devservice::ZipEntry::file("../../../out.html", "x")}));
       },
       [](int) {
         // Put right where it was downloaded, as the unpacking's retry reads it from there.
         const CourseWareItem item = xStreamData::instance()->coursewareItems().first();
         std::ofstream(item.archivePath.toStdString(), std::ios::binary | std::ios::trunc)
             << devservice::makeZip({devservice::ZipEntry::file("index.html", "<html>mended</html>")});
       },
       "jsZipError", "onZipStart"},
  };
  QSignalSpy started(window_.get(), &DTShellClassListDlg::openClassRoomSignal);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.breakArchive(c.liveId);
    useLesson(c.liveId);
    page_->events.clear();
    service().server.clearRequests();
    const int startsBefore = started.size();
    open(c.liveId);
    // The first error event: the open has failed and freed the lesson.
    ASSERT_TRUE(processEventsUntil([&] { return page_->eventsNamed(c.errorEvent).size() == 1; }));
    EXPECT_FALSE(xStreamData::instance()->isOpening());

    // The retry is called directly and holds the lesson synchronously, as the next check shows.
    QMetaObject::invokeMethod(window_->pageBridge(), c.retry);
    EXPECT_TRUE(xStreamData::instance()->isOpening());
    // The first retry fails too and frees the lesson again.
    ASSERT_TRUE(processEventsUntil([&] { return page_->eventsNamed(c.errorEvent).size() == 2; }));
    EXPECT_FALSE(xStreamData::instance()->isOpening());

    c.mendArchive(c.liveId);
    QMetaObject::invokeMethod(window_->pageBridge(), c.retry);
    EXPECT_TRUE(xStreamData::instance()->isOpening());
    // Refused, as the lesson is held by the retry.
    open(c.liveId);  // while the retry runs
    ASSERT_TRUE(processEventsUntil([&] { return started.size() == startsBefore + 1; }));
    EXPECT_FALSE(page_->eventsNamed("jsZipFinished").isEmpty());
    // Still refused: the retry's classroom holds the lesson until its first report.
    open(c.liveId);  // while its classroom starts
    // The classroom's first report ends the open; what an open refused above would have asked for was
    // asked before the one that follows.
    xStreamData::instance()->clearOpening();
    // A fresh open after the report. The item is now complete, so it starts at once without
    // fetching.
    open(c.liveId);
    ASSERT_TRUE(processEventsUntil([&] { return started.size() == startsBefore + 2; }));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    // Two live-information requests, from the first open and this last one. Retries and refused
    // opens ask for none.
    EXPECT_EQ(requestsTo("/tidal-bayhall/room/roominit").size(), 2u);
    EXPECT_EQ(started.size(), startsBefore + 2);
    xStreamData::instance()->clearOpening();
  }
}

// An archive with one unreadable entry still unpacks the others, and the lesson opens with them; the
// item is not stamped complete, so the next open fetches and unpacks it again.
TEST_F(LessonRoad, ALessonWithAnUnreadableEntryOpensWithTheOthersAndIsFetchedAgainAtTheNextOpen) {
  constexpr int kLive = 3701;
  // A further 5000-byte entry after the damaged one, checked at classroom start to show unpacking
  // continued past the error.
  addPartlyReadableArchive(kLive, {devservice::ZipEntry::file("img/a.png", std::string(5000, 'p'), false)});
  useLesson(kLive);
  QSignalSpy started(window_.get(), &DTShellClassListDlg::openClassRoomSignal);
  // What the item folder holds when the classroom starts, and whether the completion stamp exists
  // then.
  struct AtStart {
    QStringList files;
    bool stamped = true;
  };
  std::vector<AtStart> atStart;
  // A direct connection in the same thread, so the lambda runs while the signal is emitted and
  // sees the folder at the moment of start.
  QObject::connect(window_.get(), &DTShellClassListDlg::openClassRoomSignal, [&] {
    const CourseWareItem item = xStreamData::instance()->coursewareItems().first();
    AtStart seen;
    for (const char* name : {"index.html", "img/a.png"}) {
      if (QFileInfo(item.contentFolder() + name).isFile()) seen.files << name;
    }
    // The stamp marks an item complete. Its absence is what makes the next open fetch again.
    seen.stamped = QFileInfo::exists(DTCourseWareDownMgr::stampPath(item));
    atStart.push_back(seen);
  });
  // Two rounds, each fetching the archive exactly once and starting once, since the first round
  // left no stamp.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    page_->events.clear();
    service().server.clearRequests();
    open(kLive);
    ASSERT_TRUE(processEventsUntil([&] { return started.size() == round + 1; }));
    EXPECT_EQ(archiveRequests(kLive), service().courseware->path(kLive, "partly") + ";");
    // value(0) gives an empty payload if no error came, so the comparison fails instead of reading
    // out of range.
    EXPECT_EQ(page_->eventsNamed("jsZipError").value(0).payload,
              (QVariantMap{{"errCode", -7}, {"errMsg", "xFile:data/pages.json read sub file failed"}}));
    // Unpacking still reports finished once, despite the entry error.
    EXPECT_EQ(page_->eventsNamed("jsZipFinished").size(), 1);
    ASSERT_EQ(atStart.size(), static_cast<size_t>(round + 1));
    EXPECT_EQ(atStart.back().files.join(","), "index.html,img/a.png");
    // The item stays unstamped after a partial unpacking.
    EXPECT_FALSE(atStart.back().stamped);
    // The classroom's first report ends the open.
    xStreamData::instance()->clearOpening();
  }
}

// One classroom start per open. The page's retry sent after the unreadable entry's error comes once the
// lesson has opened with the other entries: it is refused (logged) and changes nothing, where it used to
// empty the item folder under the running classroom, fetch the archive again and start a second classroom.
// After a courseware error that ended a road (here the classroom's restart) the retry runs, and so does one
// after the page's next open (here the service refuses its live information).
TEST_F(LessonRoad, ThePagesRetryAfterTheLessonOpenedWithAnUnreadableEntryStartsNoSecondClassroom) {
  constexpr int kLive = 3801;
  addPartlyReadableArchive(kLive);
  const std::string archive = service().courseware->path(kLive, "partly") + ";";
  useLesson(kLive);
  QSignalSpy started(window_.get(), &DTShellClassListDlg::openClassRoomSignal);
  int startsBefore = 0;
  // A one-line summary of the current road compared as a whole, e.g. "starts=1, archive
  // requests=<path>;, roominit=1".
  const auto road = [&] {
    return "starts=" + std::to_string(started.size() - startsBefore) + ", archive requests=" + archiveRequests(kLive) +
           ", roominit=" + std::to_string(requestsTo("/tidal-bayhall/room/roominit").size());
  };
  // Starts a road: clears events and recorded requests and takes the start count.
  const auto newRoad = [&] {
    page_->events.clear();
    service().server.clearRequests();
    startsBefore = started.size();
  };

  lumtest::MessageCapture capture;
  // Both retry slots are tried after a classroom has started for the current open.
  for (const char* retry : {"onDownLoadCourseWare", "onZipStart"}) {
    SCOPED_TRACE(retry);
    newRoad();
    open(kLive);
    ASSERT_TRUE(processEventsUntil([&] { return started.size() == startsBefore + 1; }));
    EXPECT_EQ(page_->eventsNamed("jsZipError").value(0).payload.value("errCode"), QVariant(-7));
    page_->events.clear();
    capture.clear();
    QMetaObject::invokeMethod(window_->pageBridge(), retry);
    // The refusal is logged with the retry's name and produces no page event.
    EXPECT_TRUE(capture.saw(QString("refused: %1 after this open started its classroom").arg(retry)));
    EXPECT_TRUE(page_->events.isEmpty()) << qPrintable(page_->eventNames().join(","));
    // A retry that ran would be done when its manager is gone again.
    ASSERT_TRUE(processEventsUntil([&] { return window_->coursewareManager() == nullptr; }));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(road(), "starts=1, archive requests=" + archive + ", roominit=1");
    // The refused retry leaves the open in place; only the classroom's report ends it.
    EXPECT_TRUE(xStreamData::instance()->isOpening());
    // The classroom's first report ends the open.
    xStreamData::instance()->clearOpening();
  }

  // The classroom asks to be restarted and the archive is missing twice: that road ends with the
  // download's error, and the page's retry after it fetches, unpacks and starts.
  newRoad();
  // The next two fetches of the archive fail, ending the restart's download.
  service().courseware->setFault(kLive, "partly", {devservice::ArchiveFault::NotFound}, 2);
  // Arms the restart timer. start(0) below fires it at once instead of after its interval.
  window_->requestRoomInitLater();
  auto* restart = window_->findChild<QTimer*>("roomInitTimer");
  ASSERT_NE(restart, nullptr);
  restart->start(0);
  ASSERT_TRUE(processEventsUntil([&] { return !page_->eventsNamed("jsDownloadError").isEmpty(); }));
  EXPECT_EQ(started.size(), startsBefore);
  QMetaObject::invokeMethod(window_->pageBridge(), "onDownLoadCourseWare");
  ASSERT_TRUE(processEventsUntil([&] { return started.size() == startsBefore + 1; }));
  // Three fetches: the restart's two failures and the retry's successful one. The one roominit is
  // the restart's.
  EXPECT_EQ(road(), "starts=1, archive requests=" + archive + archive + archive + ", roominit=1");
  xStreamData::instance()->clearOpening();

  // The page opens the lesson again and the service refuses the live information: the page's retry after
  // that runs on the lesson's courseware as the lesson data holds it.
  newRoad();
  // Refused live information. The retry then works from the courseware the lesson data already
  // holds from earlier roads.
  service().api->setReply("/tidal-bayhall/room/roominit", {1003, "busy", "{}"});
  open(kLive);
  ASSERT_TRUE(processEventsUntil([&] { return !page_->eventsNamed("jsGlobalError").isEmpty(); }));
  QMetaObject::invokeMethod(window_->pageBridge(), "onDownLoadCourseWare");
  ASSERT_TRUE(processEventsUntil([&] { return started.size() == startsBefore + 1; }));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  // The item was never stamped, so the retry fetches the archive once. The one roominit is the
  // refused one.
  EXPECT_EQ(road(), "starts=1, archive requests=" + archive + ", roominit=1");
  xStreamData::instance()->clearOpening();
}

TEST_F(LessonRoad, AClassroomThatAsksToBeRestartedGetsTheLiveInformationRequestedAgain) {
  // Stores the ids the restart request uses; 3401 is the live id the request must carry.
  xStreamData::instance()->setIds(7001, 3401);
  service().server.clearRequests();
  window_->requestRoomInitLater();
  // A second call re-arms the same timer, so only one request follows.
  window_->requestRoomInitLater();  // one timer: armed again, not twice
  auto* timer = window_->findChild<QTimer*>("roomInitTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isSingleShot());
  // Single-shot with a 5000 ms interval; start(0) below makes it fire now.
  EXPECT_EQ(timer->interval(), 5000);
  timer->start(0);
  ASSERT_TRUE(processEventsUntil([&] { return !requestsTo("/tidal-bayhall/room/roominit").empty(); }));
  // Extra passes show no second request follows.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  const auto requests = requestsTo("/tidal-bayhall/room/roominit");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(bodyOf(requests[0]).value("liveId").toInt(), 3401);
  EXPECT_EQ(bodyOf(requests[0]).value("role").toInt(), 2);
}

TEST_F(LessonRoad, EdgeCasesOfTheCoursewareSlots) {
  QSignalSpy started(window_.get(), &DTShellClassListDlg::openClassRoomSignal);
  // Before any courseware check, onZipStart does nothing.
  QMetaObject::invokeMethod(window_->pageBridge(), "onZipStart");
  // With no courseware check yet, onZipStart answers nothing.
  EXPECT_TRUE(page_->events.isEmpty());
  // A map of fewer than two keys opens nothing.
  service().server.clearRequests();
  // One key instead of liveId and uid: the lesson is not held and no roominit request is sent.
  QMetaObject::invokeMethod(window_->pageBridge(), "onOpenLiveRoom", Q_ARG(QVariantMap, (QVariantMap{{"liveId", 5}})));
  EXPECT_FALSE(xStreamData::instance()->isOpening());
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(requestsTo("/tidal-bayhall/room/roominit").empty());
  // With an empty courseware map the manager reports complete: the classroom starts at once.
  service().api->setReply("/tidal-bayhall/room/roominit", {0, "", R"({"liveId":3301,"downAddress":{"courseWare":[]}})"});
  // Fills the lesson data directly with an empty courseware list, without going through an open.
  xStreamData::instance()->setLiveInfo(R"({"liveId":3301,"downAddress":{"courseWare":[]}})");
  ASSERT_TRUE(xStreamData::instance()->coursewareItems().isEmpty());
  QMetaObject::invokeMethod(window_->pageBridge(), "onDownLoadCourseWare");
  // Counted without running the event loop: with nothing to fetch, the manager reports complete
  // and the start is synchronous.
  EXPECT_EQ(started.size(), 1);
}

TEST_F(ClassListWindow, TheClassroomsReportsArriveOverTheTitledWindowChannel) {
  // One ipcMessage per accepted report, carrying the text.
  QSignalSpy reports(window_.get(), &DTShellClassListDlg::ipcMessage);
  const QByteArray chinese = QByteArray(R"({"Type":"InitSucceed","msg":"教室初始化成功！"})");
  // One send: the message kind, the bytes, and the window's answer once sent.
  struct Sent {
    quint64 dwData;
    QByteArray bytes;
    std::optional<std::int64_t> answer;
  };
  // Kind 10000 is accepted twice; kind 10001 gets answer 0 and no signal.
  std::vector<Sent> sent = {{10000, chinese, {}}, {10001, "{\"Type\":\"RoomExit\"}", {}}, {10000, "{\"Type\":\"RoomExit\"}", {}}};
  // Written by the sender thread and read here, so it is atomic.
  std::atomic<bool> done{false};
  // Sent from another thread while this thread pumps events, so the window can receive and answer
  // here. The window is found by its title, the one the first case checks.
  std::thread sender([&] {
    platform::TitledWindow window = platform::TitledWindow::find("LessonLobby");
    for (Sent& s : sent) s.answer = window.sendCopyData(s.dwData, s.bytes);
    done = true;
  });
  ASSERT_TRUE(processEventsUntil([&] { return done.load(); }));
  sender.join();
  // Two reports: the non-ASCII text arrives intact and the kind-10001 message is dropped.
  ASSERT_EQ(reports.size(), 2);
  EXPECT_EQ(reports[0][0].toString(), QString::fromUtf8(chinese));
  EXPECT_EQ(reports[1][0].toString(), "{\"Type\":\"RoomExit\"}");
  EXPECT_EQ(sent[0].answer, std::optional<std::int64_t>(1));
  EXPECT_EQ(sent[1].answer, std::optional<std::int64_t>(0));
  EXPECT_EQ(sent[2].answer, std::optional<std::int64_t>(1));
}

TEST_F(ClassListWindow, TheRemoteLoginNoticeShowsOnceAndLeadsBackToTheLoginPage) {
  // A cookie is stored first, so the box's close can be shown to empty the jar.
  LUMLiveNetMgr::instance()->setCookie("lumuss", "old");
  CNotificationCenter::instance()->notify(LUM_HTTP_ID_REMOTE_LOGIN, 0, "{}");
  // Both the notification and the page ask for the box, yet only one box exists.
  QMetaObject::invokeMethod(window_->pageBridge(), "rqLoginDialog", Q_ARG(QVariantMap, QVariantMap()));
  const auto boxes = window_->findChildren<XMessageBox*>("remoteLoginBox");
  ASSERT_EQ(boxes.size(), 1);
  XMessageBox* box = window_->remoteLoginBox();
  ASSERT_EQ(box, boxes[0]);
  QStringList texts;
  for (QLabel* label : box->findChildren<QLabel*>()) texts << label->text();
  for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) texts << button->text();
  EXPECT_TRUE(texts.contains(QString::fromUtf8("账号已在别处登陆，请重新登陆"))) << qPrintable(texts.join("|"));
  EXPECT_TRUE(texts.contains(QString::fromUtf8("返回登陆"))) << qPrintable(texts.join("|"));
  // Closing the box loads the login page with role 2 and clears the cookies; the window stays
  // visible.
  emit box->sigClose();
  EXPECT_EQ(window_->remoteLoginBox(), nullptr);
  ASSERT_FALSE(page_->loads.isEmpty());
  EXPECT_EQ(page_->loads.last(), apphost() + "/tidal-bayhall/view/login?role=2");
  EXPECT_TRUE(LUMLiveNetMgr::instance()->getCookies().isEmpty());
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(ClassListWindow, TheExitBoxAsksOnceConfirmsWithTheRecordsAndIsSilentWhileTheClassroomRuns) {
  QSignalSpy exits(window_.get(), &DTShellClassListDlg::exitClassListProcessSignal);
  // Disabled while the classroom runs.
  xStreamData::instance()->setCloseEnabled(false);
  window_->onClose();
  EXPECT_EQ(window_->exitBox(), nullptr);
  xStreamData::instance()->setCloseEnabled(true);

  const auto textsOf = [](XMessageBox* box) {
    QStringList texts;
    for (QLabel* label : box->findChildren<QLabel*>()) texts << label->text();
    return texts;
  };
  // While updating, the box asks whether to stop the update. Cancelling it removes the box and
  // does not exit.
  window_->setUpdating(true);
  window_->onClose();
  ASSERT_NE(window_->exitBox(), nullptr);
  EXPECT_TRUE(textsOf(window_->exitBox()).contains(QString::fromUtf8("确认停止更新，并关闭客户端么？")));
  emit window_->exitBox()->sigCancle();
  EXPECT_EQ(window_->exitBox(), nullptr);
  EXPECT_EQ(exits.size(), 0);
  window_->setUpdating(false);

  // A playback record, so the exit's log request carries its live id and student uid.
  QMetaObject::invokeMethod(window_->pageBridge(), "webCallNative",
                            Q_ARG(QVariantMap, (QVariantMap{{"handler", "onTransmitBackData"},
                                                            {"data", R"({"isInPlayBack":1,"liveId":2002,"studentUid":7001})"}})));
  window_->onClose();
  // The second call replaces the first box; one visible box remains.
  window_->onClose();  // the first box goes, one stays
  int shown = 0;
  for (XMessageBox* box : window_->findChildren<XMessageBox*>("exitBox")) shown += box->isVisible() ? 1 : 0;
  EXPECT_EQ(shown, 1);
  XMessageBox* box = window_->exitBox();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(textsOf(box).contains(QString::fromUtf8("真的要退出直播间吗？")));
  const auto before = usageRecords("DotName").size();
  service().server.clearRequests();
  // Confirming emits the exit signal once, writes one DotName record and sends a loghelper request
  // with the playback fields.
  emit box->sigClose();
  EXPECT_EQ(exits.size(), 1);
  EXPECT_EQ(window_->exitBox(), nullptr);
  EXPECT_EQ(usageRecords("DotName").size(), before + 1);
  ASSERT_TRUE(processEventsUntil([&] { return !requestsTo("/tidal-bayhall/loginfo/loghelper").empty(); }));
  const QJsonObject data = bodyOf(requestsTo("/tidal-bayhall/loginfo/loghelper")[0]).value("data").toObject();
  EXPECT_EQ(data.value("liveId").toInt(), 2002);
  EXPECT_EQ(data.value("studentUid").toInt(), 7001);
  EXPECT_EQ(data.value("MegadataEventId").toString(), "back_play");
  EXPECT_EQ(data.value("title").toString(), "back_play");
  EXPECT_EQ(data.value("rType").toString(), "out");
  // rTime must be a real current time rather than 0.
  EXPECT_GT(data.value("rTime").toDouble(), 1.6e9);
}

// Without a compositing manager (Xvfb, a plain window manager, a remote desktop) the X server shows the
// transparent pixels of a translucent window black: as the screen shows it, the page under the loading
// shade stays as it was around the animation, not blacked out.
TEST_F(ClassListWindow, TheLoadingShadeLeavesThePageVisibleOnAnXDisplayWithoutACompositor) {
  // Only a real X server's screen can be read; other platforms skip.
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "reads the screen of a real X server: the program's _xcb run";
  // With a compositor the black-pixel case cannot arise, so the case is skipped.
  if (platform::translucentWindowsComposed())
    GTEST_SKIP() << "needs a display without a compositor: a compositing manager runs on this one";
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  // The area whose screen pixels are compared before, during and after the animation.
  auto* content = window_->findChild<QWidget*>("contentWidget");
  ASSERT_NE(content, nullptr);
  const QRect area(content->mapToGlobal(QPoint(0, 0)), content->size());
  // The window's own rendering of that area, converted to RGB32 for the comparison with the
  // screen.
  const QImage own = window_->grab(QRect(content->mapTo(window_.get(), QPoint(0, 0)), content->size()))
                         .toImage()
                         .convertToFormat(QImage::Format_RGB32);
  // Waits up to 10 s until the screen shows what the window drew, so the baseline below is the
  // page itself.
  ASSERT_TRUE(processEventsUntil([&] { return screenpixels::at(area) == own; }, 10000)) << "the page is on the screen";
  const QImage before = screenpixels::at(area);

  // Starts the animation, which opens a separate shade window.
  window_->onStartAnimation();
  xSequenceFrame* animation = window_->animation();
  ASSERT_NE(animation, nullptr);
  ASSERT_NE(animation->shadeWindow(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(animation->shadeWindow()));
  // The animation's square: its frames draw there.
  const QRect drawn(animation->mapToGlobal(QPoint(0, 0)), animation->size());
  // Waits until the animation's square differs from the baseline, i.e. the frames are on screen.
  ASSERT_TRUE(processEventsUntil(
      [&] { return screenpixels::at(drawn) != before.copy(drawn.translated(-area.topLeft())); }, 10000))
      << "the animation shows";
  // Counts pixels outside the square that differ from the baseline; any blacked-out page pixel
  // counts.
  const screenpixels::Mismatch m = screenpixels::outside(drawn, area, before, screenpixels::at(area));
  EXPECT_EQ(m.count, 0) << "pixels of the page changed around the animation, first " << qPrintable(m.first);

  // Once the animation stops, the area must match the baseline again.
  window_->onStopAnimation();
  EXPECT_TRUE(processEventsUntil([&] { return screenpixels::at(area) == before; }, 10000)) << "the page is whole again";
}

TEST_F(ClassListWindow, EscapeDoesNotCloseOrHideTheWindow) {
  window_->show();
  // Escape is sent straight to the window; after the queued work runs, the window must still be
  // visible.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &escape);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(window_->isVisible());
}

}  // namespace
