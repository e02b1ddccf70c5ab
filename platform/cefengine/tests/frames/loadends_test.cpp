// The ends of main-frame loads as the load handler hears of them: a failed load's error comes once, after
// the load's end and before whatever the browser does next, also when the page cannot say what ended it.
#include "cef/client.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "framestest.h"
#include "testenvironment.h"

#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class LoadClient : public CefClient, public CefLifeSpanHandler, public CefLoadHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> created) override { browser = created; }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override {
    calls.push_back("close");
    closed = true;
  }
  void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool isLoading, bool, bool) override {
    calls.push_back(isLoading ? "loading" : "loaded");
  }
  void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) override { calls.push_back("start"); }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { calls.push_back("end"); }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode code, const CefString& text,
                   const CefString&) override {
    calls.push_back("error " + std::to_string(code) + " " + text.ToString());
  }
  size_t count(const std::string& call) const {
    size_t n = 0;
    for (const auto& made : calls) n += made == call ? 1 : 0;
    return n;
  }

  CefRefPtr<CefBrowser> browser;
  bool closed = false;
  std::vector<std::string> calls;

 private:
  IMPLEMENT_REFCOUNTING(LoadClient);
};

bool waitForCalls(const std::function<bool()>& condition) { return lumtest::processEventsUntil(condition, 60000); }

class LoadEnds : public testing::Test {
 protected:
  void SetUp() override {
    server_.respond("GET", "/page", devservice::Response::text("<html><title>page</title></html>", "text/html"));
    makeWindow();
  }
  void TearDown() override {
    close();
    server_.releaseStalls();
    window_.reset();
    lumtest::settle();
  }

  // "/stops" stops its own load and then waits for "/held", which answers only when the stalls are
  // released: until then the page cannot answer anything.
  void serveAStuckPage() {
    devservice::Response held = devservice::Response::text("late", "text/plain");
    held.stall = true;
    server_.respond("GET", "/held", held);
    server_.respond("GET", "/stops",
                    devservice::Response::text("<html><body><p>neterror ERR_NAME_NOT_RESOLVED</p><script>"
                                               "window.stop(); var r = new XMLHttpRequest();"
                                               " r.open('GET', '/held', false); r.send();</script></body></html>",
                                               "text/html"));
    server_.start();
    open(server_.baseUrl() + "/page");
  }
  // Runs a script in the page and waits for its answer.
  void pageAnswers() {
    auto* view = window_->findChild<QWebEngineView*>();
    ASSERT_TRUE(view);
    bool answered = false;
    view->page()->runJavaScript("1", [&](const QVariant&) { answered = true; });
    ASSERT_TRUE(waitForCalls([&] { return answered; }));
  }

  void makeWindow() {
    window_ = std::make_unique<QWidget>();
    window_->resize(400, 300);
    window_->show();
  }
  void create(const std::string& url) {
    CefWindowInfo info;
    info.parent_window = window_.get();
    info.width = 400;
    info.height = 300;
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), url, CefBrowserSettings()));
  }
  void open(const std::string& url) {
    create(url);
    EXPECT_TRUE(waitForCalls([&] { return client_->count("end") == 1; }));
  }
  void close() {
    if (!client_->browser || client_->closed) return;
    client_->browser->GetHost()->CloseBrowser(true);
    EXPECT_TRUE(waitForCalls([&] { return client_->closed; }));
  }

  devservice::Server server_;
  std::unique_ptr<QWidget> window_;
  CefRefPtr<LoadClient> client_ = new LoadClient();
};

const std::vector<std::string> kPageLoad = {"loading", "start", "loaded", "end"};
const std::vector<std::string> kStoppedLoad = {"loading", "start", "loaded", "error -3 ERR_ABORTED"};
const std::vector<std::string> kUnresolvedLoad = {"loading", "start", "loaded", "error -105 ERR_NAME_NOT_RESOLVED"};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The page stops its own load and cannot answer what ended it: the stopped load still ends, once, and its
// late answer changes nothing.
TEST_F(LoadEnds, AStoppedLoadWhosePageCannotAnswerEndsOnceAllTheSame) {
  serveAStuckPage();
  ASSERT_TRUE(client_->browser);
  client_->browser->GetMainFrame()->LoadURL(server_.baseUrl() + "/stops");
  ASSERT_TRUE(waitForCalls([&] { return client_->count("error -3 ERR_ABORTED") == 1; }));
  // The page was still waiting for its answer when its load ended.
  EXPECT_EQ(server_.requests("/held").size(), 1u);
  server_.releaseStalls();
  pageAnswers();  // and the browser's question before, in its turn
  lumtest::settle();
  client_->browser->GetMainFrame()->LoadURL(server_.baseUrl() + "/page");
  ASSERT_TRUE(waitForCalls([&] { return client_->count("end") == 2; }));
  EXPECT_EQ(client_->calls, joined({kPageLoad, kStoppedLoad, kPageLoad}));
}

