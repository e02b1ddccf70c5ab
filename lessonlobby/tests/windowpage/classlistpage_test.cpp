// The launcher window with its real page from the local service: the student page with the version
// query and the device test, the login and the road of one lesson driven by the page itself, a load error
// with the local error page and its reload, the boxes. With LUM_LOBBY_SHOTS naming a folder, the lesson
// list, the download progress, the exit box, the error page and the loading animation are saved there.
#include "browserclasslistpage.h"
#include "device/lumlivestreamsettings.h"
#include "dtshellclasslistdlg.h"

#include "devservice/classroomapi.h"
#include "devservice/courseware.h"
#include "devservice/lobbypages.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "messagecapture.h"
#include "testenvironment.h"
#include "devservice/zipwriter.h"
#include "dtcoursewaredownmgr.h"
#include "batchfiles.h"
#include "comfunction.h"
#include "dotlog.h"
#include "xlogger.h"
#include "lumlivenetmgr.h"
#include "xstreamdata.h"

#include <browserwidget/browserwidget.h>
#include <platform/registry.h>
#include <widgetkit/widgetkit.h>
#include <widgetkit/xframeanimations.h>
#include <widgetkit/xmaskwidgets.h>
#include <widgetkit/xmessageboxes.h>
#include <widgetkit/xshadows.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

bool waitFor(const std::function<bool()>& condition, int ms = 60000) {
  return lumtest::processEventsUntil(condition, ms);
}

struct Service {
  devservice::Server server;
  std::shared_ptr<devservice::ClassroomApi> api;
  std::shared_ptr<devservice::Courseware> courseware;
  std::shared_ptr<devservice::LobbyPages> pages;
};

Service& service() {
  static Service* instance = [] {
    auto* s = new Service;
    s->api = devservice::installClassroomApi(s->server);
    s->courseware = devservice::installCourseware(s->server);
    s->pages = devservice::installLobbyPages(s->server);
    s->server.start();
    // Stopped when the cases are over: a connection thread still serving while the libraries' statics
    // are destroyed can throw, and the program would end in std::terminate after every case passed.
    lumtest::atTestsEnd([s] { s->server.stop(); });
    platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass")
        ->setValue("apphost", QString::fromStdString(s->server.baseUrl()));
    return s;
  }();
  return *instance;
}

// The usage records written so far with that name.
std::vector<std::string> records(const std::string& name) {
  dotLogger().flushToFiles();
  std::vector<std::string> found;
  for (const auto& file : trackingtest::batchFiles((ComFunction::appDataDir() + "GlobalLog").toStdString())) {
    if (!file.object) continue;
    auto array = file.records();
    for (size_t i = 0; array && i < array->size(); ++i) {
      auto content = array->getObject(static_cast<unsigned>(i))->getObject("ContentParam");
      if (content && content->optValue<std::string>("DotName", "") == name) found.push_back(name);
    }
  }
  return found;
}

QString apphost() { return QString::fromStdString(service().server.baseUrl()); }

// A page record with these members (a record holds at least the given texts).
bool seen(const std::vector<std::string>& parts) {
  for (const std::string& record : service().pages->records()) {
    bool all = true;
    for (const std::string& part : parts) all = all && record.find(part) != std::string::npos;
    if (all) return true;
  }
  return false;
}
bool waitForRecord(const std::vector<std::string>& parts) { return waitFor([&] { return seen(parts); }); }
std::vector<QJsonObject> eventsNamed(const std::string& name) {
  std::vector<QJsonObject> found;
  for (const std::string& record : service().pages->records()) {
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(record)).object();
    if (object.value("kind") == "event" && object.value("name").toString().toStdString() == name) {
      found.push_back(object.value("data").toObject());
    }
  }
  return found;
}

class ClassListPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service();
    const QString devices = QDir::home().filePath("devices.json");
    QFile file(devices);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(R"({"recording": [{"id": "mic-0", "name": "内置麦克风"}, {"id": "mic-1", "name": "USB 麦克风"}],
                     "playout": [{"id": "spk-0", "name": "扬声器"}, {"id": "spk-1", "name": "Headset"}],
                     "defaultRecording": 0, "defaultPlayout": 1, "volume": 40})");
    }
    file.close();
    qputenv("AVTOOLKIT_DEVICES", QFile::encodeName(devices));
    widgetkit::instance()->setImageSuffix("png");
    BrowserClassListPage::install();
    window_ = new DTShellClassListDlg();
    window_->showAndReload();
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
  }
  void SetUp() override {
    xStreamData::instance()->clearOpening();
    xStreamData::instance()->setCloseEnabled(true);
  }
  static BrowserClassListPage* page() { return qobject_cast<BrowserClassListPage*>(window_->page()); }

  // The widget as it looks now, into the folder LUM_LOBBY_SHOTS names (when it does).
  // Windows over it (a box) are painted in at their places.
  static void shot(QWidget* widget, const QString& name, QList<QWidget*> over = {}) {
    const QString folder = qEnvironmentVariable("LUM_LOBBY_SHOTS");
    if (folder.isEmpty() || !widget) return;
    lumtest::settle(1000);
    QDir().mkpath(folder);
    if (QGuiApplication::platformName() == "xcb") {
      QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name + ".png"), "PNG");
      return;
    }
    QPixmap picture = widget->grab();
    QPainter painter(&picture);
    for (QWidget* window : over) {
      if (window && window->isVisible()) painter.drawPixmap(window->mapToGlobal(QPoint()) - widget->mapToGlobal(QPoint()), window->grab());
    }
    painter.end();
    picture.save(QDir(folder).filePath(name + ".png"), "PNG");
  }

  static DTShellClassListDlg* window_;
};

DTShellClassListDlg* ClassListPageTest::window_ = nullptr;

TEST_F(ClassListPageTest, TheStudentPageLoadsWithTheVersionQueryAndTheDeviceTest) {
  ASSERT_NE(page(), nullptr);
  EXPECT_EQ(page()->url().toString(), apphost() + "/tidal-bayhall/view/student?openDev=1&vn=27_2.0.6_34&vc=34");
  ASSERT_TRUE(waitForRecord({"\"page\":\"student\"", "\"kind\":\"ready\""}));
  ASSERT_TRUE(waitFor([] { return !eventsNamed("jsGetRole").empty(); }));
  EXPECT_EQ(eventsNamed("jsGetRole")[0].value("role").toInt(), 2);
  // openDev=1: the page asked for the devices.
  ASSERT_TRUE(waitFor([] { return !eventsNamed("jsDeviceList").empty(); }));
  const QJsonObject list =
      QJsonDocument::fromJson(eventsNamed("jsDeviceList")[0].value("obj").toString().toUtf8()).object();
  EXPECT_TRUE(list.value("microphoneValue").isString());
  EXPECT_TRUE(list.value("audioValue").isDouble());
  EXPECT_EQ(list.value("role").toInt(), 2);
  shot(window_, "lesson-list");
}

TEST_F(ClassListPageTest, ThePageCallsTheBridgesSlotsByNameAndNoOthers) {
  lumtest::MessageCapture capture;
  const QString failedBefore = window_->lastFailedUrl();
  // The window's slots that drive the program and Qt's own are refused, each with its name in the log;
  // each refused call is followed by a permitted one, whose answer shows the refused one was dealt with.
  const size_t roles = eventsNamed("jsGetRole").size();
  const std::vector<std::string> refused = {"showError", "onDownOrZipFinish", "onDownOrZipError", "onDownOrZipProgress",
                                            "errorCallback", "notified", "deleteLater", "close"};
  for (const std::string& name : refused) {
    service().pages->addAction(R"({"action":"call","name":")" + name + R"("})");
  }
  service().pages->addAction(R"({"action":"invoke","name":"showError","args":[{"0":-105,"1":"x","2":"http://elsewhere/"}]})");
  service().pages->addAction(R"({"action":"invoke","name":"onTopBtnClicked","args":[{"0":"showError"}]})");
  service().pages->addAction(R"({"action":"call","name":"onGetRole"})");
  ASSERT_TRUE(waitFor([&] { return eventsNamed("jsGetRole").size() == roles + 1; }));
  for (const std::string& name : refused) {
    EXPECT_TRUE(capture.saw(QString::fromStdString("page called a method the bridge does not offer: " + name))) << name;
  }
  EXPECT_TRUE(capture.saw("page invoked a method the bridge does not offer: showError"));
  EXPECT_TRUE(capture.saw("refused: the page may not call showError"));
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->lastFailedUrl(), failedBefore);

  // A slot the window's own callers use is the page's to call too, with no argument or a list.
  const size_t errors = eventsNamed("jsGlobalError").size();
  service().pages->addAction(R"({"action":"call","name":"enterRoomFaild"})");
  service().pages->addAction(R"({"action":"invoke","name":"onLocalVideoFrame","args":[{"0":"data:image/png;base64,AAAA"}]})");
  ASSERT_TRUE(waitFor([&] { return eventsNamed("jsGlobalError").size() == errors + 1; }));
  EXPECT_EQ(eventsNamed("jsGlobalError").back().value("errorInterface").toString(), "enterRoomFaild");
  EXPECT_EQ(eventsNamed("jsGlobalError").back().value("errorCode").toInt(), 1000001);
  ASSERT_TRUE(waitFor([&] { return !eventsNamed("jsLocalVideoFrame").empty(); }));
  EXPECT_EQ(eventsNamed("jsLocalVideoFrame").back().value("frame").toString(), "data:image/png;base64,AAAA");
  // The title button names an argument-less bridge slot.
  service().pages->addAction(R"({"action":"invoke","name":"onTopBtnClicked","args":[{"0":"onGetRole"}]})");
  ASSERT_TRUE(waitFor([&] { return eventsNamed("jsGetRole").size() == roles + 2; }));
}

