// The courseware page, its page host and the web video player with real pages from the local service:
// the version query, loads and reloads, the courseware rules and the login cookie, the page's calls into
// the widget (and the calls it must not reach), the events the classroom sends, the front-end action log
// and the toast.
#include "browserwidget/browserwidget.h"
#include "lumh5widget.h"
#include "lumwebengine.h"
#include "xwebvideoplayer.h"

#include "comfunction.h"
#include "dailylog.h"
#include "devservice/classroomapi.h"
#include "devservice/coursewarepages.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "geosobserverscheduler.h"
#include "messagecapture.h"
#include "platform/registry.h"
#include "xglobaldata.h"

#include <widgetkit/xtoasts.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using devservice::CoursewarePages;
using lumtest::MessageCapture;

// Put into the live-room data as "lumuss"; every request for the courseware page must carry it as
// the lumuss cookie.
const char kCookie[] = "cookie-of-the-lesson";
// Becomes curUserInfo.userUid in the live-room data, as a number.
constexpr quint64 kOwnUid = 5;
// Becomes teacherInfo.teacherUid; a synch message from the page must be addressed to this uid
// alone.
constexpr qint64 kTeacherUid = 900;

// Turns the event loop until the condition holds, so queued calls, page requests and server
// records can progress. It returns false once the limit of 60000 passed to processEventsUntil runs
// out, and the ASSERT or EXPECT around it turns that into a failure.
bool waitFor(const std::function<bool()>& condition) { return lumtest::processEventsUntil(condition, 60000); }

// Text that is not a JSON object gives an empty object, so a malformed record matches no kind or
// name.
QJsonObject objectOf(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }
// Objects compared as their compact texts, so that a failure shows them.
std::string json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(); }
// An event's data as the page got it, without the event's name that the page object adds.
std::string json(const QJsonValue& value) {
  // A value that is not an object becomes an empty object and compares as "{}".
  QJsonObject object = value.toObject();
  object.remove("name");
  return json(object);
}

// Keeps every event of one name that the bus hands it.
class BusRecorder : public QObject {
  Q_OBJECT

 public:
  // Subscribes under the given name on the event bus. The destructor unsubscribes with the same
  // name and slot, so a recorder on the stack gets nothing after it is gone.
  explicit BusRecorder(const char* name) : m_name(name) { eosSubscribe(name, this, SLOT(onEvent(QVariantList))); }
  ~BusRecorder() override { eosUnsubscribe(m_name, this, SLOT(onEvent(QVariantList))); }
  // Argument lists in arrival order; the first bus event is events[0].
  std::vector<QVariantList> events;

 public slots:
  void onEvent(QVariantList args) { events.push_back(args); }

 private:
  // Only the pointer is kept, so the name must outlive the recorder; a string literal does.
  const char* m_name;
};

