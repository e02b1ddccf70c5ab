// BrowserWidget with real pages from the local service: the loading, browser and error pages as loads
// start, end, fail and time out, reload, the page's calls into the bridge object and their answers,
// events to every frame, script errors, the process-wide operations, two widgets in one window and a
// widget destroyed while its page loads. With LUM_BROWSERWIDGET_SHOTS naming a folder, each page state
// is saved there as a picture.
#include "browsermessage.h"
#include "browserwidget/browserwidget.h"
#include "devservice/server.h"
#include "platform/postedmessage.h"
#include "widgettesthost.h"
#include "childrun.h"
#include "engineviews.h"
#include "eventloopwait.h"
#include "testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each wait runs the event loop for at most 60 seconds.
bool waitFor(const std::function<bool()>& condition) { return lumtest::runEventLoopUntil(condition, 60000); }

// Gives 600 ms for something that must not happen to show itself, before a check that it did not.
void settle() { lumtest::settle(600); }

// Listens on a port the system picks, reads it and closes, so connections to that port are refused
// until another server takes it.
int freePortThatRefuses() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  const int port = server.serverPort();
  server.close();
  return port;
}

// What the test pages call: each call is kept with its argument; "echo" answers the callback.
class Bridge : public QObject {
  Q_OBJECT

 public:
  explicit Bridge(BrowserWidget* browser) : browser_(browser) {}

  struct Call {
    QString method;
    QVariant argument;
  };
  std::vector<Call> calls;
  // Counts the recorded calls with that method name, including calls whose argument was empty.
  int count(const QString& method) const {
    int n = 0;
    for (const Call& call : calls) n += call.method == method ? 1 : 0;
    return n;
  }
  // The calls beside the test's own fences.
  size_t callsBesideFences() const { return calls.size() - reports("fence").size(); }
  // The page's reports of one kind, each the JSON text it sent, parsed.
  std::vector<QVariant> reports(const QString& kind) const {
    // Each report carries its value as JSON text inside the map, so parsing it gives back the
    // page's own value. Example: report('ready', '?same') arrives with kind "ready" and value
    // "\"?same\"", which parses to the string ?same.
    std::vector<QVariant> found;
    for (const Call& call : calls) {
      const QVariantMap map = call.argument.toMap();
      if (call.method == "report" && map.value("kind").toString() == kind) {
        found.push_back(QJsonDocument::fromJson(map.value("value").toString().toUtf8()).toVariant());
      }
    }
    return found;
  }

 public slots:
  // Records the call, then answers the callback with a + 1 and a fixed non-ASCII string. Example:
  // {a: 41} gives v 42. A call without a callback is recorded but not answered.
  void echo(QVariantMap arguments) {
    calls.push_back({"echo", arguments});
    const QString callback = arguments.value("callback").toString();
    QVariantMap answer;
    answer.insert("v", arguments.value("a").toInt() + 1);
    answer.insert("s", QString::fromUtf8("答"));
    if (!callback.isEmpty()) browser_->jsCallback(callback, answer);
  }
  void report(QVariantMap arguments) { calls.push_back({"report", arguments}); }
  void list(QVariantList values) { calls.push_back({"list", values}); }
  void noArgs() { calls.push_back({"noArgs", QVariant()}); }
  void onStartInteration(QVariantMap arguments) { calls.push_back({"onStartInteration", arguments}); }

 private:
  BrowserWidget* browser_;
};

// Every document reports that its page object is there, answers events of the name "news" with what it
// got, and keeps the answers of its calls in window.replies.
const char kHarness[] = R"JS(<script>
window.replies = [];
function report(kind, value) {
  QCefClient.invokeMethod('report', JSON.stringify({kind: kind, value: JSON.stringify(value)}));
}
QCefClient.addEventListener('news', function (data) { report('news' + location.search, data); });
report('ready', location.search);
</script>)JS";

// The harness goes into the head, so each document reports ready before its body is parsed. The
// title is repeated in the <h1> for pictures.
std::string page(const std::string& title, const std::string& body = std::string()) {
  return "<html><head><title>" + title + "</title>" + kHarness + "</head><body style='background:#dfe9f5'><h1>" +
         title + "</h1>" + body + "</body></html>";
}

class Widget : public testing::Test {
 protected:
  void SetUp() override {
    server_.start();
    top_ = "http://127.0.0.1:" + std::to_string(server_.port());
    server_.respond("GET", "/page", devservice::Response::text(page("page"), "text/html"));
    server_.respond("GET", "/other", devservice::Response::text(page("other"), "text/html"));
    server_.respond("GET", "/frame", devservice::Response::text(page("frame"), "text/html"));
    // One frame comes from the same host and one from localhost on the same port, which is a
    // different origin. Each reports ready with its own query string, so a load of /frames gives
    // three ready reports.
    server_.respond("GET", "/frames",
                    devservice::Response::text(page("frames", "<iframe src='/frame?same'></iframe><iframe src='http://"
                                                              "localhost:" + std::to_string(server_.port()) +
                                                              "/frame?other'></iframe>"),
                                               "text/html"));
    server_.respond("GET", "/boom.js", devservice::Response::text("throw new Error('boom');\n", "text/javascript"));
    // Answered only when the test releases it.
    devservice::Response held = devservice::Response::text(page("held"), "text/html");
    // With a 600000 ms delay the response effectively waits for releaseStalls, which keeps the
    // widget's load in the Loading state as long as a case needs.
    held.delayMs = 600000;
    server_.respond("GET", "/held", held);
    window_.reset(new QWidget());
    window_->setWindowTitle("browser widget");
    window_->resize(640, 480);
    layout_ = new QVBoxLayout(window_.get());
    layout_->setContentsMargins(0, 0, 0, 0);
    window_->show();
  }
  // The window's browsers close with it; the next case starts once their views have gone.
  void TearDown() override {
    // Resetting the window deletes its browser widgets. Waiting for the engine views to go keeps
    // one case's pages out of the next case's counts.
    window_.reset();
    EXPECT_TRUE(lumtest::waitForEngineViewsGone(60000)) << lumtest::engineViewCount();
  }