TEST_F(ClassListPageTest, TheDeviceTestOverTheToolkitStandIn) {
  const size_t changes = eventsNamed("jsDeviceChange").size();
  service().pages->addAction(R"({"action":"call","name":"onDeviceIdChange","arg":{"deviceName":"audio","deviceId":"spk-0"}})");
  service().pages->addAction(R"({"action":"call","name":"onDeviceIdChange","arg":{"deviceName":"microphone","deviceId":""}})");
  service().pages->addAction(R"({"action":"call","name":"onDeviceValueChange","arg":{"deviceName":"audio","value":77}})");
  service().pages->addAction(R"({"action":"call","name":"onCloseDeviceTest","arg":{"state":1}})");
  ASSERT_TRUE(waitFor([&] { return eventsNamed("jsDeviceChange").size() == changes + 2; }));
  // The page posts its records one by one, so they may arrive in either order.
  std::map<QString, bool> states;
  const auto seenChanges = eventsNamed("jsDeviceChange");
  for (size_t i = changes; i < seenChanges.size(); ++i) {
    states[seenChanges[i].value("type").toString()] = seenChanges[i].value("state").toBool();
  }
  EXPECT_EQ(states, (std::map<QString, bool>{{"audio", true}, {"microphone", false}}));
  ASSERT_TRUE(waitFor([] { return LumLiveStreamSettings::instance()->devicePassTest(); }));
  EXPECT_EQ(LumLiveStreamSettings::instance()->audioId(), "spk-0");
  EXPECT_EQ(LumLiveStreamSettings::instance()->audioValue(), 77);
}

TEST_F(ClassListPageTest, ThePageLogsInAndOpensALessonThatIsDownloadedAndUnpacked) {
  constexpr int kLive = 3501;
  service().courseware->addArchive(kLive, {"lesson", 3, {{"index.html", 5000, false}, {"big.png", 600000, true}}, true});
  service().api->setReply("/tidal-bayhall/room/roominit", {0, "", service().courseware->roomInitData(kLive)});
  QSignalSpy started(window_, &DTShellClassListDlg::openClassRoomSignal);

  service().pages->addAction(R"({"action":"login","cookie":"c00kie-value"})");
  ASSERT_TRUE(waitFor([] { return !eventsNamed("jsSetCookieFinish").empty(); }));
  EXPECT_EQ(LUMLiveNetMgr::instance()->getCookies().value("lumuss"), "c00kie-value");
  ASSERT_TRUE(waitFor([] { return !service().server.requests("/tidal-bayhall/basic/upgrade").empty(); }));
  EXPECT_EQ(service().server.requests("/tidal-bayhall/basic/upgrade")[0].cookie("lumuss"), "c00kie-value");

  service().pages->addAction(QString(R"({"action":"open","liveId":%1,"uid":4294967297})").arg(kLive).toStdString());
  ASSERT_TRUE(waitFor([&] { return started.size() == 1; }));
  EXPECT_EQ(xStreamData::instance()->uid(), 4294967297LL);
  ASSERT_TRUE(waitFor([] { return !eventsNamed("jsZipFinished").empty(); }));
  const auto start = eventsNamed("jsDownloadStart");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].value("type").toString(), "course");
  const auto progress = eventsNamed("jsDownloadProgress");
  ASSERT_FALSE(progress.empty());
  for (const QJsonObject& p : progress) {
    EXPECT_TRUE(p.value("bytesReceived").isString());
    EXPECT_EQ(p.value("total").toString(), "100");
  }
  EXPECT_EQ(eventsNamed("jsDownloadFinish").size(), 1u);
  EXPECT_FALSE(eventsNamed("jsZipStart").empty());
  // The page posts its records one by one, so they may arrive out of order.
  EXPECT_TRUE(waitFor([] {
    for (const QJsonObject& p : eventsNamed("jsZipProgress")) {
      if (p.value("progress").toInt() == 100) return true;
    }
    return false;
  }));
  shot(window_, "download-progress");

  // Opened again once the classroom reported: no download event, no archive request.
  const size_t downloads = eventsNamed("jsDownloadStart").size();
  xStreamData::instance()->clearOpening();
  service().server.clearRequests();
  service().pages->addAction(QString(R"({"action":"open","liveId":%1,"uid":4294967297})").arg(kLive).toStdString());
  ASSERT_TRUE(waitFor([&] { return started.size() == 2; }));
  EXPECT_EQ(eventsNamed("jsDownloadStart").size(), downloads);
  for (const auto& request : service().server.requests()) EXPECT_EQ(request.path.find("/courseware/"), std::string::npos);
}

