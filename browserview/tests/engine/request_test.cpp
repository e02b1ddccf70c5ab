// Pages through the request layer in a real host: the view's providers answer from the cache with the
// server gone (the page keeps its origin, cookies and XHR), the view's filters reach the server, the tag
// never does, secure pages load with their hooks while servers the local authorities do not vouch for
// fail with the certificate report, a failed frame gets the local error page, an event stream's events
// reach the page one by one, the storage quota is granted up to its limit, views saving one address at
// once (or closed while saving) leave the cache file whole, and "dizovir:" links go to the desktop's
// handler.
#include "browsermessage.h"
#include "browserview.h"
#include "cef/commandline.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "platform/postedmessage.h"
#include "savecopies.h"
#include "testenvironment.h"
#include "viewtesthost.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using savetest::copiesOf;

class LoadEnds : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != platform::PostedMessageEvent::eventType()) return QObject::event(event);
    auto* posted = static_cast<platform::PostedMessageEvent*>(event);
    if (posted->wParam() != BROWSER_MSG_MAGIC) return true;
    if (posted->message() == WM_BROWSER_LOAD_END) ++loadEnds;
    auto* text = reinterpret_cast<std::string*>(posted->lParam());
    if (posted->message() == WM_BROWSER_LOAD_ERROR) {
      ++loadErrors;
      if (text) errors.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(*text)).object());  // our own text
    }
    if (posted->message() == WM_BROWSER_BEFORE_CLOSE) closed = true;
    if (posted->message() == WM_BROWSER_JS_EXCEPTION && text) {
      exceptions.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(*text)).object());
    }
    delete text;
    return true;
  }
  int loadEnds = 0;
  int loadErrors = 0;
  std::vector<QJsonObject> errors;
  std::vector<QJsonObject> exceptions;
  bool closed = false;
};