  QString url(const std::string& path) const { return QString::fromStdString(top_ + path); }

  BrowserWidget* addBrowser() {
    auto* browser = new BrowserWidget(window_.get());
    layout_->addWidget(browser);
    return browser;
  }
  static QString currentPage(BrowserWidget* browser) {
    // The object name of the stacked widget's current page: loadingPage, browserPage or errorPage.
    return browser->findChild<QStackedWidget*>()->currentWidget()->objectName();
  }
  static QWidget* browserPage(BrowserWidget* browser) { return browser->findChild<QWidget*>("browserPage"); }
  static QString errorText(BrowserWidget* browser) { return browser->findChild<QLabel*>("errorText")->text(); }
  static QTimer* loadTimer(BrowserWidget* browser) { return browser->findChild<QTimer*>("loadTimer"); }
  static QWebEnginePage* enginePage(BrowserWidget* browser) {
    // Null when there is no engine view, for example after the browser has closed.
    auto* view = browser->findChild<QWebEngineView*>();
    return view ? view->page() : nullptr;
  }
  static QVariant runScript(BrowserWidget* browser, const QString& script) {
    QVariant result;
    bool done = false;
    enginePage(browser)->runJavaScript(script, [&](const QVariant& value) {
      result = value;
      done = true;
    });
    // If the page gives no answer within the wait, the result stays an invalid QVariant.
    waitFor([&] { return done; });
    return result;
  }
  // Loads the page and waits for its end and for its page object.
  void loadAndWait(BrowserWidget* browser, Bridge* bridge, const std::string& path, size_t readies = 1) {
    QSignalSpy ended(browser, &BrowserWidget::sigLoadEnd);
    const size_t before = bridge->reports("ready").size();
    browser->load(url(path));
    ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
    // Counting from before, with >=, keeps reports from earlier loads from being taken for this
    // one.
    ASSERT_TRUE(waitFor([&] { return bridge->reports("ready").size() >= before + readies; }));
  }

  // A report the page sends now reaches the bridge after every call the page made before, and the page
  // sends it after every answer and event the host gave it before (the host's scripts run in order):
  // once it is there, whatever those would have brought has come.
  void fence(BrowserWidget* browser, Bridge* bridge) {
    const size_t before = bridge->reports("fence").size();
    browser->runJSCode("report('fence', 0);");
    ASSERT_TRUE(waitFor([&] { return bridge->reports("fence").size() == before + 1; }));
  }

  // The window as it looks now, into the folder LUM_BROWSERWIDGET_SHOTS names (when it does).
  void shot(const QString& name) {
    const QString folder = qEnvironmentVariable("LUM_BROWSERWIDGET_SHOTS");
    // Without the variable no picture is taken and no settling time is spent.
    if (folder.isEmpty()) return;
    // Give the engine's frames time to reach the window; only pictures wait for it.
    lumtest::settle(800);
    QDir().mkpath(folder);
    // On xcb the picture comes from the screen over the window's area; elsewhere the window
    // renders itself.
    QPixmap picture = QGuiApplication::platformName() == "xcb"
                          ? QGuiApplication::primaryScreen()->grabWindow(window_->winId())
                          : window_->grab();
    picture.save(QDir(folder).filePath(name + ".png"), "PNG");
  }

  devservice::Server server_;
  std::string top_;
  std::unique_ptr<QWidget> window_;
  QVBoxLayout* layout_ = nullptr;
};

// contextResult is filled by the test program while it starts the browser context, and a negative
// value is expected.
TEST_F(Widget, TheContextStartedThroughTheWidget) { EXPECT_LT(widgettest::contextResult, 0); }

