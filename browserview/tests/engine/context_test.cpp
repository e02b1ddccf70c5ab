// The browser context in a real host: started before the application object, pages from the local
// service, the switches that reach the engine and those that must not, and the engine's children.
#include "enginehost.h"

#include "browser/main_context.h"
#include "browser/notification_text.h"
#include "browsermessage.h"
#include "browserview.h"
#include "cef/commandline.h"
#include "xcefevent.h"
#include "cef/cookie.h"
#include "cef/task.h"
#include "eventloopwait.h"
#include "platform/postedmessage.h"
#include "xcefsetting.h"
#include "switchstore.h"
#include "cefengine/chromiumflags.h"
#include "cefengine/engineruntime.h"
#include "devservice/server.h"
#include "processtree.h"
#include "testenvironment.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

namespace {

const char kPage[] = "<html><head><title>engine test</title></head><body>page</body></html>";

class BrowserContext : public testing::Test {
 protected:
  void SetUp() override {
    server_.respond("GET", "/page", devservice::Response::text(kPage, "text/html"));
    server_.respond("GET", "/framed",
                    devservice::Response::text("<html><body><iframe src='/page'></iframe></body></html>", "text/html"));
    server_.start();
  }
  QUrl url(const std::string& path) const { return QUrl(QString::fromStdString(server_.baseUrl() + path)); }

  devservice::Server server_;
};

std::string executable() {
  char buffer[4096];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

TEST_F(BrowserContext, LoadsAPageWithTheSwitchesOfTheSettingsFile) {
  ASSERT_NE(BrowserProcessContext::Current(), nullptr);
  QWebEnginePage page(cefstandin::EngineProfile());
  ASSERT_TRUE(enginehost::load(page, url("/page")));
  EXPECT_EQ(page.title(), "engine test");

  auto requests = server_.requests("/page");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), enginehost::kUserAgent);
  EXPECT_EQ(requests[0].header("Accept-Language").rfind(enginehost::kLocale, 0), 0u)
      << requests[0].header("Accept-Language");

  // The cache and the profile's storage go where "cache-path" says.
  EXPECT_EQ(cefstandin::EngineProfile()->cachePath().toStdString(), enginehost::cachePath());
  EXPECT_TRUE(std::filesystem::is_directory(enginehost::cachePath()));
  EXPECT_FALSE(std::filesystem::is_empty(enginehost::cachePath()));
}

TEST_F(BrowserContext, ASwitchValueWithBlanksReachesTheEngineWhole) {
  // "js-flags" holds two script engine flags separated by a blank; the second makes gc() exist in pages.
  QWebEnginePage page(cefstandin::EngineProfile());
  ASSERT_TRUE(enginehost::load(page, url("/page")));
  EXPECT_EQ(enginehost::run(page, "typeof gc").toString(), "function");
}

TEST_F(BrowserContext, UnsafeAndRequestLayerSwitchesDoNotReachTheEngine) {
  const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  ASSERT_NE(flags, nullptr);
  const std::string text = flags;
  for (const std::string& argument : cefstandin::SplitEngineArguments(text)) {
    const std::string key = argument.substr(0, argument.find('='));
    for (const char* unsafe : {"--no-sandbox", "--remote-debugging-port", "--disable-web-security",
                               "--ignore-certificate-errors"}) {
      EXPECT_NE(key, unsafe) << text;
    }
  }
  // The only proxy the engine hears of is the request layer's own, on loopback.
  EXPECT_NE(text.find("--proxy-server=http://127.0.0.1:"), std::string::npos) << text;
  // A stored proxy would have sent this load to a closed port.
  QWebEnginePage page(cefstandin::EngineProfile());
  EXPECT_TRUE(enginehost::load(page, url("/page")));
}