// The local service with the pages and the classroom API, the live-room data pointing at it, and what
// the pages posted.
class Service {
 public:
  // The pages and the API are installed before the server starts, so the first request already
  // finds them, and the base address is read only after the start. Then the local iframe files are
  // written into the temporary folder, and the live-room data is pointed at the server, so a page
  // host made after this loads from it.
  Service() {
    pages = devservice::installCoursewarePages(server);
    api = devservice::installClassroomApi(server);
    server.start();
    base = QString::fromStdString(server.baseUrl());
    iframe = folder.filePath("iframe");
    QDir().mkpath(ComFunction::logsDir());  // made at the program's start
    CoursewarePages::writeLocalFiles(iframe.toStdString());
    QDir().mkpath(folder.filePath("tpl/web-mobile/x"));
    QDir().mkpath(folder.filePath("q/questions"));
    // Each arg call fills the lowest markers still open. For example, the first call puts base
    // into both %1 markers (apphost and the courseware path and url) and the cookie into %2. Then
    // come the own uid (%3), the teacher uid (%4), and the three folder paths (%5 to %7).
    XGlobalData::instance()->iniLiveRoomData(
        QString(R"({"apphost":"%1","lumuss":"%2","liveInfo":{"liveId":77,"courseId":12,"productId":2,"unitId":3,"curGroupId":3},
            "curUserInfo":{"userUid":%3,"userName":"Li"},"teacherInfo":{"teacherUid":%4},
            "courseWare":{"path":"%1/coursewarepage/index.html","url":"%1/coursewarepage/index.html"},
            "device":{"MicrophoneId":"mic-1"},
            "fe":{"iframePath":"%5","templatePath":"%6","questionPath":"%7","pptPath":"ppt/","classPetUrl":"pet.html"}})")
            .arg(base, kCookie)
            .arg(kOwnUid)
            .arg(kTeacherUid)
            .arg(iframe, folder.filePath("tpl/web-mobile/x"), folder.filePath("q/questions")));
  }
  // The destructor body runs before the members are destroyed, so the server stops while the pages
  // and the API it serves are still alive.
  ~Service() { server.stop(); }

  // Without the version query; the page host adds "?vn=27_2.0.6_34&vc=34" when it loads this
  // address.
  QString pageUrl() const { return base + devservice::kCoursewarePagePath; }

  // Read again from the pages on each call, so a later call also sees the records that arrived
  // since.
  std::vector<QJsonObject> records() const {
    std::vector<QJsonObject> parsed;
    for (const std::string& text : pages->records()) parsed.push_back(objectOf(QString::fromStdString(text)));
    return parsed;
  }
  // Keeps only the records whose kind and name both match, in the order they were recorded.
  std::vector<QJsonObject> recordsOf(const QString& kind, const QString& name) const {
    std::vector<QJsonObject> found;
    for (const QJsonObject& record : records())
      if (record.value("kind") == kind && record.value("name") == name) found.push_back(record);
    return found;
  }
  // The events the page received from the widget, under the event's name.
  std::vector<QJsonObject> events(const QString& name) const { return recordsOf("event", name); }
  // With count, it waits for the n-th record of that kind and name, not just any one.
  bool waitForRecord(const QString& kind, const QString& name, size_t count = 1) const {
    return waitFor([&] { return recordsOf(kind, name).size() >= count; });
  }

  // A call of the courseware page, waited for until the page made it.
  void call(CoursewarePages::Page page, const QString& name, const QJsonObject& call) {
    // Counted first, so that an earlier call of the same name cannot satisfy the wait.
    const size_t before = recordsOf("called", name).size();
    // Queued for the page to make; the page records "called" under the name once it has made the
    // call.
    pages->addCall(page, QJsonDocument(call).toJson(QJsonDocument::Compact).toStdString());
    // EXPECT rather than ASSERT, so the calling test goes on after a missed call and reports its
    // name.
    EXPECT_TRUE(waitForRecord("called", name, before + 1)) << name.toStdString();
  }
  // A null arg leaves out the "arg" key. An empty but non-null string would still send "arg":"".
  void callMethod(const QString& name, const QString& arg = QString()) {
    QJsonObject call{{"via", "callMethod"}, {"name", name}};
    if (!arg.isNull()) call.insert("arg", arg);
    this->call(CoursewarePages::Page::Courseware, name, call);
  }
  // Sends the call through the page's invokeMethod path with an explicit argument array, instead
  // of callMethod's single text.
  void invokeMethod(const QString& name, const QJsonArray& args) {
    this->call(CoursewarePages::Page::Courseware, name, {{"via", "invokeMethod"}, {"name", name}, {"args", args}});
  }
  // Makes the page record the events it gets under this name, such as a callback name that the
  // widget answers with.
  void listen(const QString& name) { call(CoursewarePages::Page::Courseware, name, {{"listen", name}}); }

  devservice::Server server;
  std::shared_ptr<CoursewarePages> pages;
  std::shared_ptr<devservice::ClassroomApi> api;
  QTemporaryDir folder;
  QString base;
  QString iframe;
};

// A courseware page in a shown window, loaded and listening.
class CoursewarePage : public ::testing::Test {
 protected:
  // The spy is made right after the widget, before the window is shown, so the first LoadFinish is
  // counted. SetUp ends only when the page is ready and exactly one load has finished; later
  // counts in a test start from 1.
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    widget_ = new LumH5Widget(service_.iframe, service_.pageUrl(), QSize(617, 280), window_.get());
    loads_ = std::make_unique<QSignalSpy>(widget_, &LumH5Widget::LoadFinish);
    window_->resize(640, 300);
    window_->show();
    ASSERT_TRUE(service_.waitForRecord("ready", "courseware"));
    ASSERT_TRUE(waitFor([&] { return loads_->count() == 1; }));
  }
  // Resetting the window deletes the widget as its child, before service_ and its server go away.
  void TearDown() override { window_.reset(); }

  // Every call the page made before this one has reached the widget when it returns (they arrive in
  // order, from the event loop).
  void callMarker() {
    // The login dialog request is the marker: once its signal has arrived, the page's earlier
    // calls have been handled too.
    QSignalSpy asked(widget_, &LumH5Widget::loginDialog);
    service_.callMethod("rqLoginDialog");
    ASSERT_TRUE(waitFor([&] { return asked.count() == 1; }));
  }

  // Every event sent before this one has reached the page when it returns.
  void marker() {
    // pullImage sends jsPullImage to the page. Seeing one more of them shows that the earlier
    // events have reached the page.
    const size_t before = service_.events("jsPullImage").size();
    widget_->pullImage();
    ASSERT_TRUE(service_.waitForRecord("event", "jsPullImage", before + 1));
  }

  Service service_;
  std::unique_ptr<QWidget> window_;
  // Owned by window_ as its parent; never deleted here.
  LumH5Widget* widget_ = nullptr;
  std::unique_ptr<QSignalSpy> loads_;
};