TEST_F(Widget, LoadingPageWhileLoadingThenTheBrowserPage) {
  BrowserWidget* browser = addBrowser();
  EXPECT_EQ(currentPage(browser), "browserPage");
  auto* movie = browser->findChild<QMovie*>("loadingMovie");
  ASSERT_TRUE(movie);
  EXPECT_EQ(movie->state(), QMovie::Running);
  EXPECT_EQ(movie->frameRect().size(), QSize(60, 30));
  QSignalSpy started(browser, &BrowserWidget::sigLoadStart);
  QSignalSpy ended(browser, &BrowserWidget::sigLoadEnd);
  QSignalSpy errors(browser, &BrowserWidget::sigLoadError);
  browser->load(QUrl(url("/held")));
  // The loading page is current from load() until the load-start notification, and gives way to
  // the browser page before the held response comes.
  EXPECT_EQ(currentPage(browser), "loadingPage");
  shot("1-loading");
  ASSERT_TRUE(waitFor([&] { return started.count() == 1; }));
  EXPECT_EQ(currentPage(browser), "browserPage");
  EXPECT_EQ(ended.count(), 0);
  server_.releaseStalls();
  ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
  EXPECT_EQ(currentPage(browser), "browserPage");
  // The end notification stops the load timer.
  EXPECT_FALSE(loadTimer(browser)->isActive());
  EXPECT_EQ(runScript(browser, "document.title").toString(), "held");
  shot("2-loaded");
  EXPECT_EQ(errors.count(), 0);

  // With the loading page switched off for this view the browser page stays.
  BrowserWidget* quiet = addBrowser();
  // The switch belongs to this view only; the first widget does not see it.
  quiet->setSwitch("disable-loading-page", "");
  EXPECT_TRUE(quiet->hasSwitch("disable-loading-page"));
  EXPECT_FALSE(browser->hasSwitch("disable-loading-page"));
  quiet->load(url("/page"));
  EXPECT_EQ(currentPage(quiet), "browserPage");
}

// What a person sees: on X11 the picture comes from the screen, so the browser window must really be
// drawn inside the widget's native window.
TEST_F(Widget, TheLoadedPageShowsInTheWidget) {
  BrowserWidget* browser = addBrowser();
  QSignalSpy ended(browser, &BrowserWidget::sigLoadEnd);
  browser->load(url("/page"));
  ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
  const QColor pageBackground(0xdf, 0xe9, 0xf5);
  QColor seen;
  ASSERT_TRUE(waitFor([&] {
    // The centre of the widget in window coordinates, so the pixel is read from the widget's area
    // of the window picture.
    const QPoint centre = browser->mapTo(window_.get(), browser->rect().center());
    const QImage picture = QGuiApplication::platformName() == "xcb"
                               ? QGuiApplication::primaryScreen()->grabWindow(window_->winId()).toImage()
                               : window_->grab().toImage();
    seen = picture.pixelColor(centre);
    return seen == pageBackground;
  })) << seen.name().toStdString();
}

TEST_F(Widget, ARefusedLoadShowsTheErrorPageAndReloadLoadsTheUrlOnceTheServiceIsBack) {
  const int port = freePortThatRefuses();
  const QString failing = QString("http://127.0.0.1:%1/page").arg(port);
  BrowserWidget* browser = addBrowser();
  QSignalSpy errors(browser, &BrowserWidget::sigLoadError);
  QSignalSpy shown(browser, &BrowserWidget::sigShowErrorPage);
  QSignalSpy ended(browser, &BrowserWidget::sigLoadEnd);
  browser->load(failing);
  ASSERT_TRUE(waitFor([&] { return errors.count() == 1; }));
  // Code, text and failed URL are passed through as the browser gives them.
  EXPECT_EQ(errors.at(0).at(0).toInt(), -102);
  EXPECT_EQ(errors.at(0).at(1).toString(), "ERR_CONNECTION_REFUSED");
  EXPECT_EQ(errors.at(0).at(2).toString(), failing);
  EXPECT_EQ(currentPage(browser), "errorPage");
  EXPECT_EQ(shown.count(), 1);
  // The label shows the error as error[code]: text.
  EXPECT_EQ(errorText(browser), "error[-102]: ERR_CONNECTION_REFUSED");
  EXPECT_EQ(browser->findChild<QLabel*>("errorHint")->text(),
            QString::fromUtf8("网页无法打开，请先点击下方刷新按钮，刷新无法成功后再关闭。"));
  auto* reloadButton = browser->findChild<QPushButton*>("reloadButton");
  EXPECT_EQ(reloadButton->text(), QString::fromUtf8("刷新"));
  EXPECT_FALSE(browser->findChild<QLabel*>("errorPicture")->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_EQ(browser->findChild<QLabel*>("errorPicture")->pixmap(Qt::ReturnByValue).size(), QSize(145, 130));
  // Process-wide "enable-error-page-close" (set by the test program) does not show the close button.
  EXPECT_FALSE(browser->findChild<QPushButton*>("closeButton")->isVisible());
  shot("3-error");

  devservice::Server back;
  back.respond("GET", "/page", devservice::Response::text(page("back"), "text/html"));
  // The service comes back on the same port, so the repeated request now succeeds.
  back.start(static_cast<uint16_t>(port));
  // Set before the reload, the switch takes effect from that load on; the close button shows at
  // the next failure.
  browser->setSwitch("enable-error-page-close", "");
  reloadButton->click();
  // The reload button shows the loading page at once, before any notification.
  EXPECT_EQ(currentPage(browser), "loadingPage");
  ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
  EXPECT_EQ(currentPage(browser), "browserPage");
  // Exactly one request, so the reload asks for the stored URL once.
  EXPECT_EQ(back.requests("/page").size(), 1u);
  EXPECT_EQ(runScript(browser, "document.title").toString(), "back");
  // The successful reload adds no error to the one from the refused load.
  EXPECT_EQ(errors.count(), 1);
  shot("4-reloaded");

  // The close button shows from that reload on; the next failure shows it, and it asks to close.
  back.stop();
  // With the service stopped the port refuses again, so reload gives a second error, now with the
  // close button.
  browser->reload();
  ASSERT_TRUE(waitFor([&] { return errors.count() == 2; }));
  auto* closeButton = browser->findChild<QPushButton*>("closeButton");
  EXPECT_TRUE(closeButton->isVisible());
  EXPECT_EQ(closeButton->size(), QSize(28, 28));
  EXPECT_EQ(browser->findChild<QWidget*>("errorBar")->height(), 48);
  shot("5-error-with-close");
  QSignalSpy closing(browser, &BrowserWidget::sigClose);
  closeButton->click();
  // The click emits sigClose at once, without a turn of the event loop.
  EXPECT_EQ(closing.count(), 1);
}

TEST_F(Widget, TheTimeOutRepeatsUntilTheLoadEndsAndALateEndIsAccepted) {
  BrowserWidget* browser = addBrowser();
  QSignalSpy errors(browser, &BrowserWidget::sigLoadError);
  QSignalSpy ended(browser, &BrowserWidget::sigLoadEnd);
  QSignalSpy started(browser, &BrowserWidget::sigLoadStart);
  browser->load(url("/held"));
  QTimer* timer = loadTimer(browser);
  ASSERT_TRUE(timer);
  EXPECT_TRUE(timer->isActive());
  EXPECT_FALSE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 60000);
  ASSERT_TRUE(waitFor([&] { return started.count() == 1 && !server_.requests("/held").empty(); }));
  // The timeout signal is emitted directly twice, standing for two expiries of the repeating
  // timer. Each gives one error and the error page, and the timer keeps running.
  for (int expiry = 1; expiry <= 2; ++expiry) {
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
    ASSERT_TRUE(waitFor([&] { return errors.count() == expiry; }));
    EXPECT_EQ(errors.last().at(0).toInt(), -1);
    EXPECT_EQ(errors.last().at(1).toString(), "load time out.");
    EXPECT_EQ(errors.last().at(2).toString(), url("/held"));
    EXPECT_EQ(currentPage(browser), "errorPage");
    EXPECT_EQ(errorText(browser), "error[-1]: load time out.");
    EXPECT_TRUE(timer->isActive());
  }
  shot("6-timeout");
  server_.releaseStalls();
  // The late end is accepted because a time-out leaves the state at Loading, and it stops the
  // timer and brings back the browser page.
  ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
  EXPECT_EQ(currentPage(browser), "browserPage");
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(errors.count(), 2);
}