TEST_F(BrowserContext, TheEngineChildrenRunTheSubprocessProgramWithTheChildSwitches) {
  QWebEnginePage page(cefstandin::EngineProfile());
  ASSERT_TRUE(enginehost::load(page, url("/page")));
  const auto children = lumtest::descendantsOf(::getpid());
  ASSERT_FALSE(children.empty());
  const std::string expected = enginehost::mode() == "self"
                                   ? executable()
                                   : lumtest::binaryDir() + "/browserhelper";
  int launched = 0;
  for (const auto& child : children) {
    SCOPED_TRACE(lumtest::commandLineText(child));
    EXPECT_EQ(std::filesystem::canonical(child.exe), std::filesystem::canonical(expected));
    const std::string line = lumtest::commandLineText(child);
    // Renderers fork from the zygote and show the command line the browser sent them.
    if (line.find("--type=zygote") == std::string::npos && line.find("--type=utility") == std::string::npos) continue;
    ++launched;
    EXPECT_NE(line.find(std::string("--lum-test-child-switch=") + enginehost::kChildSwitchValue), std::string::npos);
    EXPECT_NE(line.find(std::string("--js-object-name=") + enginehost::kObjectName), std::string::npos);
  }
  EXPECT_GT(launched, 0);
}

TEST_F(BrowserContext, PagesGetThePageObjectOfTheirRenderSide) {
  QWebEnginePage page(cefstandin::EngineProfile());
  ASSERT_TRUE(enginehost::load(page, url("/page")));
  const QString object = enginehost::kObjectName;
  if (enginehost::mode() != "self") {
    GTEST_SKIP() << "the render library's page object is not this library's";
  }
  EXPECT_EQ(enginehost::run(page, "typeof " + object + ".callMethod").toString(), "undefined");
  for (const char* function : {"invokeMethod", "addEventListener", "removeEventListener", "clearEventListener"}) {
    EXPECT_EQ(enginehost::run(page, "typeof " + object + "." + function).toString(), "function") << function;
  }
  struct Case {
    const char* call;
    const char* error;
  };
  const Case cases[] = {
      {"addEventListener('a')", "Invalid parameters; expecting 2 parameters"},
      {"addEventListener(1, function () {})", "Invalid parameters; parameter 1 is expecting a string"},
      {"addEventListener('a', 2)", "Invalid parameters; parameter 2 is expecting a function"},
      {"removeEventListener()", "Invalid parameters; number of invalid parameters"},
      {"clearEventListener(1)", "Invalid parameters; number of invalid parameters"},
      {"addEventListener('a', function () {})", ""},
  };
  for (const Case& c : cases) {
    const QString script =
        "(function () { try { " + object + "." + c.call + "; return ''; } catch (e) { return e.message; } })()";
    EXPECT_EQ(enginehost::run(page, script).toString().toStdString(), c.error) << c.call;
  }
  // Listeners hear events by name; a function registered twice is called once.
  EXPECT_EQ(enginehost::run(page,
                            "(function () { var heard = []; var f = function (d) { heard.push(d.n); };"
                            + object + ".addEventListener('e', f); " + object + ".addEventListener('e', f);"
                            "var fire = function (n) { document.dispatchEvent(new CustomEvent('lumcef-in', {detail:"
                            " JSON.stringify({kind: 'event', name: 'e', data: [['n', 'i', n]]})})); };"
                            "fire(1); " + object + ".removeEventListener('e', f);"
                            "fire(2); return heard.join(','); })()")
                .toString(),
            "1");
  // The property cannot be replaced by the page.
  EXPECT_EQ(enginehost::run(page, "window." + object + " = 1; typeof window." + object).toString(), "object");
}