bool waitFor(const std::function<bool()>& condition, int ms = 60000) {
  return lumtest::processEventsUntil(condition, ms);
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
    start(url, configure);
    ASSERT_TRUE(waitFor([&] { return receiver_.loadEnds + receiver_.loadErrors > 0; }));
    ASSERT_EQ(receiver_.loadErrors, 0);
  }
  void start(const std::string& url, const std::function<void(BrowserView&)>& configure) {
    view_ = std::make_unique<BrowserView>(host_.get(), &receiver_);
    configure(*view_);
    view_->CreateBrowser(url);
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

// A frame's document served from the cache is named as the local copy of a script error in it, also
// for a frame made again by a reload.
TEST_F(RequestLayerView, AnErrorInAFrameNamesTheFramesLocalCopy) {
  write("outer.html", "<html><body><iframe src='inner.html'></iframe></body></html>");
  write("inner.html", "<html><body><script>setTimeout(function () { throw new Error('in the frame'); }, 0);"
                      "</script></body></html>");
  devservice::Server closed;
  closed.start();
  const std::string origin = closed.baseUrl();
  closed.stop();
  CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue("uncaught-exception-stack-size", "10");
  open(origin + "/course/outer.html", [&](BrowserView& view) {
    view.AppendSwitch("resource-provider",
                      R"([{"type":"File","path":")" + cache_ + R"(","selecter":{"type":"Path","key":"/course/.*"}}])");
  });
  ASSERT_TRUE(waitFor([&] { return receiver_.exceptions.size() == 1; }));
  view_->Reload();
  ASSERT_TRUE(waitFor([&] { return receiver_.exceptions.size() == 2; }));
  CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue("uncaught-exception-stack-size", "0");
  for (const QJsonObject& exception : receiver_.exceptions) {
    EXPECT_EQ(exception.value("jsUrl").toString().toStdString(), origin + "/course/inner.html");
    EXPECT_EQ(exception.value("jsLocalPath").toString().toStdString(), cache_ + "inner.html");
  }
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

TEST_F(RequestLayerView, SecurePagesLoadWithTheirHooksFromServersTheLocalAuthorityVouchesFor) {
  const devservice::TlsFiles tls{viewtest::certificates().trusted.certificateFile,
                                 viewtest::certificates().trusted.privateKeyFile};
  devservice::Server server;
  server.respond("GET", "/secure.html",
                 devservice::Response::text("<html><head><title>secure</title><script src='app.js'></script></head>"
                                            "<body>s</body></html>",
                                            "text/html"));
  server.respond("GET", "/app.js", devservice::Response::text("window.secureScript = 'ran';", "text/javascript"));
  server.respond("POST", "/submit", devservice::Response::text("ok"));
  server.start(0, &tls);
  ASSERT_EQ(server.baseUrl().rfind("https://", 0), 0u);
  open(server.baseUrl() + "/secure.html", [&](BrowserView& view) {
    view.AppendSwitch("request-filter",
                      R"([{"type":"Header","action":"add","key":"X-View","value":"lesson","selecter":{"type":"Path","key":".*"}}])");
  });
  EXPECT_EQ(page()->title(), "secure");
  EXPECT_EQ(run(page(), "window.secureScript").toString(), "ran");
  EXPECT_EQ(awaitValue(page(), "fetch('/submit', {method: 'POST', body: 'answer=42'}).then(r => r.text())").toString(),
            "ok");
  for (const char* path : {"/secure.html", "/app.js", "/submit"}) {
    const auto requests = server.requests(path);
    ASSERT_EQ(requests.size(), 1u) << path;
    EXPECT_EQ(requests[0].header("X-View"), "lesson") << path;
    EXPECT_EQ(requests[0].header("Content-Language"), "") << path;
  }
  EXPECT_EQ(server.requests("/submit")[0].body, "answer=42");
  close();
}

TEST_F(RequestLayerView, ServersTheProxyRefusesFailTheLoadWithTheCertificateReport) {
  const struct {
    const char* name;
    const devservice::LocalCertificates* files;
    int error;
    const char* status;
  } cases[] = {
      {"unknown authority", &viewtest::certificates().unknown, -202, "CERT_STATUS_AUTHORITY_INVALID<br/>"},
      {"other host", &viewtest::certificates().otherName, -200, "CERT_STATUS_COMMON_NAME_INVALID<br/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const devservice::TlsFiles tls{c.files->certificateFile, c.files->privateKeyFile};
    devservice::Server server;
    server.respond("GET", "/page.html", devservice::Response::text("<html><body>no</body></html>", "text/html"));
    server.start(0, &tls);
    const std::string url = server.baseUrl() + "/page.html";
    receiver_.errors.clear();
    receiver_.loadErrors = 0;
    start(url, [](BrowserView&) {});
    ASSERT_TRUE(waitFor([&] { return receiver_.loadErrors >= 2; }));
    EXPECT_EQ(receiver_.loadEnds, 0);
    EXPECT_TRUE(server.requests("/page.html").empty());
    // The certificate report first, then the load's own error with the same number.
    const QJsonObject report = receiver_.errors[0];
    EXPECT_EQ(report.value("method").toString(), "LoadError");
    EXPECT_EQ(report.value("errorCode").toInt(), c.error);
    EXPECT_EQ(report.value("failedUrl").toString().toStdString(), url);
    const std::string html = report.value("errorText").toString().toStdString();
    EXPECT_EQ(html.rfind("X.509 Certificate Information:<table border=1><tr><th>Field</th><th>Value</th></tr>", 0), 0u)
        << html;
    EXPECT_NE(html.find("<tr><td>Issuer</td><td>Local test CA</td></tr>"), std::string::npos) << html;
    EXPECT_NE(html.find(std::string("<tr><td>Status</td><td>") + c.status + "</td></tr>"), std::string::npos) << html;
    EXPECT_NE(html.find("<tr><td>DER Encoded*</td>"), std::string::npos);
    const QJsonObject failed = receiver_.errors[1];
    EXPECT_EQ(failed.value("errorCode").toInt(), c.error);
    EXPECT_EQ(failed.value("failedUrl").toString().toStdString(), url);
    close();
  }
}

TEST_F(RequestLayerView, AFailedFrameGetsTheLocalErrorPageAndNoNotification) {
  devservice::Server closed;
  closed.start();
  const std::string gone = closed.baseUrl() + "/frame.html";
  closed.stop();
  devservice::Server server;
  server.respond("GET", "/outer.html",
                 devservice::Response::text("<html><body><iframe src='" + gone +
                                                "' onload='document.body.dataset.framed = 1'></iframe></body></html>",
                                            "text/html"));
  server.start();
  open(server.baseUrl() + "/outer.html", [](BrowserView&) {});
  ASSERT_TRUE(waitFor([&] { return run(page(), "document.body.dataset.framed").toString() == "1"; }));
  EXPECT_EQ(receiver_.loadErrors, 0) << "a frame's failure is nobody's business but the frame's";
  // The frame holds a document of another origin (the local error page's), not the engine's error page
  // of the failed address, which would keep the frame's window reporting that address's load failure.
  EXPECT_EQ(run(page(), "document.querySelector('iframe').contentDocument === null").toBool(), true);
  close();
}

// An event stream through the request layer: the server sends its second event only once the page has
// the first (the test lets the answer go on when the page shows it), and the page ends the stream with
// the second.
TEST_F(RequestLayerView, AnEventStreamsEventsReachThePageOneByOne) {
  devservice::Server server;
  server.respond("GET", "/events/page.html",
                 devservice::Response::text("<html><body><script>window.events = [];"
                                            "const source = new EventSource('/events/stream');"
                                            "source.onmessage = e => { window.events.push(e.data);"
                                            " if (window.events.length === 2) source.close(); };"
                                            "</script></body></html>",
                                            "text/html"));
  const std::string first = "data: first\n\n";
  auto hold = std::make_shared<devservice::AnswerHold>();
  devservice::Response stream = devservice::Response::text(first + "data: second\n\n", "text/event-stream");
  stream.chunked = true;
  stream.hold = hold;
  stream.holdAfterBytes = first.size();
  server.respond("GET", "/events/stream", stream);
  server.start();
  open(server.baseUrl() + "/events/page.html", [](BrowserView&) {});
  auto events = [&] { return run(page(), "window.events.join(',')").toString().toStdString(); };
  const bool firstCame = waitFor([&] { return events() == "first"; });
  hold->open();
  EXPECT_TRUE(firstCame) << "the page had \"" << events() << "\" while the server held the second event";
  EXPECT_TRUE(waitFor([&] { return events() == "first,second"; })) << events();
  close();
}

// The lesson's script behind a page that reads it as a stream: the server holds its first answer after
// 250,000 of its 300,000 bytes and its second after 100,000, each until the test lets it go on. (The
// request layer passes a body on as it comes, so each page has a part of its body meanwhile.)
struct HeldScript {
  explicit HeldScript(devservice::Server& server) {
    server.respond("GET", "/lesson/page.html",
                   devservice::Response::text("<html><body>lesson</body></html>", "text/html"));
    auto calls = std::make_shared<std::atomic<int>>(0);
    server.route("GET", "/lesson/script.js", [body = body, first = first, second = second,
                                              calls](const devservice::Request&) {
      devservice::Response answer = devservice::Response::text(body, "application/javascript");
      const bool isFirst = calls->fetch_add(1) == 0;
      answer.hold = isFirst ? first : second;
      answer.holdAfterBytes = isFirst ? 250000 : 100000;
      return answer;
    });
  }
  static uint32_t checksum(const std::string& bytes) {
    uint32_t sum = 0;
    for (const char byte : bytes) sum = sum * 31 + static_cast<unsigned char>(byte);
    return sum;
  }

  const std::string body = devservice::generatedBody(300000);
  const std::shared_ptr<devservice::AnswerHold> first = std::make_shared<devservice::AnswerHold>();
  const std::shared_ptr<devservice::AnswerHold> second = std::make_shared<devservice::AnswerHold>();
};

// A view of its own (its own resource manager) in a window of its own, whose rule saves the lesson's
// scripts into the cache folder all views share.
class SavingView {
 public:
  SavingView(const std::string& url, const std::string& folder) {
    host_.resize(320, 240);
    host_.show();
    view_ = std::make_unique<BrowserView>(&host_, &receiver_);
    view_->AppendSwitch("resource-provider", R"([{"type":"File","path":")" + folder +
                                                 R"(","save":true,"selecter":{"type":"Path","key":".*\\.js"}}])");
    view_->CreateBrowser(url);
  }
  ~SavingView() { close(); }

  bool loaded() {
    return waitFor([&] { return receiver_.loadEnds + receiver_.loadErrors > 0; }) && receiver_.loadErrors == 0;
  }
  // Reads the script as a stream; window.saving keeps how many bytes came, their checksum (as
  // HeldScript::checksum) and whether the body came whole.
  void read() {
    run(page(), R"(window.saving = {got: 0, sum: 0, state: 'reading'};
      fetch('/lesson/script.js', {cache: 'no-store'}).then(r => {
        const reader = r.body.getReader();
        const next = () => reader.read().then(({done, value}) => {
          if (done) { window.saving.state = 'whole'; return; }
          let sum = window.saving.sum;
          for (const byte of value) sum = (Math.imul(sum, 31) + byte) >>> 0;
          window.saving.sum = sum;
          window.saving.got += value.length;
          return next();
        });
        return next();
      }).catch(e => { window.saving.state = 'error: ' + e; }); 1)");
  }
  int got() { return run(page(), "window.saving.got").toInt(); }
  std::string state() { return run(page(), "window.saving.state").toString().toStdString(); }
  uint32_t sum() { return static_cast<uint32_t>(run(page(), "window.saving.sum").toLongLong()); }

  void close() {
    if (!view_) return;
    view_->CloseBrowser();
    waitFor([&] { return receiver_.closed; });
    view_.reset();
  }

 private:
  QWebEnginePage* page() { return host_.findChild<QWebEngineView*>()->page(); }

  QWidget host_;
  LoadEnds receiver_;
  std::unique_ptr<BrowserView> view_;
};

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string describe(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes, " + std::to_string(std::count(bytes.begin(), bytes.end(), '\0')) +
         " of them NUL";
}