// A URL without a query gets "?", and one with a query gets "&". A vn or vc already present is not
// replaced: the pair is added again. An empty URL becomes just "?vn=27_2.0.6_34&vc=34".
TEST(PageHost, TheVersionQueryJoinsTheAddressWithQuestionMarkOrAmpersand) {
  struct Case {
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"file:///c/index.html", "file:///c/index.html?vn=27_2.0.6_34&vc=34"},
      {"http://h/p?a=1", "http://h/p?a=1&vn=27_2.0.6_34&vc=34"},
      {"http://h/p?vn=1&vc=2", "http://h/p?vn=1&vc=2&vn=27_2.0.6_34&vc=34"},
      {"", "?vn=27_2.0.6_34&vc=34"},
  };
  for (const Case& c : cases) EXPECT_EQ(lumwebengine::appendVersionQuery(c.url), c.expected) << c.url;
}

// The loading animation is picked from the host's kind: only the exact "video" selects
// videoLoading.gif, while "Video" and "" both fall back to loading.gif. Each host also caches
// every frame and loads the page with the version query.
TEST(PageHost, OnlyTheKindVideoInSmallLettersShowsTheVideoAnimation) {
  Service service;
  QObject bridge;
  struct Case {
    const char* kind;
    const char* movie;
  };
  const Case cases[] = {{"video", "/resources/gif/videoLoading.gif"}, {"Video", "/resources/gif/loading.gif"},
                        {"", "/resources/gif/loading.gif"}};
  for (const Case& c : cases) {
    // A new host for each case, destroyed at the end of the iteration, so each case finds only its
    // own label.
    lumwebengine host(nullptr, QUrl(service.pageUrl()), &bridge, "QCefClient", c.kind);
    auto* label = host.findChild<QLabel*>();
    ASSERT_TRUE(label && label->movie());
    EXPECT_EQ(label->movie()->fileName(), QCoreApplication::applicationDirPath() + c.movie) << c.kind;
    EXPECT_EQ(label->movie()->cacheMode(), QMovie::CacheAll);
    EXPECT_EQ(host.url().toString(), service.pageUrl() + "?vn=27_2.0.6_34&vc=34");
  }
}

// The first request for the page must be single and carry both the cookie and the version query.
// The listed fetches must be answered with 200 from the local files, without reaching the server.
// The query in "cw_index.html?x=1" does not stop the rule, while main.js is not covered and goes
// to the server once.
TEST_F(CoursewarePage, TheFirstLoadCarriesTheCookieAndTheRulesServeTheLocalFiles) {
  const auto requests = service_.server.requests("/coursewarepage/index.html");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].cookie("lumuss"), kCookie);
  EXPECT_EQ(requests[0].queryValue("vn"), "27_2.0.6_34");
  EXPECT_EQ(requests[0].queryValue("vc"), "34");

  struct Case {
    const char* fetched;
    const char* path;
    const char* body;
  };
  const Case cases[] = {{"lib.js", "/coursewarepage/lib.js", "local a/b.js"},
                        {"cw_index.html?x=1", "/coursewarepage/cw_index.html", "local cw_index.html"},
                        {"img.png", "/coursewarepage/img.png", "local img.png"}};
  for (const Case& c : cases) {
    const auto fetches = service_.recordsOf("fetch", c.fetched);
    ASSERT_EQ(fetches.size(), 1u) << c.fetched;
    EXPECT_EQ(fetches[0].value("status").toInt(), 200) << c.fetched;
    EXPECT_EQ(fetches[0].value("body").toString(), c.body) << c.fetched;
    EXPECT_TRUE(service_.server.requests(c.path).empty()) << c.path;
  }
  // One server request for main.js shows that files outside the rules still load from the service.
  EXPECT_EQ(service_.server.requests("/coursewarepage/main.js").size(), 1u);
}