// Every document, the main frame's and an iframe's, has the query router's two functions; queries get
// their ids and no answer (no router runs on the browser side), and a cancel tells whether one waited.
TEST_F(BrowserContext, EveryFrameHasTheQueryFunctionsAndQueriesGetNoAnswer) {
  QWebEnginePage page(cefstandin::EngineProfile());
  ASSERT_TRUE(enginehost::load(page, url("/framed")));
  const QString inFrame = "document.querySelector('iframe').contentWindow";
  ASSERT_TRUE(lumtest::processEventsUntil(
      [&] { return enginehost::run(page, inFrame + ".document.readyState").toString() == "complete"; }, 60000));
  for (const QString& window : {QString("window"), inFrame}) {
    SCOPED_TRACE(window.toStdString());
    EXPECT_EQ(enginehost::run(page, "typeof " + window + ".XCefQuery").toString().toStdString(), "function");
    EXPECT_EQ(enginehost::run(page, "typeof " + window + ".XCefQueryCancel").toString().toStdString(), "function");
    const QString script =
        "(function (w) { var heard = []; w.heard = heard;"
        " var query = {request: 'ask', onSuccess: function () { heard.push('success'); },"
        "              onFailure: function () { heard.push('failure'); }};"
        " var first = w.XCefQuery(query), second = w.XCefQuery({request: 'again', persistent: true});"
        " var bad = [];"
        " [function () { w.XCefQuery('ask'); }, function () { w.XCefQuery({request: 1}); },"
        "  function () { w.XCefQueryCancel('x'); }].forEach(function (f) {"
        "   try { f(); bad.push('none'); } catch (e) { bad.push(e instanceof ReferenceError ? 'reference' : e.name); } });"
        " return [typeof first, first !== second, w.XCefQueryCancel(second), w.XCefQueryCancel(second),"
        "         bad.join(',')].join(' '); })(" + window + ")";
    EXPECT_EQ(enginehost::run(page, script).toString().toStdString(), "number true true false Error,Error,Error");
  }
  lumtest::settle();
  EXPECT_EQ(enginehost::run(page, "window.heard.length + " + inFrame + ".heard.length").toInt(), 0);
}

// A host window that keeps the browser notifications it receives.
class NotifyWindow : public QObject {
 public:
  struct Received {
    unsigned int message;
    std::uintptr_t wParam;
    std::string text;
  };
  std::vector<Received> received;

  bool event(QEvent* e) override {
    if (e->type() != platform::PostedMessageEvent::eventType()) return QObject::event(e);
    auto* message = static_cast<platform::PostedMessageEvent*>(e);
    auto* text = reinterpret_cast<std::string*>(message->lParam());
    received.push_back({message->message(), message->wParam(), text ? *text : std::string()});
    delete text;
    return true;
  }
};

class CookieCounter : public CefCookieVisitor {
 public:
  explicit CookieCounter(std::shared_ptr<int> count) : count_(std::move(count)) {}
  bool Visit(const CefCookie&, int, int, bool&) override {
    ++*count_;
    return true;
  }

 private:
  std::shared_ptr<int> count_;
  IMPLEMENT_REFCOUNTING(CookieCounter);
};

// Runs the function on the IO thread and waits until it and what it posted to the UI thread have run.
void onIoThread(std::function<void()> function) {
  auto done = std::make_shared<bool>(false);
  CefPostTask(TID_IO, CefCreateClosureTask(std::move(function)));
  cefstandin::RunOnUiAfterPendingIo([done] { *done = true; });
  lumtest::processEventsUntil([&] { return *done; });
  // A post from the IO thread reaches the window after the marker's own post.
  QCoreApplication::processEvents();
}