// Both views load the page and read the script, the first well on its way when the second's answer
// begins.
void startBothSaves(SavingView& one, SavingView& two) {
  ASSERT_TRUE(one.loaded());
  ASSERT_TRUE(two.loaded());
  one.read();
  ASSERT_TRUE(waitFor([&] { return one.got() >= 150000; }));
  two.read();
  ASSERT_TRUE(waitFor([&] { return two.got() > 0; }));
}

// Two views save one address at once, the first well on its way when the second's answer begins: the file
// the first keeps is its answer byte for byte, and so is the one the second keeps after it.
TEST_F(RequestLayerView, TwoViewsSavingOneAddressAtOnceEachKeepTheAnswerWhole) {
  devservice::Server server;
  const HeldScript script(server);
  server.start();
  const std::string cached = cache_ + "script.js";
  SavingView one(server.baseUrl() + "/lesson/page.html", cache_);
  SavingView two(server.baseUrl() + "/lesson/page.html", cache_);
  ASSERT_NO_FATAL_FAILURE(startBothSaves(one, two));

  script.first->open();
  ASSERT_TRUE(waitFor([&] { return one.state() == "whole" && ::access(cached.c_str(), F_OK) == 0; }));
  EXPECT_EQ(one.got(), 300000);
  EXPECT_EQ(one.sum(), HeldScript::checksum(script.body));
  EXPECT_TRUE(readBytes(cached) == script.body) << describe(readBytes(cached));

  script.second->open();
  ASSERT_TRUE(waitFor([&] { return two.state() == "whole" && copiesOf(cached).empty(); }));
  EXPECT_EQ(two.sum(), HeldScript::checksum(script.body));
  EXPECT_TRUE(readBytes(cached) == script.body) << describe(readBytes(cached));
  EXPECT_EQ(server.requests("/lesson/script.js").size(), 2u);
}