TEST_F(Widget, TheTimeOutSwitchCountsFromTheNextLoad) {
  BrowserWidget* browser = addBrowser();
  QTimer* timer = loadTimer(browser);
  struct Case {
    const char* value;
    int interval;
  };
  // The interval is checked after each load in turn. Positive values count as seconds, while zero,
  // negative, non-numeric and very large values leave the previous interval: "2" gives 2000 ms,
  // and the huge value after it still gives 2000.
  const Case cases[] = {{"30", 30000}, {"0", 30000}, {"-5", 30000}, {"abc", 30000}, {"2", 2000},
                        {"99999999999", 2000}};
  for (const Case& item : cases) {
    SCOPED_TRACE(item.value);
    browser->setSwitch("loading-timeout-seconds", item.value);
    QSignalSpy ended(browser, &BrowserWidget::sigLoadEnd);
    browser->load(url("/page"));
    EXPECT_EQ(timer->interval(), item.interval);
    ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
  }
}

TEST_F(Widget, PageCallsReachTheBridgeAndItsAnswerReachesTheCallback) {
  BrowserWidget* browser = addBrowser();
  Bridge bridge(browser);
  browser->setJsBridge(&bridge);
  loadAndWait(browser, &bridge, "/page");
  bridge.calls.clear();
  // Six calls in one script: a call with a callback, three invokes with different argument forms,
  // one invoke of a map-taking method, and a call without arguments.
  browser->runJSCode(
      "QCefClient.callMethod('echo', JSON.stringify({a: 41}), function (r) { replies.push(r); });"
      "QCefClient.invokeMethod('list', JSON.stringify({0: 'a', 1: 'b', 2: 'c'}));"
      "QCefClient.invokeMethod('list', JSON.stringify({0: 'x'}), 5);"
      "QCefClient.invokeMethod('noArgs');"
      "QCefClient.invokeMethod('onStartInteration', JSON.stringify({0: 'p', 1: 'q'}));"
      "QCefClient.callMethod('noArgs');");
  ASSERT_TRUE(waitFor([&] { return runScript(browser, "replies.length").toInt() == 1; }));
  // All six reach the bridge in the order the page made them.
  ASSERT_TRUE(waitFor([&] { return bridge.calls.size() == 6; }));
  const QVariantMap reply = runScript(browser, "replies[0]").toMap();
  EXPECT_EQ(reply.value("v").toInt(), 42);
  EXPECT_EQ(reply.value("s").toString(), QString::fromUtf8("答"));
  std::vector<QString> order;
  for (const auto& call : bridge.calls) order.push_back(call.method);
  EXPECT_EQ(order, (std::vector<QString>{"echo", "list", "list", "noArgs", "onStartInteration", "noArgs"}));
  const QVariantMap echoed = bridge.calls[0].argument.toMap();
  EXPECT_EQ(echoed.value("a").toInt(), 41);
  // The callback name added to the echo argument has 17 characters.
  EXPECT_EQ(echoed.value("callback").toString().size(), 17);
  // An object with keys 0 to n-1 arrives as a list for list, while the same form arrives as a map
  // for onStartInteration.
  EXPECT_EQ(bridge.calls[1].argument.toList(), (QVariantList{"a", "b", "c"}));
  EXPECT_EQ(bridge.calls[2].argument.toList(), (QVariantList{"x"}));
  EXPECT_EQ(bridge.calls[4].argument.toMap(), (QVariantMap{{"0", "p"}, {"1", "q"}}));
}