// Each finished load sends moveDiv once and emits LoadFinish once, with the reload counted as a
// second load. After the reload, marker flushes the events, so a third moveDiv would show up
// before the counts are checked. The reload request must carry the cookie again.
TEST_F(CoursewarePage, EveryFinishedLoadMovesTheDivOnceAndReportsOnce) {
  ASSERT_TRUE(service_.waitForRecord("event", "moveDiv"));
  EXPECT_EQ(service_.events("moveDiv").size(), 1u);
  EXPECT_EQ(loads_->count(), 1);
  EXPECT_EQ(widget_->pageHost()->findChild<QLabel*>()->movie()->fileName(),
            QCoreApplication::applicationDirPath() + "/resources/gif/loading.gif");

  auto* browser = widget_->pageHost()->findChild<BrowserWidget*>();
  ASSERT_TRUE(browser);
  browser->reload();
  ASSERT_TRUE(service_.waitForRecord("ready", "courseware", 2));
  ASSERT_TRUE(waitFor([&] { return loads_->count() == 2; }));
  ASSERT_TRUE(service_.waitForRecord("event", "moveDiv", 2));
  marker();
  EXPECT_EQ(service_.events("moveDiv").size(), 2u);
  EXPECT_EQ(loads_->count(), 2);
  for (const auto& request : service_.server.requests("/coursewarepage/index.html"))
    EXPECT_EQ(request.cookie("lumuss"), kCookie);
}

// The answer goes out as an event named after the callback, with the platform facts as one JSON
// text under "data".
TEST_F(CoursewarePage, CommonAnswersThePlatformFactsUnderTheCallbackName) {
  service_.listen("cb1");
  service_.callMethod("common", R"({"callback":"cb1"})");
  ASSERT_TRUE(service_.waitForRecord("event", "cb1"));
  EXPECT_EQ(json(service_.events("cb1")[0].value("data")), json(QJsonObject({{"data", R"({"os":"windows","platformType":2,"vc":34})"}})));
}

// With finishType 3 as the only key, the page gets jsNecessarySettings. It carries the pet path,
// the problem path from the registry, the host, the user info, and a template folder of
// folder/tpl, cut from templatePath folder/tpl/web-mobile/x. The same call with one extra key
// sends nothing. The two markers make sure that a second event would already be recorded before
// the count.
TEST_F(CoursewarePage, LoadStageThreeSendsTheNecessarySettingsOnlyForAMapOfOneEntry) {
  // Written and synced before the call, so the widget finds the url when it builds the settings.
  const auto key = platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass");
  key->setValue("url", "http://problems.example/");
  key->sync();
  service_.callMethod("onLoadFinish", R"({"finishType":3})");
  ASSERT_TRUE(service_.waitForRecord("event", "jsNecessarySettings"));
  const QJsonObject data = service_.events("jsNecessarySettings")[0].value("data").toObject();
  EXPECT_EQ(data.value("petPath"), "pet.html");
  const QJsonObject pathInfo = objectOf(data.value("pathInfo").toString());
  EXPECT_EQ(pathInfo.value("problemPath"), "http://problems.example/");
  EXPECT_EQ(pathInfo.value("localTemplatePath"), service_.folder.filePath("tpl"));
  EXPECT_EQ(pathInfo.value("host"), service_.base);
  EXPECT_EQ(objectOf(data.value("userInfo").toString()).value("userName"), "Li");
  // Removed again so that later runs start without the url.
  key->remove("url");

  service_.callMethod("onLoadFinish", R"({"finishType":3,"x":1})");
  callMarker();
  marker();
  EXPECT_EQ(service_.events("jsNecessarySettings").size(), 1u);
}

// Each handwriting call is used only with exactly the keys it expects; an extra key makes it do
// nothing. That is why the save for page 4 is dropped and page 4 reads "". For the same reason the
// clear with the extra key leaves page 3 with "ink of three" until the proper clear empties it.
TEST_F(CoursewarePage, HandwritingIsSavedReadAndClearedOnlyWithTheRightNumberOfEntries) {
  service_.callMethod("onSaveHandWriting", R"({"pageIndex":3,"strData":"ink of three"})");
  service_.callMethod("onSaveHandWriting", R"({"pageIndex":4,"strData":"ink of four","x":1})");
  service_.callMethod("onGetHandWriting", R"({"pageIndex":3,"x":1})");
  callMarker();
  marker();
  EXPECT_TRUE(service_.events("jsRenderHandWriting").empty());

  service_.callMethod("onGetHandWriting", R"({"pageIndex":3})");
  service_.callMethod("onGetHandWriting", R"({"pageIndex":4})");
  ASSERT_TRUE(service_.waitForRecord("event", "jsRenderHandWriting", 2));
  auto rendered = service_.events("jsRenderHandWriting");
  EXPECT_EQ(rendered[0].value("data").toObject().value("teachingData"), "ink of three");
  EXPECT_EQ(rendered[1].value("data").toObject().value("teachingData"), "");

  service_.callMethod("onClearHandWriting", R"({"pageIndex":3,"x":1})");
  service_.callMethod("onGetHandWriting", R"({"pageIndex":3})");
  service_.callMethod("onClearHandWriting", R"({"pageIndex":3})");
  service_.callMethod("onGetHandWriting", R"({"pageIndex":3})");
  ASSERT_TRUE(service_.waitForRecord("event", "jsRenderHandWriting", 4));
  rendered = service_.events("jsRenderHandWriting");
  EXPECT_EQ(rendered[2].value("data").toObject().value("teachingData"), "ink of three");
  EXPECT_EQ(rendered[3].value("data").toObject().value("teachingData"), "");
}