// A new load before the page could answer: the stopped load's end comes first.
TEST_F(LoadEnds, ALoadAfterAStoppedOneStartsAfterTheStoppedOneEnded) {
  serveAStuckPage();
  ASSERT_TRUE(client_->browser);
  client_->browser->GetMainFrame()->LoadURL(server_.baseUrl() + "/stops");
  ASSERT_TRUE(waitForCalls([&] { return client_->count("loaded") == 2 && !server_.requests("/held").empty(); }));
  client_->browser->GetMainFrame()->LoadURL(server_.baseUrl() + "/page");
  ASSERT_TRUE(waitForCalls([&] { return client_->count("start") == 3; }));
  EXPECT_EQ(client_->calls, joined({kPageLoad, kStoppedLoad, {"loading", "start"}}));
  server_.releaseStalls();
  ASSERT_TRUE(waitForCalls([&] { return client_->count("end") == 2; }));
  pageAnswers();
  lumtest::settle();
  EXPECT_EQ(client_->calls, joined({kPageLoad, kStoppedLoad, kPageLoad}));
}

// A load that ends without a document of its own (an answer without content, or one the host stops while
// its server stays silent) keeps the error page of the failed load before it. That page has told its error
// once: the stop ends as a stopped load, not as the old error again.
TEST_F(LoadEnds, ALoadStoppedOnTheErrorPageOfAnEarlierFailureEndsAsAStoppedLoad) {
  devservice::Response silent = devservice::Response::text("late", "text/html");
  silent.stall = true;
  server_.respond("GET", "/silent", silent);
  server_.respond("GET", "/nocontent", devservice::Response::text("", "text/html", 204));
  server_.start();
  const std::string unresolved = std::string("http://") + framestest::kUnknownHost + "/first";
  struct Case {
    std::string path;
    bool hostStops;
  };
  for (const Case& item : {Case{"/nocontent", false}, Case{"/silent", true}}) {
    SCOPED_TRACE(item.path);
    client_ = new LoadClient();
    create(unresolved);
    ASSERT_TRUE(waitForCalls([&] { return client_->calls.size() == kUnresolvedLoad.size(); }));
    client_->browser->GetMainFrame()->LoadURL(server_.baseUrl() + item.path);
    if (item.hostStops) {
      ASSERT_TRUE(waitForCalls([&] { return server_.requests(item.path).size() == 1; }));
      client_->browser->StopLoad();
    }
    ASSERT_TRUE(waitForCalls([&] { return client_->count("loaded") == 2 && client_->calls.size() == 8; }));
    lumtest::settle();
    EXPECT_EQ(client_->calls, joined({kUnresolvedLoad, kStoppedLoad}));
    close();
  }
}

// A missing file's error, which only the engine's error page names. The host closes the browser as the
// failure ends, or its window goes then, before the page has answered the browser's question: the error is
// told before the close all the same, also when the error page's own report of it has not come by then (on a
// busy machine it comes after the failure; here the page's transport is cut before the load).
TEST_F(LoadEnds, AnErrorOnlyTheErrorPageNamesIsToldBeforeACloseRightAfterTheFailure) {
  server_.start();
  const std::string missing = "file://" + lumtest::tempHome() + "/missing.html";
  struct Case {
    const char* name;
    bool windowGoes;
    bool reportsCut;
  };
  for (const Case& item : {Case{"the host closes", false, false}, Case{"the window goes", true, false},
                           Case{"the host closes, no report", false, true},
                           Case{"the window goes, no report", true, true}}) {
    SCOPED_TRACE(item.name);
    client_ = new LoadClient();
    makeWindow();
    open(server_.baseUrl() + "/page");
    auto* view = window_->findChild<QWebEngineView*>();
    ASSERT_TRUE(view);
    if (item.reportsCut) view->page()->setWebChannel(nullptr, QWebEngineScript::ApplicationWorld);
    // Connected after the browser's own handling of the end, which has asked the page by now.
    const bool windowGoes = item.windowGoes;
    QObject::connect(view->page(), &QWebEnginePage::loadFinished, view, [this, windowGoes](bool ok) {
      if (ok) return;
      if (windowGoes) {
        QTimer::singleShot(0, [this] { window_.reset(); });
      } else {
        client_->browser->GetHost()->CloseBrowser(true);
      }
    });
    client_->browser->GetMainFrame()->LoadURL(missing);
    ASSERT_TRUE(waitForCalls([&] { return client_->closed; }));
    lumtest::settle();
    EXPECT_EQ(client_->calls,
              joined({kPageLoad, {"loading", "start", "loaded", "error -6 ERR_FILE_NOT_FOUND", "close"}}));
  }
}

}  // namespace