TEST_F(Widget, ThePageReachesOnlyTheBridgesOwnMethodsAndTheNamedOnes) {
  BrowserWidget* browser = addBrowser();
  // QPointer notices if a dropped deleteLater call were to delete the bridge anyway.
  QPointer<Bridge> bridge = new Bridge(browser);
  browser->setJsBridge(bridge);
  loadAndWait(browser, bridge, "/page");
  bridge->calls.clear();
  // Methods of Qt's classes, a signal, and methods the bridge lacks are dropped; a callback stays
  // unanswered as for any dropped call.
  browser->runJSCode(
      "QCefClient.callMethod('deleteLater');"
      "QCefClient.invokeMethod('deleteLater');"
      "QCefClient.callMethod('destroyed', function (r) { replies.push(r); });"
      "QCefClient.invokeMethod('nosuch', JSON.stringify({a: 1}));"
      "QCefClient.callMethod('echo(QVariantMap)', JSON.stringify({a: 1}), function (r) { replies.push(r); });"
      "QCefClient.invokeMethod('report', JSON.stringify({kind: 'mark', value: '1'}));");
  ASSERT_TRUE(waitFor([&] { return bridge->reports("mark").size() == 1; }));
  fence(browser, bridge);
  // deleteLater never ran, so the bridge still exists.
  ASSERT_FALSE(bridge.isNull());
  // Only the report got through; even a name with a signature, echo(QVariantMap), is dropped.
  EXPECT_EQ(bridge->callsBesideFences(), 1u);
  EXPECT_EQ(runScript(browser, "replies.length").toInt(), 0);

  // Narrowed to "report": "echo" is dropped too.
  browser->setJsBridge(bridge, {"report"});
  browser->runJSCode(
      "QCefClient.callMethod('echo', JSON.stringify({a: 1}), function (r) { replies.push(r); });"
      "QCefClient.invokeMethod('report', JSON.stringify({kind: 'mark', value: '2'}));");
  ASSERT_TRUE(waitFor([&] { return bridge->reports("mark").size() == 2; }));
  fence(browser, bridge);
  // With the bridge narrowed to report, echo no longer reaches it, and its callback stays
  // unanswered.
  EXPECT_EQ(bridge->count("echo"), 0);
  EXPECT_EQ(runScript(browser, "replies.length").toInt(), 0);
  // The bridge has no parent, so it is deleted by hand.
  delete bridge.data();
}

TEST_F(Widget, WithoutABridgeACallWithACallbackIsAnsweredWithTheError) {
  BrowserWidget* browser = addBrowser();
  QSignalSpy ended(browser, &BrowserWidget::sigLoadEnd);
  browser->load(url("/page"));
  ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
  const QString call = "QCefClient.callMethod('echo', JSON.stringify({a: 1}), function (r) { replies.push(r); });"
                       "QCefClient.callMethod('echo', JSON.stringify({a: 1}));";
  // Never set.
  ASSERT_TRUE(waitFor([&] { return runScript(browser, "typeof QCefClient").toString() == "object"; }));
  // Two calls, and only the one with a callback gets the error answer.
  browser->runJSCode(call);
  ASSERT_TRUE(waitFor([&] { return runScript(browser, "replies.length").toInt() == 1; }));
  const QVariantMap reply = runScript(browser, "replies[0]").toMap();
  EXPECT_EQ(reply.value("errNo").toInt(), -1);
  EXPECT_EQ(reply.value("errMsg").toString(), "not found js bridge.");
  // Gone.
  auto* bridge = new Bridge(browser);
  browser->setJsBridge(bridge);
  // Deleted after being set: calls are then answered as if no bridge had been set.
  delete bridge;
  browser->runJSCode(call);
  ASSERT_TRUE(waitFor([&] { return runScript(browser, "replies.length").toInt() == 2; }));
  EXPECT_EQ(runScript(browser, "replies[1].errMsg").toString(), "not found js bridge.");
  // A later call's answer comes after any other answer to the calls before it.
  browser->runJSCode("window.fences = []; QCefClient.callMethod('echo', '{}', function (r) { fences.push(r); });");
  ASSERT_TRUE(waitFor([&] { return runScript(browser, "window.fences ? fences.length : 0").toInt() == 1; }));
  // Still two, so the call without a callback got no answer in either round.
  EXPECT_EQ(runScript(browser, "replies.length").toInt(), 2);
}