// With the clock at 0 when watching starts and an interval of 500, the values fed every 100 pass
// only at 500, 1000, 1500 and 2000. That gives volumes 5, 10, 15 and 20, because each value is
// now/100. After onRecordStop the watch is off, so the values 21 to 40 must add nothing.
TEST_F(CoursewarePage, TheVolumeWatchPassesOneValuePerIntervalUntilTheRecordingStops) {
  qint64 now = 0;
  // The injected clock makes the interval depend on now alone, not on real time.
  widget_->volumeWatch().setClock([&now] { return now; });
  service_.listen("volumeWatched");
  service_.callMethod("setVolumeWatchState", R"({"state":true,"timeInterval":500,"rqCallback":"volumeWatched"})");
  ASSERT_TRUE(service_.waitForRecord("event", "volumeWatched"));
  for (now = 100; now <= 2000; now += 100) widget_->onMicrophoneVolume(static_cast<int>(now / 100));
  ASSERT_TRUE(service_.waitForRecord("event", "jsMicrophoneVolume", 4));
  service_.callMethod("onRecordStop");
  callMarker();
  EXPECT_FALSE(widget_->volumeWatch().isWatching());
  for (now = 2100; now <= 4000; now += 100) widget_->onMicrophoneVolume(static_cast<int>(now / 100));
  // Flushes the events, so any volume sent after the stop would be counted below.
  marker();
  QList<int> volumes;
  for (const QJsonObject& event : service_.events("jsMicrophoneVolume"))
    volumes.append(event.value("data").toObject().value("volume").toInt());
  EXPECT_EQ(volumes, (QList<int>{5, 10, 15, 20}));
}

// Of the three list entries, only the JSON one reaches the bus: the empty text and "not json" are
// skipped, and the bus gets one argument with {"userId":5}. With isFirst and timeState set, the
// last pet state sent must then show isShowTime 1. A barrage-state request with an empty callback
// is answered through nativeCallWeb as jsRQBarrageState.
TEST_F(CoursewarePage, StageEntriesThatAreEmptyOrNoJsonAreSkipped) {
  BusRecorder stage("onSetStagePos");
  widget_->SetIsfirst(false);
  widget_->SetTimeState(1);
  service_.callMethod("onSetStagePos", R"({"list":["{\"userId\":5}","","not json"]})");
  ASSERT_TRUE(waitFor([&] { return !stage.events.empty(); }));
  ASSERT_EQ(stage.events[0].size(), 1);
  EXPECT_EQ(json(stage.events[0][0].toJsonObject()), json(QJsonObject({{"userId", 5}})));
  ASSERT_TRUE(waitFor([&] {
    const auto pets = service_.events("jsPetState");
    return !pets.empty() && pets.back().value("data").toObject().value("isShowTime").toInt() == 1;
  }));
  service_.callMethod("onRQBarrageState", R"({"rqCallback":""})");
  ASSERT_TRUE(waitFor([&] { return !service_.events("nativeCallWeb").empty(); }));
  const QJsonObject call = service_.events("nativeCallWeb")[0].value("data").toObject();
  EXPECT_EQ(call.value("handler"), "jsRQBarrageState");
  EXPECT_EQ(objectOf(call.value("data").toString()), QJsonObject({{"isShowTime", true}}));
}