// The failures of opening a lesson, each reaching the page as its error event. The page's records are the
// program's, earlier cases' included: each step waits for an event beyond those before it, so that the next
// step's answer is set only once this step's open has had its own.
TEST_F(ClassListPageTest, FailuresOfOpeningALessonReachThePage) {
  QSignalSpy started(window_, &DTShellClassListDlg::openClassRoomSignal);
  const auto open = [](int liveId) {
    service().pages->addAction(QString(R"({"action":"open","liveId":%1,"uid":4294967297})").arg(liveId).toStdString());
  };
  const auto globalErrors = [](const QString& name) {
    std::vector<QJsonObject> found;
    for (const QJsonObject& error : eventsNamed("jsGlobalError")) {
      if (error.value("errorInterface").toString() == name) found.push_back(error);
    }
    return found;
  };

  // The live information fails.
  service().api->setReply("/tidal-bayhall/room/roominit", {1003, "课程不存在", "{}"});
  const size_t failedBefore = records("RQ_E15_0_1").size();
  const size_t liveInfoErrors = globalErrors("getLiveinfo").size();
  open(3601);
  ASSERT_TRUE(waitFor([&] { return globalErrors("getLiveinfo").size() == liveInfoErrors + 1; }));
  EXPECT_EQ(globalErrors("getLiveinfo").back().value("errorCode").toInt(), 1003);
  EXPECT_EQ(globalErrors("getLiveinfo").back().value("errorMessage").toString(), QString::fromUtf8("课程不存在"));
  EXPECT_FALSE(xStreamData::instance()->isOpening());
  ASSERT_TRUE(waitFor([&] { return records("RQ_E15_0_1").size() == failedBefore + 1; }));

  // No courseware listed (the page's own call of the slot in an earlier case made such an event too).
  service().api->setReply("/tidal-bayhall/room/roominit", {0, "", R"({"liveId":3602,"downAddress":{"courseWare":[]}})"});
  const size_t roomErrors = globalErrors("enterRoomFaild").size();
  open(3602);
  ASSERT_TRUE(waitFor([&] { return globalErrors("enterRoomFaild").size() == roomErrors + 1; }));
  EXPECT_EQ(globalErrors("enterRoomFaild").back().value("errorCode").toInt(), 1000001);
  EXPECT_FALSE(xStreamData::instance()->isOpening());

  // The archive is missing twice: the first try and its retry, after which the open has ended.
  service().courseware->addArchive(3603, {"gone", 3, {{"index.html", 100, false}}, true});
  service().courseware->setFault(3603, "gone", {devservice::ArchiveFault::NotFound}, 2);
  service().api->setReply("/tidal-bayhall/room/roominit", {0, "", service().courseware->roomInitData(3603)});
  const size_t zipStarts = eventsNamed("jsZipStart").size();
  const size_t downloadErrors = eventsNamed("jsDownloadError").size();
  open(3603);
  ASSERT_TRUE(waitFor([&] { return eventsNamed("jsDownloadError").size() == downloadErrors + 1; }));
  EXPECT_EQ(eventsNamed("jsDownloadError").back().value("errorCode").toInt(), 404);
  EXPECT_EQ(service().server.requests("/courseware/3603/gone.zip").size(), 2u);
  ASSERT_FALSE(xStreamData::instance()->isOpening());

  // An archive that writes outside its folder.
  service().courseware->addArchiveBytes(3604, "evil", 3,
                                        devservice::makeZip({devservice::ZipEntry::file("index.html", "x"),
                                                             devservice::ZipEntry::file("../../../escaped.html", "evil")}));
  service().api->setReply("/tidal-bayhall/room/roominit", {0, "", service().courseware->roomInitData(3604)});
  const size_t finished = eventsNamed("jsZipFinished").size();
  const size_t zipErrors = eventsNamed("jsZipError").size();
  open(3604);
  ASSERT_TRUE(waitFor([&] { return eventsNamed("jsZipError").size() == zipErrors + 1; }));
  EXPECT_EQ(eventsNamed("jsZipError").back().value("errCode").toInt(), -8);
  EXPECT_EQ(eventsNamed("jsZipError").back().value("errMsg").toString(), "xFile:../../../escaped.html outside dst path");
  // Only the evil archive got as far as unpacking; nothing finished and no classroom was asked for.
  EXPECT_EQ(eventsNamed("jsZipStart").size(), zipStarts + 1);
  EXPECT_EQ(eventsNamed("jsZipFinished").size(), finished);
  EXPECT_FALSE(QFile::exists(QDir::home().filePath("escaped.html")));
  EXPECT_EQ(started.size(), 0);
}