TEST_F(Widget, PageEventsReachTheListenersOfEveryFrameWithTheirValues) {
  BrowserWidget* browser = addBrowser();
  Bridge bridge(browser);
  browser->setJsBridge(&bridge);
  // Before the first load nothing is sent.
  browser->sendJSEvent("news", {{"early", true}});
  loadAndWait(browser, &bridge, "/frames", 3);
  ASSERT_TRUE(waitFor([&] { return bridge.reports("ready").size() == 3; }));
  QVariantMap data;
  data.insert("b", true);
  data.insert("i", -7);
  data.insert("u", 8u);
  data.insert("c", QChar('A'));
  // A value above 32 bits; it arrives as a number and is compared as a double.
  data.insert("ull", QVariant::fromValue<qulonglong>(5000000000ull));
  data.insert("d", 2.5);
  data.insert("s", QString::fromUtf8("文字"));
  data.insert("ll", QVariant::fromValue<qlonglong>(-5));
  data.insert("list", QVariantList{1});
  data.insert("map", QVariantMap{{"a", 1}});
  runScript(browser, "QCefClient.addEventListener('fence', function () { report('fence', 0); }); true");
  browser->sendJSEvent("news", data);
  // An event without a name is dropped by sendEvent.
  browser->sendJSEvent("", data);  // no name: nothing
  ASSERT_TRUE(waitFor([&] {
    return bridge.reports("news").size() == 1 && bridge.reports("news?same").size() == 1 &&
           bridge.reports("news?other").size() == 1;
  }));
  for (const char* kind : {"news", "news?same", "news?other"}) {
    SCOPED_TRACE(kind);
    const QVariantMap got = bridge.reports(kind).front().toMap();
    EXPECT_EQ(got.value("b"), QVariant(true));
    EXPECT_EQ(got.value("i").toInt(), -7);
    EXPECT_EQ(got.value("u").toInt(), 8);
    // A QChar arrives as its character code, 65 for A.
    EXPECT_EQ(got.value("c").toInt(), 65);
    EXPECT_EQ(got.value("ull").toDouble(), 5000000000.0);
    EXPECT_EQ(got.value("d").toDouble(), 2.5);
    EXPECT_EQ(got.value("s").toString(), QString::fromUtf8("文字"));
    // qlonglong, list and map values are not carried into the page event.
    for (const char* absent : {"ll", "list", "map", "early"}) EXPECT_FALSE(got.contains(absent)) << absent;
  }
  // Events reach the page in the order they were sent: once a later one is there, the nameless one had
  // its chance.
  browser->sendJSEvent("fence", {{"n", 1}});
  ASSERT_TRUE(waitFor([&] { return bridge.reports("fence").size() == 1; }));
  EXPECT_EQ(bridge.reports("news").size(), 1u);
}

const char kThrow[] =
    "var script = document.createElement('script'); script.src = '/boom.js?v=1'; document.body.appendChild(script);";

TEST_F(Widget, AnUncaughtScriptErrorShowsTheErrorPageUnlessSwitchedOff) {
  BrowserWidget* browser = addBrowser();
  QSignalSpy exceptions(browser, &BrowserWidget::sigJsException);
  QSignalSpy shown(browser, &BrowserWidget::sigShowErrorPage);
  QSignalSpy ended(browser, &BrowserWidget::sigLoadEnd);
  // The error comes after the load's end, which would show the browser page again.
  browser->load(url("/page"));
  ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
  browser->runJSCode(kThrow);
  ASSERT_TRUE(waitFor([&] { return exceptions.count() == 1; }));
  const QVariantMap info = exceptions.at(0).at(0).toMap();
  // jsUrl keeps the script's full URL with its query, while the error page names only the file.
  EXPECT_EQ(info.value("jsUrl").toString(), url("/boom.js?v=1"));
  EXPECT_TRUE(info.value("errMsg").toString().contains("boom"));
  EXPECT_EQ(currentPage(browser), "errorPage");
  EXPECT_EQ(errorText(browser), "jsError[boom.js]: " + info.value("errMsg").toString());
  EXPECT_EQ(shown.count(), 1);
  shot("7-script-error");

  BrowserWidget* quiet = addBrowser();
  quiet->setSwitch("disable-js-error-page", "");
  QSignalSpy quietExceptions(quiet, &BrowserWidget::sigJsException);
  QSignalSpy quietShown(quiet, &BrowserWidget::sigShowErrorPage);
  QSignalSpy quietEnded(quiet, &BrowserWidget::sigLoadEnd);
  quiet->load(url("/page"));
  ASSERT_TRUE(waitFor([&] { return quietEnded.count() == 1; }));
  quiet->runJSCode(kThrow);
  ASSERT_TRUE(waitFor([&] { return quietExceptions.count() == 1; }));
  // Gives the error page time to appear if it would, before checking that it did not.
  settle();
  EXPECT_EQ(currentPage(quiet), "browserPage");
  EXPECT_EQ(quietShown.count(), 0);
}