// The page's text goes to the classroom API's transferdata request, addressed to the teacher's
// uid, with the live id as text.
TEST_F(CoursewarePage, ASynchMessageGoesToTheTeacher) {
  service_.callMethod("onSynchMessage", R"({"data":"hello teacher"})");
  // The call reaches the widget from this thread's event loop.
  ASSERT_TRUE(waitFor([&] { return !service_.server.requests("/tidal-bayhall/room/transferdata").empty(); }));
  const auto request = service_.server.requests("/tidal-bayhall/room/transferdata")[0];
  const QJsonObject body = objectOf(QString::fromStdString(request.body));
  // JSON keeps numbers as doubles, so the uid is compared as 900.0, which is exact.
  EXPECT_EQ(body.value("toUids").toArray(), QJsonArray({static_cast<double>(kTeacherUid)}));
  EXPECT_EQ(body.value("data"), "hello teacher");
  EXPECT_EQ(body.value("liveId"), "77");
  EXPECT_EQ(devservice::checkClassroomRequest(request), "");
}

// The generic entry maps a handler name to a slot. A slot without arguments is called only without
// data, and a slot taking a map only with data. The wait for the single play with soundId 4 also
// covers the two calls before it, since calls arrive in order, so stopAll must still be 1.
TEST_F(CoursewarePage, TheGenericEntryCallsASlotWithItsDataOrWithoutArguments) {
  QSignalSpy stopAll(widget_, &LumH5Widget::sigRqRoomStopAllEffects);
  QSignalSpy play(widget_, &LumH5Widget::sigRqRoomPlayEffect);
  service_.callMethod("webCallNative", R"({"handler":"rqRoomStopAllEffects"})");
  ASSERT_TRUE(waitFor([&] { return stopAll.count() == 1; }));
  // Data for a slot without arguments calls nothing, and a map slot without data is not called either.
  service_.callMethod("webCallNative", R"({"handler":"rqRoomStopAllEffects","data":{}})");
  service_.callMethod("webCallNative", R"({"handler":"rqRoomPlayEffect"})");
  service_.callMethod("webCallNative", R"({"handler":"rqRoomPlayEffect","data":{"soundId":4}})");
  ASSERT_TRUE(waitFor([&] { return play.count() == 1; }));
  EXPECT_EQ(play[0][0].toMap().value("soundId").toInt(), 4);
  EXPECT_EQ(stopAll.count(), 1);
}

// The inherited slots deleteLater, close and hide and the two signals are each tried through
// callMethod, invokeMethod and the generic entry. A generic entry naming itself is tried as well.
// The widget must survive, stay visible, emit neither signal, and log the refusals.
TEST_F(CoursewarePage, ThePageReachesNoInheritedSlotNoSignalAndNotTheGenericEntryThroughItself) {
  MessageCapture capture;
  QPointer<LumH5Widget> alive(widget_);
  QSignalSpy stopAll(widget_, &LumH5Widget::sigRqRoomStopAllEffects);
  QSignalSpy total(widget_, &LumH5Widget::H5TotalPage);
  for (const char* name : {"deleteLater", "close", "hide", "sigRqRoomStopAllEffects", "H5TotalPage"}) {
    service_.callMethod(name);
    service_.invokeMethod(name, {});
    service_.callMethod("webCallNative", QString(R"({"handler":"%1"})").arg(name));
  }
  service_.callMethod("webCallNative",
                      R"({"handler":"webCallNative","data":{"handler":"rqRoomStopAllEffects"}})");
  callMarker();
  marker();
  // Extra turns of the event loop, so that anything a call might have queued on the widget has run
  // before it is checked.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(alive);
  EXPECT_TRUE(widget_->isVisible());
  EXPECT_EQ(stopAll.count(), 0);
  EXPECT_EQ(total.count(), 0);
  EXPECT_TRUE(capture.saw("refused handler= deleteLater"));
  EXPECT_TRUE(capture.saw("refused handler= webCallNative"));
}

// The time state alone sends nothing. Once isFirst is set too, one jsPetState goes out with both
// values and isShowTime 0.
TEST_F(CoursewarePage, ThePetStateGoesOutOnceBothPiecesAreKnown) {
  widget_->SetTimeState(2);
  marker();
  EXPECT_TRUE(service_.events("jsPetState").empty());
  widget_->SetIsfirst(true);
  ASSERT_TRUE(service_.waitForRecord("event", "jsPetState"));
  EXPECT_EQ(json(service_.events("jsPetState")[0].value("data")), json(QJsonObject({{"timeState", 2}, {"isFirst", true}, {"isShowTime", 0}})));
}

