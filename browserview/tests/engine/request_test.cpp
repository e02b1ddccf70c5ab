// Pages through the request layer in a real host: the view's providers answer from the cache with the
// server gone (the page keeps its origin, cookies and XHR), the view's filters reach the server, the tag
// never does, and the storage quota is granted up to its limit.
#include "browsermessage.h"
#include "browserview.h"
#include "devservice/server.h"
#include "platform/postedmessage.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>

namespace {

class LoadEnds : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != platform::PostedMessageEvent::eventType()) return QObject::event(event);
    auto* posted = static_cast<platform::PostedMessageEvent*>(event);
    if (posted->wParam() != BROWSER_MSG_MAGIC) return true;
    if (posted->message() == WM_BROWSER_LOAD_END) ++loadEnds;
    if (posted->message() == WM_BROWSER_LOAD_ERROR) ++loadErrors;
    if (posted->message() == WM_BROWSER_BEFORE_CLOSE) closed = true;
    delete reinterpret_cast<std::string*>(posted->lParam());
    return true;
  }
  int loadEnds = 0;
  int loadErrors = 0;
  bool closed = false;
};

bool waitFor(const std::function<bool()>& condition) {
  QDeadlineTimer deadline(60000);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// Runs the script in the page and waits for its value; a promise's result is read from a global.
QVariant run(QWebEnginePage* page, const QString& script) {
  QVariant result;
  bool done = false;
  page->runJavaScript(script, [&](const QVariant& value) {
    result = value;
    done = true;
  });
  waitFor([&] { return done; });
  return result;
}

QVariant awaitValue(QWebEnginePage* page, const QString& promise) {
  run(page, "window.__result = undefined; (" + promise + ").then(v => window.__result = v, e => window.__result = 'error: ' + e);");
  QVariant value;
  waitFor([&] {
    value = run(page, "window.__result === undefined ? '__pending' : window.__result");
    return value.toString() != "__pending";
  });
  return value;
}

class RequestLayerView : public testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<QWidget>();
    host_->resize(640, 480);
    host_->show();
    cache_ = lumtest::tempHome() + "/pagecache-" + std::to_string(++run_) + "/";
    ::mkdir(cache_.c_str(), 0700);
  }
  void TearDown() override { host_.reset(); }

  void write(const std::string& name, const std::string& text) { std::ofstream(cache_ + name) << text; }
  QWebEnginePage* page() const { return host_->findChild<QWebEngineView*>()->page(); }

  // Opens the view, loads the URL, waits for its end; closes it at the end of the test.
  void open(const std::string& url, const std::function<void(BrowserView&)>& configure) {
    view_ = std::make_unique<BrowserView>(host_.get(), &receiver_);
    configure(*view_);
    view_->CreateBrowser(url);
    ASSERT_TRUE(waitFor([&] { return receiver_.loadEnds + receiver_.loadErrors > 0; }));
    ASSERT_EQ(receiver_.loadErrors, 0);
  }
  void close() {
    if (!view_) return;
    view_->CloseBrowser();
    waitFor([&] { return receiver_.closed; });
    view_.reset();
  }

  static inline int run_ = 0;
  std::unique_ptr<QWidget> host_;
  std::string cache_;
  LoadEnds receiver_;
  std::unique_ptr<BrowserView> view_;
};

TEST_F(RequestLayerView, ProvidersServeThePageWithTheServerGoneAndItKeepsItsOriginCookiesAndXhr) {
  write("index.html", "<html><head><title>cached</title><script src='app.js'></script></head><body>c</body></html>");
  write("app.js", "window.fromCache = 'script';");
  write("data.json", "{\"cached\":true}");
  devservice::Server closed;
  closed.start();
  const std::string origin = closed.baseUrl();
  closed.stop();

  open(origin + "/course/index.html", [&](BrowserView& view) {
    view.AppendSwitch("resource-provider",
                      R"([{"type":"File","path":")" + cache_ + R"(","selecter":{"type":"Path","key":"/course/.*"}}])");
  });
  EXPECT_EQ(page()->title(), "cached");
  EXPECT_EQ(run(page(), "window.fromCache").toString(), "script");
  EXPECT_EQ(run(page(), "location.origin").toString().toStdString(), origin);
  EXPECT_EQ(run(page(), "document.cookie = 'seen=1; path=/'; document.cookie").toString(), "seen=1");
  EXPECT_EQ(awaitValue(page(), "fetch('/course/data.json').then(r => r.text())").toString(), "{\"cached\":true}");
  EXPECT_EQ(awaitValue(page(), "new Promise(ok => { const x = new XMLHttpRequest(); x.open('GET', 'data.json');"
                               " x.onload = () => ok(x.status + ':' + x.responseText); x.send(); })")
                .toString(),
            "200:{\"cached\":true}");
  close();
}

TEST_F(RequestLayerView, FiltersReachTheServerWithThePagesBodyAndWithoutTheTag) {
  devservice::Server server;
  server.respond("GET", "/form.html", devservice::Response::text("<html><body>form</body></html>", "text/html"));
  server.respond("POST", "/submit", devservice::Response::text("ok"));
  server.start();
  open(server.baseUrl() + "/form.html", [&](BrowserView& view) {
    view.AppendSwitch("request-filter",
                      R"([{"type":"Header","action":"add","key":"X-View","value":"lesson","selecter":{"type":"Path","key":".*"}}])");
  });
  EXPECT_EQ(awaitValue(page(), "fetch('/submit', {method: 'POST', body: 'answer=42'}).then(r => r.text())").toString(),
            "ok");
  const auto posts = server.requests("/submit");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, "answer=42");
  EXPECT_EQ(posts[0].header("X-View"), "lesson");
  EXPECT_EQ(posts[0].header("Content-Language"), "");
  const auto pages = server.requests("/form.html");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].header("X-View"), "lesson");
  EXPECT_EQ(pages[0].header("Content-Language"), "");
  close();
}

TEST_F(RequestLayerView, StorageQuotaIsGrantedUpToItsLimit) {
  devservice::Server server;
  server.respond("GET", "/quota.html", devservice::Response::text("<html><body>quota</body></html>", "text/html"));
  server.start();
  open(server.baseUrl() + "/quota.html", [](BrowserView&) {});
  const QString ask =
      "new Promise(ok => navigator.webkitPersistentStorage.requestQuota(%1, granted => ok(String(granted)),"
      " error => ok('refused')))";
  EXPECT_EQ(awaitValue(page(), ask.arg(20971520)).toString(), "20971520");
  EXPECT_NE(awaitValue(page(), ask.arg(20971521)).toString(), "20971521");
  close();
}

}  // namespace