// A view closed while it saves leaves nothing of its copy, and the file another view saved at the same
// time is what every later load gets, with the server gone.
TEST_F(RequestLayerView, AViewClosedWhileSavingLeavesNoPartOfItsCopy) {
  devservice::Server server;
  const HeldScript script(server);
  server.start();
  const std::string cached = cache_ + "script.js";
  SavingView one(server.baseUrl() + "/lesson/page.html", cache_);
  SavingView two(server.baseUrl() + "/lesson/page.html", cache_);
  ASSERT_NO_FATAL_FAILURE(startBothSaves(one, two));
  two.close();

  script.first->open();
  ASSERT_TRUE(waitFor([&] { return one.state() == "whole" && ::access(cached.c_str(), F_OK) == 0; }));
  EXPECT_TRUE(readBytes(cached) == script.body) << describe(readBytes(cached));
  // The closed view's answer goes on into a closed page: its copy ends, kept whole or deleted.
  script.second->open();
  ASSERT_TRUE(waitFor([&] { return copiesOf(cached).empty(); }));
  EXPECT_TRUE(readBytes(cached) == script.body) << describe(readBytes(cached));

  server.stop();
  one.read();
  ASSERT_TRUE(waitFor([&] { return one.state() != "reading"; }));
  EXPECT_EQ(one.state(), "whole");
  EXPECT_EQ(one.got(), 300000);
  EXPECT_EQ(one.sum(), HeldScript::checksum(script.body));
}