// The two messages wait for the timer. The first timeout sends both in one batch, each with isSelf
// 2. The second finds nothing queued, sends an empty list, and stops the timer.
TEST_F(CoursewarePage, BarrageTextsGoOutInOneBatchThenAnEmptyOneAndTheTimerStops) {
  widget_->addBarrageMessage("a");
  widget_->addBarrageMessage("b");
  ASSERT_TRUE(widget_->barrageTimer()->isActive());
  // Emitting timeout directly runs the batch at once, without waiting for the timer's interval.
  ASSERT_TRUE(QMetaObject::invokeMethod(widget_->barrageTimer(), "timeout", Qt::DirectConnection));
  ASSERT_TRUE(QMetaObject::invokeMethod(widget_->barrageTimer(), "timeout", Qt::DirectConnection));
  EXPECT_FALSE(widget_->barrageTimer()->isActive());
  ASSERT_TRUE(service_.waitForRecord("event", "nativeCallWeb", 2));
  const auto calls = service_.events("nativeCallWeb");
  EXPECT_EQ(json(calls[0].value("data")), json(QJsonObject({{"handler", "jsRQBarrageSend"},
                         {"data", R"({"data":[{"isSelf":2,"message":"a"},{"isSelf":2,"message":"b"}]})"}})));
  EXPECT_EQ(json(calls[1].value("data")), json(QJsonObject({{"handler", "jsRQBarrageSend"}, {"data", R"({"data":[]})"}})));
}

// 2^60+1 = 1152921504606846977 is beyond the 2^53 that a JSON double holds exactly, so the uid
// goes out as text. A record result with three items sends nothing, while one with four sends
// jsRecordStop with the third item as tokenId. A command that is not JSON still goes out, with an
// empty "data".
TEST_F(CoursewarePage, EventsCarryLargeIdsAsTextAndIgnoreWhatIsMalformed) {
  widget_->addStudentBean((1ULL << 60) + 1, 3);
  ASSERT_TRUE(service_.waitForRecord("event", "jsAddStudentBean"));
  EXPECT_EQ(json(service_.events("jsAddStudentBean")[0].value("data")), json(QJsonObject({{"uid", "1152921504606846977"}, {"beanNum", 3}})));

  widget_->onRecordResult({0, "d", "t"});
  marker();
  EXPECT_TRUE(service_.events("jsRecordStop").empty());
  widget_->onRecordResult({1, "d", "t", 2});
  ASSERT_TRUE(service_.waitForRecord("event", "jsRecordStop"));
  const QJsonObject stop = service_.events("jsRecordStop")[0].value("data").toObject();
  EXPECT_EQ(stop.value("chapterId").toInt(), 3);
  EXPECT_EQ(stop.value("tokenId"), "t");

  widget_->sendStudentState();
  ASSERT_TRUE(service_.waitForRecord("event", "jsStudentState"));
  EXPECT_EQ(json(service_.events("jsStudentState")[0].value("data")), json(QJsonObject({{"data", R"({"studentList":[]})"}})));

  widget_->sendCommand("{not json");
  widget_->sendCommand(R"({"data":"next"})");
  ASSERT_TRUE(service_.waitForRecord("event", "jsCommand", 2));
  EXPECT_EQ(json(service_.events("jsCommand")[0].value("data")), json(QJsonObject({{"data", ""}})));
  EXPECT_EQ(json(service_.events("jsCommand")[1].value("data")), json(QJsonObject({{"data", "next"}})));
}

// The page's log line is appended to the daily _feaction.log with a trailing newline, and the
// token's value does not appear in it. A toast of 40 characters is broken into lines of 16, 15 and
// 9, which add up to 40.
TEST_F(CoursewarePage, ThePageWritesItsActionLogAndALongToastIsBrokenIntoLines) {
  service_.callMethod("rqFEWriteLog", R"({"log":"page 3 opened token=abc123"})");
  ASSERT_TRUE(waitFor([&] { return lumtest::dailyLogText(ComFunction::logsDir(), "_feaction.log").contains("page 3 opened"); }));
  const QString text = lumtest::dailyLogText(ComFunction::logsDir(), "_feaction.log");
  EXPECT_FALSE(text.contains("abc123")) << text.toStdString();
  EXPECT_TRUE(text.endsWith("\n"));

  widget_->showToast(QString(40, 'x'));
  auto* toast = widget_->findChild<XToastWidget*>();
  ASSERT_TRUE(toast);
  QStringList lines;
  for (QLabel* label : toast->findChildren<QLabel*>())
    if (label->text().contains('x')) lines = label->text().split('\n');
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0].size(), 16);
  EXPECT_EQ(lines[1].size(), 15);
  EXPECT_EQ(lines[2].size(), 9);
}