TEST_F(ClassListPageTest, TheExitBoxOverThePage) {
  window_->onClose();
  ASSERT_NE(window_->exitBox(), nullptr);
  QList<QWidget*> over;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top != window_ && top->isVisible()) over << top;
  }
  over.removeAll(window_->exitBox());
  over << window_->exitBox();  // the box above its shade
  shot(window_, "exit-box", over);
  emit window_->exitBox()->sigCancle();
  EXPECT_EQ(window_->exitBox(), nullptr);
}

TEST_F(ClassListPageTest, ALoadErrorShowsTheErrorPageWhoseReloadTriesTheFailedAddressOnceTheServiceIsBack) {
  int port = 0;
  {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port = probe.serverPort();
  }
  const QString failed = QString("http://127.0.0.1:%1/tidal-bayhall/view/student?openDev=0").arg(port);
  QSignalSpy finished(page(), &ClassListPage::LoadFinish);
  page()->loadUrl(failed);
  ASSERT_TRUE(waitFor([&] { return page()->url().toString().contains("404page1366.html") && finished.size() >= 1; }));
  EXPECT_TRUE(window_->lastFailedUrl().startsWith(failed + "&vn=27_2.0.6_34&vc=34")) << qPrintable(window_->lastFailedUrl());
  EXPECT_EQ(page()->url().scheme(), "file");
  shot(window_, "404-page");

  devservice::Server back;
  devservice::installLobbyPages(back);
  back.start(static_cast<uint16_t>(port));
  BrowserWidget* browser = page()->findChild<BrowserWidget*>();
  ASSERT_NE(browser, nullptr);
  browser->runJSCode("document.getElementById('reload').click();");
  ASSERT_TRUE(waitFor([&] { return window_->animation() != nullptr; }));
  if (xSequenceFrame* animation = window_->animation()) {
    QWidget* shade = animation->shadeWindow();
    shot(shade ? shade : static_cast<QWidget*>(animation), "loading-animation");
  }
  ASSERT_TRUE(waitFor([&] { return !back.requests("/tidal-bayhall/view/student").empty(); }));
  EXPECT_EQ(back.requests("/tidal-bayhall/view/student")[0].queryValue("openDev"), "0");
  ASSERT_TRUE(waitFor([&] { return window_->animation() == nullptr; }));  // the load ended
  back.stop();
}

TEST_F(ClassListPageTest, TheRemoteLoginNoticeLeadsToTheLoginPage) {
  window_->rqLoginDialog(QVariantMap());
  ASSERT_NE(window_->remoteLoginBox(), nullptr);
  emit window_->remoteLoginBox()->sigClose();
  EXPECT_EQ(page()->url().toString(), apphost() + "/tidal-bayhall/view/login?role=2&vn=27_2.0.6_34&vc=34");
  ASSERT_TRUE(waitForRecord({"\"page\":\"login\"", "\"kind\":\"ready\""}));
}

}  // namespace