int urlCookies(const std::string& url) {
  auto count = std::make_shared<int>(0);
  onIoThread([url, count] {
    CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
    if (manager) manager->VisitUrlCookies(url, true, new CookieCounter(count));
  });
  return *count;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(BrowserContext, CookiesGoWithTheNextLoadAndAreReportedFromTheIoThread) {
  XCefSetting* setting = XCefSetting::IniStance();
  const std::string base = server_.baseUrl();
  const std::string value = "中文值,ok";
  setting->SetCookie(base + "/some/path?q=1#f", "session", value);
  setting->SetCookie(base, "emptyvalue", "");
  setting->SetCookie(base, "second", "2");
  QWebEnginePage page(cefstandin::EngineProfile());
  ASSERT_TRUE(enginehost::load(page, url("/page")));
  auto requests = server_.requests("/page");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().cookie("session"), value) << requests.back().header("Cookie");
  EXPECT_EQ(requests.back().cookie("second"), "2");

  ASSERT_TRUE(lumtest::processEventsUntil([&] { return urlCookies(base + "/page") == 3; }));
  NotifyWindow window;
  const platform::MessageWindow handle = platform::messageWindowOf(&window);

  // Off the IO thread nothing is reported.
  setting->GetCookie(base + "/page", handle);
  onIoThread([] {});
  EXPECT_TRUE(window.received.empty());

  onIoThread([setting, base, handle] { setting->GetCookie(base + "/page", handle); });
  ASSERT_EQ(window.received.size(), 2u);  // the cookie without a value is not reported
  std::vector<std::string> texts;
  for (const auto& received : window.received) {
    EXPECT_EQ(received.message, WM_BROWSER_COOKIE);
    EXPECT_EQ(received.wParam, BROWSER_MSG_MAGIC);
    texts.push_back(received.text);
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts[0], "{\"cookieName\":\"second\",\"cookieValue\":\"2\",\"method\":\"cookie\"}");
  EXPECT_EQ(texts[1], "{\"cookieName\":\"session\",\"cookieValue\":\"" + value + "\",\"method\":\"cookie\"}");

  // Another host has no cookies: nothing is posted.
  window.received.clear();
  const std::string otherHost = "http://localhost:" + std::to_string(server_.port()) + "/page";
  onIoThread([setting, otherHost, handle] { setting->GetCookie(otherHost, handle); });
  EXPECT_TRUE(window.received.empty());

  // Unusable URLs set nothing and say so in the browser log that "log-file" names.
  setting->SetCookie("", "a", "b");
  setting->SetCookie("not a url", "a", "b");
  const std::string log = fileText(enginehost::logFile());
  EXPECT_NE(log.find("SetCookie for empty url."), std::string::npos) << log;
  EXPECT_NE(log.find("SetCookie CefParseURL failed.not a url"), std::string::npos) << log;
}

// Which render side serves a view's pages: with the host's own executable as the subprocess program the
// library's four-function object (invokeMethod reaches the host, no callMethod, no callback replies, no
// uncaught errors), else the render library's five functions.
TEST_F(BrowserContext, AViewsPagesGetTheRenderSideOfTheSubprocessProgram) {
  QWidget window;
  window.resize(300, 200);
  window.show();
  NotifyWindow notify;
  auto count = [&](unsigned int message) {
    return std::count_if(notify.received.begin(), notify.received.end(),
                         [message](const NotifyWindow::Received& r) { return r.message == message; });
  };
  auto view = std::make_unique<BrowserView>(&window, &notify);
  view->CreateBrowser(url("/page").toString().toStdString());
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return count(WM_BROWSER_LOAD_END) == 1; }, 60000));
  QWebEnginePage* page = window.findChild<QWebEngineView*>()->page();
  const bool self = enginehost::mode() == "self";
  EXPECT_EQ(enginehost::run(*page, "typeof QCefClient.callMethod").toString(), self ? "undefined" : "function");

  // Events reach the page's listeners; a reply to a callback id reaches nothing in the four-function
  // variant; an uncaught error is not reported there.
  CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue("uncaught-exception-stack-size", "10");
  enginehost::run(*page, "QCefClient.addEventListener('e', function (d) { QCefClient.invokeMethod('heard', d.n); });"
                         "setTimeout(function () { throw new Error('x'); }, 0); true");
  XCefEvent event("e");
  event.setIntProperty("n", 4);
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return view->SendJavaScriptEvent(event); }, 60000));
  XCefEvent reply("36121700000000000");
  view->SendCallbackEvent(reply);
  enginehost::run(*page, "QCefClient.invokeMethod('m', 1.5, true, 's', {})");
  const std::string last = "{\"arguments\":[1.5,true,\"s\",null],\"method\":\"m\"}";
  const std::string heard = "{\"arguments\":[4],\"method\":\"heard\"}";
  auto invoked = [&] {
    std::set<std::string> texts;
    for (const auto& r : notify.received) {
      if (r.message == WM_BROWSER_INVOKE_METHOD) texts.insert(r.text);
    }
    return texts;
  };
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return invoked().size() >= 2; }, 60000));
  EXPECT_EQ(invoked(), (std::set<std::string>{heard, last}));
  if (self) {
    EXPECT_EQ(count(WM_BROWSER_JS_EXCEPTION), 0);
  }

  view->CloseBrowser();
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return count(WM_BROWSER_BEFORE_CLOSE) == 1; }, 60000));
}

}  // namespace