// A handler of the desktop that writes down what it was asked to open.
std::string installRecordingHandler(const std::string& folder) {
  ::mkdir(folder.c_str(), 0700);
  const std::string record = folder + "/opened.txt";
  const std::string script = folder + "/xdg-open";
  std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << record << "'\n";
  ::chmod(script.c_str(), 0700);
  const char* path = std::getenv("PATH");
  ::setenv("PATH", (folder + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  return record;
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(RequestLayerView, DizovirLinksGoToTheDesktopHandlerAndOtherSchemesNowhere) {
  const std::string record = installRecordingHandler(lumtest::tempHome() + "/desktop");
  devservice::Server server;
  server.respond("GET", "/links.html",
                 devservice::Response::text(
                     "<html><body style='margin:0'>"
                     "<a id='other' href='lumother:open?x=1' style='display:block;height:100px'>other</a>"
                     "<a id='join' href='dizovir:join?lesson=7' style='display:block;height:100px'>join</a>"
                     "</body></html>",
                     "text/html"));
  server.start();
  open(server.baseUrl() + "/links.html", [](BrowserView&) {});
  QWidget* input = host_->findChild<QWebEngineView*>()->focusProxy();
  ASSERT_NE(input, nullptr);
  // Real clicks: the engine hands unknown schemes on only for what the user did.
  auto click = [&](int y) {
    const QPoint at(20, y);
    QMouseEvent press(QEvent::MouseButtonPress, at, input->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, input->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(input, &press);
    QCoreApplication::sendEvent(input, &release);
  };
  click(50);
  click(150);
  ASSERT_TRUE(waitFor([&] { return readText(record).find("dizovir:join?lesson=7") != std::string::npos; }));
  // A second opening would follow the first in the same turn of the engine.
  run(page(), "1");
  EXPECT_EQ(readText(record), "dizovir:join?lesson=7\n") << "opened once, and nothing of the other scheme";
  EXPECT_EQ(receiver_.loadErrors, 0);
  close();
}

}  // namespace