// The toast is a window of its own over the page: in screen points, where the page shows, wherever the
// classroom window and the page inside it are.
TEST_F(CoursewarePage, TheToastCoversThePageWhereThePageShowsOnTheScreen) {
  // With the window at (130, 90) and the page at (11, 7) inside it, the toast must sit at (141,
  // 97) on the screen with the page's size.
  window_->setGeometry(QRect(QPoint(130, 90), window_->size()));
  widget_->move(11, 7);
  // The window system may place the window later, so the check waits until the window is really at
  // (130, 90).
  ASSERT_TRUE(waitFor([&] { return window_->mapToGlobal(QPoint(0, 0)) == QPoint(130, 90); }));
  widget_->showToast(QString::fromUtf8("无法录音，请检查您的麦克风设备"));
  const QList<XToastWidget*> toasts = widget_->findChildren<XToastWidget*>();
  ASSERT_EQ(toasts.size(), 1);
  EXPECT_TRUE(toasts[0]->isWindow());
  EXPECT_TRUE(toasts[0]->isVisible());
  EXPECT_EQ(toasts[0]->geometry(), QRect(QPoint(130 + 11, 90 + 7), widget_->size()));
  // Closed here, so the separate toast window does not outlive the test.
  toasts[0]->close();
}

// A file named like the logs folder, without its trailing separator, keeps the folder from being
// made. The page must still load and receive events while its log call is dropped. The block ends
// the service and the window before the file is checked and the folder is put back for the other
// tests.
TEST(CoursewarePageWithoutLogs, AnUnwritableLogsFolderLeavesThePageWorkingWithoutLog) {
  const QString logs = ComFunction::logsDir();
  QDir(logs).removeRecursively();
  QFile blocker(logs.chopped(1));  // a file where the folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  {
    Service service;
    QWidget window;
    auto* widget = new LumH5Widget(service.iframe, service.pageUrl(), QSize(617, 280), &window);
    window.show();
    ASSERT_TRUE(service.waitForRecord("ready", "courseware"));
    service.callMethod("rqFEWriteLog", R"({"log":"dropped"})");
    widget->pullImage();
    ASSERT_TRUE(service.waitForRecord("event", "jsPullImage"));
  }
  // The log call neither removed the blocking file nor made a folder in its place.
  EXPECT_TRUE(QFileInfo(logs.chopped(1)).isFile());
  QFile::remove(logs.chopped(1));
  QDir().mkpath(logs);
}

// The player loads the player page for the given video with role 0, showing the video animation.
// It passes a control command through unchanged, and answers the page's maximize and close calls.
// The server sees the version query, while pageUrl reports the address without it.
TEST(VideoPlayer, ThePlayerPageLoadsForTheVideoAndTalksBothWays) {
  Service service;
  XWebVideoPlayer player("v.mp4");
  QSignalSpy loaded(&player, &XWebVideoPlayer::sigLoadFinish);
  QSignalSpy closed(&player, &XWebVideoPlayer::sigClose);
  player.resize(400, 300);
  player.show();
  EXPECT_EQ(player.pageHost()->findChild<QLabel*>()->movie()->fileName(),
            QCoreApplication::applicationDirPath() + "/resources/gif/videoLoading.gif");
  ASSERT_TRUE(service.waitForRecord("ready", "player"));
  ASSERT_TRUE(waitFor([&] { return loaded.count() == 1; }));
  EXPECT_TRUE(player.isLoaded());
  const auto requests = service.server.requests(devservice::kVideoPlayerPagePath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].uri, "/tidal-bayhall/view/common/playVideo?role=0&url=v.mp4&vn=27_2.0.6_34&vc=34");
  EXPECT_EQ(player.pageUrl().toString(), service.base + "/tidal-bayhall/view/common/playVideo?role=0&url=v.mp4");

  // Escaped quotes and non-ASCII text check that the command reaches the page unchanged as one
  // text.
  const QString command = QString::fromUtf8(R"({"type":"play","time":12.5,"name":"视频 \"1\""})");
  player.sendVideoControl(command);
  ASSERT_TRUE(service.waitForRecord("event", "jsVideoControl"));
  EXPECT_EQ(service.events("jsVideoControl")[0].value("data").toObject().value("data").toString(), command);

  service.call(CoursewarePages::Page::Player, "onShowMax", {{"via", "callMethod"}, {"name", "onShowMax"}});
  ASSERT_TRUE(waitFor([&] { return player.windowState().testFlag(Qt::WindowMaximized); }));
  service.call(CoursewarePages::Page::Player, "onClose", {{"via", "callMethod"}, {"name", "onClose"}});
  ASSERT_TRUE(waitFor([&] { return closed.count() == 1; }));
}

}  // namespace

#include "coursewarepage_test.moc"