TEST_F(Widget, TheProcessWideOperationsReachTheBrowserLibrary) {
  BrowserWidget::globalSetSwitch("lum-widget-test", "on");
  // An empty switch name is ignored: it is neither stored nor reported.
  BrowserWidget::globalSetSwitch("", "x");
  EXPECT_TRUE(BrowserWidget::globalHasSwitch("lum-widget-test"));
  EXPECT_EQ(BrowserWidget::globalGetSwitch("lum-widget-test"), "on");
  EXPECT_FALSE(BrowserWidget::globalHasSwitch(""));
  EXPECT_EQ(BrowserWidget::globalGetSwitch(""), "");
  EXPECT_FALSE(BrowserWidget::globalHasSwitch("lum-widget-absent"));

  std::string heard;
  BrowserWidget::globalAddAction("lum-widget-action", [&heard](const std::string& text) { heard = text; });
  BrowserWidget::globalAddAction("", [](const std::string&) {});
  EXPECT_TRUE(BrowserWidget::globalHasAction("lum-widget-action"));
  EXPECT_FALSE(BrowserWidget::globalHasAction(""));
  BrowserWidget::globalRemoveAction("lum-widget-action");
  EXPECT_FALSE(BrowserWidget::globalHasAction("lum-widget-action"));

  BrowserWidget* browser = addBrowser();
  // The per-view store ignores empty names as the process-wide one does.
  browser->setSwitch("", "x");
  EXPECT_FALSE(browser->hasSwitch(""));
  EXPECT_EQ(browser->getSwitch(""), "");
  browser->setSwitch("lum-view", "v");
  EXPECT_EQ(browser->getSwitch("lum-view"), "v");
  EXPECT_FALSE(browser->hasSwitch("lum-widget-test"));  // no fallback to the process-wide store

  // Cookies set for the service's URL, in both the QString and QUrl form, are sent with the next
  // request to /page.
  BrowserWidget::setCookie(url("/"), "lumuss", "s1");
  BrowserWidget::setCookie(QUrl(url("/")), "second", "s2");
  QSignalSpy ended(browser, &BrowserWidget::sigLoadEnd);
  browser->load(url("/page"));
  ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
  const auto requests = server_.requests("/page");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().cookie("lumuss"), "s1");
  EXPECT_EQ(requests.back().cookie("second"), "s2");

  // An invalid URL changes nothing.
  QSignalSpy loading(browser, &BrowserWidget::sigLoadStart);
  // The unclosed IPv6 bracket makes the URL invalid, so the load returns before any state or page
  // changes.
  browser->load(QString("http://[::1"));
  settle();
  EXPECT_EQ(currentPage(browser), "browserPage");
  EXPECT_EQ(loading.count(), 0);
}

TEST_F(Widget, TwoWidgetsInOneWindowKeepTheirPagesAndBridgesApart) {
  BrowserWidget* first = addBrowser();
  BrowserWidget* second = addBrowser();
  Bridge firstBridge(first), secondBridge(second);
  first->setJsBridge(&firstBridge);
  second->setJsBridge(&secondBridge);
  QSignalSpy firstEnded(first, &BrowserWidget::sigLoadEnd);
  QSignalSpy secondEnded(second, &BrowserWidget::sigLoadEnd);
  first->load(url("/page"));
  second->load(url("/other"));
  ASSERT_TRUE(waitFor([&] { return firstEnded.count() == 1 && secondEnded.count() == 1; }));
  // Each bridge receives only its own page's ready report.
  ASSERT_TRUE(waitFor([&] { return firstBridge.reports("ready").size() == 1 && secondBridge.reports("ready").size() == 1; }));
  EXPECT_EQ(runScript(first, "document.title").toString(), "page");
  EXPECT_EQ(runScript(second, "document.title").toString(), "other");
  first->sendJSEvent("news", {{"to", "first"}});
  second->sendJSEvent("news", {{"to", "second"}});
  ASSERT_TRUE(waitFor([&] { return firstBridge.reports("news").size() == 1 && secondBridge.reports("news").size() == 1; }));
  EXPECT_EQ(firstBridge.reports("news").front().toMap().value("to").toString(), "first");
  EXPECT_EQ(secondBridge.reports("news").front().toMap().value("to").toString(), "second");
  shot("8-two-widgets");
}

TEST_F(Widget, AWidgetDestroyedWhileItsPageLoadsLeavesNothingBehind) {
  QPointer<BrowserWidget> browser = addBrowser();
  Bridge bridge(browser);
  browser->setJsBridge(&bridge);
  browser->load(url("/held"));
  ASSERT_TRUE(waitFor([&] { return !server_.requests("/held").empty(); }));
  // The widget is deleted while its response is held; releasing the stall afterwards lets the
  // response arrive with no widget to take it.
  delete browser.data();
  server_.releaseStalls();
  settle();
  // The window still works with a new widget.
  BrowserWidget* next = addBrowser();
  QSignalSpy ended(next, &BrowserWidget::sigLoadEnd);
  next->load(url("/page"));
  ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
}

// Notifications that a page load does not give: texts in a wrong state or of a wrong form, and the
// file dialog's result.
TEST_F(Widget, NotificationsOutOfStateOrFormAreReadSafely) {
  BrowserWidget* browser = addBrowser();
  QSignalSpy errors(browser, &BrowserWidget::sigLoadError);
  QSignalSpy ended(browser, &BrowserWidget::sigLoadEnd);
  QSignalSpy files(browser, &BrowserWidget::sigFileSelected);
  // Notifications are posted straight to the browser page's native window, each with a newly
  // allocated string, or none for a null text.
  const platform::MessageWindow window = platform::messageWindowOf(browserPage(browser));
  auto post = [&](unsigned int message, std::uintptr_t wParam, const char* text) {
    auto* owned = text ? new std::string(text) : nullptr;
    ASSERT_TRUE(platform::postMessage(window, message, wParam, reinterpret_cast<std::intptr_t>(owned),
                                      [](std::intptr_t p) { delete reinterpret_cast<std::string*>(p); }));
  };
  browser->load(url("/held"));
  ASSERT_TRUE(waitFor([&] { return !server_.requests("/held").empty(); }));
  // Not a JSON object: the error comes with the defaults; a text that repeats a key counts as none.
  post(WM_BROWSER_LOAD_ERROR, BROWSER_MSG_MAGIC, "[1,2]");
  ASSERT_TRUE(waitFor([&] { return errors.count() == 1; }));
  EXPECT_EQ(errors.at(0).at(0).toInt(), 0);
  EXPECT_EQ(errors.at(0).at(1).toString(), "");
  // In state "failed" the real end and further errors are only logged.
  post(WM_BROWSER_LOAD_ERROR, BROWSER_MSG_MAGIC, "{\"errorCode\":-2,\"errorText\":\"x\"}");
  server_.releaseStalls();
  // Waits until the held page has really loaded, or until the view has gone.
  ASSERT_TRUE(waitFor([&] { return !enginePage(browser) || runScript(browser, "document.title").toString() == "held"; }));
  settle();
  EXPECT_EQ(errors.count(), 1);
  EXPECT_EQ(ended.count(), 0);
  EXPECT_EQ(currentPage(browser), "errorPage");
  // The repeated file_paths key makes the whole text count as no object, so mode and paths come
  // out empty.
  post(WM_BROWSER_FILE_DIALOG, BROWSER_MSG_MAGIC,
       "{\"mode\":\"open\",\"file_paths\":[\"/a b/c.txt\",\"/d\"],\"file_paths\":[]}");
  post(WM_BROWSER_FILE_DIALOG, BROWSER_MSG_MAGIC, "{\"mode\":\"save\",\"file_paths\":[\"/a b/c.txt\",\"/d\"]}");
  // Texts of notifications the widget does not use are freed as well; a foreign wParam is left alone.
  post(WM_BROWSER_DOWNLOAD_PROGRESS, BROWSER_MSG_MAGIC, "{\"percent\":5}");
  post(WM_BROWSER_RENDER_TERMINATED, BROWSER_MSG_MAGIC, "{\"startUrl\":\"x\"}");
  // wParam 1 is not the marker, so this end is not taken as a notification and no sigLoadEnd
  // follows.
  post(WM_BROWSER_LOAD_END, 1, nullptr);
  ASSERT_TRUE(waitFor([&] { return files.count() == 2; }));
  EXPECT_EQ(files.at(0).at(0).toString(), "");
  EXPECT_TRUE(files.at(0).at(1).toStringList().isEmpty());
  EXPECT_EQ(files.at(1).at(0).toString(), "save");
  EXPECT_EQ(files.at(1).at(1).toStringList(), (QStringList{"/a b/c.txt", "/d"}));
  // Posted notifications are handled in order: once a later one is, the foreign end had its turn.
  post(WM_BROWSER_FILE_DIALOG, BROWSER_MSG_MAGIC, "{\"mode\":\"open\"}");
  ASSERT_TRUE(waitFor([&] { return files.count() == 3; }));
  EXPECT_EQ(ended.count(), 0);
}

// The demo program, whose page calls the bridge without pause and asks it to quit meanwhile: the
// program ends cleanly (the sanitizers of a checked build report leaks and bad accesses at exit).
TEST(DemoProgram, QuitsWhileThePageCallsTheBridge) {
  devservice::Server server;
  // Each round the page makes fifty calls with callbacks and reports a status. On the third round
  // it asks to quit while the calls continue through setTimeout.
  server.respond("GET", "/busy", devservice::Response::text(R"(<html><body>busy<script>
var n = 0;
function busy() {
  for (var i = 0; i < 50; ++i) QCefClient.callMethod('echo', JSON.stringify({a: i}), function () {});
  QCefClient.invokeMethod('setStatus', JSON.stringify({n: ++n}));
  if (n === 3) QCefClient.invokeMethod('quitApp');
  setTimeout(busy, 0);
}
busy();
</script></body></html>)", "text/html"));
  server.start();
  // The demo runs as a child process with the page URL, for at most 120000 ms.
  const lumtest::ChildRun run =
      lumtest::runChild(lumtest::binaryDir() + "/browserwidget_demo", {server.baseUrl() + "/busy"}, {}, 120000);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The demo prints its count of bridge calls when it ends, so this text shows that it reached its
  // own exit.
  EXPECT_NE(run.output.find("bridge calls: "), std::string::npos) << run.output;
  // The output must contain no sanitizer report.
  EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;
  EXPECT_GE(server.requests("/busy").size(), 1u);
}

}  // namespace

#include "widget_test.moc"
