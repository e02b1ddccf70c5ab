// Frames as the pages report them through the transport: their documents become script contexts with
// stable frame identifiers, calls arrive with the frame that made them, messages reach one frame's
// document, and a frame cannot speak as another. Pages from the local service, with iframes of the same
// origin (127.0.0.1) and of another (localhost).
#include "cef/client.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "framestest.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>

namespace framestest {

namespace {

class SayHandler : public CefV8Handler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    Seen record;
    record.what = "call";
    record.context = context_;
    record.browser = context_->GetBrowser() ? context_->GetBrowser()->GetIdentifier() : 0;
    record.frame = context_->GetFrame()->GetIdentifier();
    for (const auto& argument : arguments) {
      record.arguments.push_back(argument->IsString() ? argument->GetStringValue().ToString() : "?");
    }
    RenderSide::instance()->seen.push_back(record);
    retval = CefV8Value::CreateBool(true);
    return true;
  }
  explicit SayHandler(CefRefPtr<CefV8Context> context) : context_(context) {}

 private:
  CefRefPtr<CefV8Context> context_;
  IMPLEMENT_REFCOUNTING(SayHandler);
};

}  // namespace

CefRefPtr<RenderSide> RenderSide::instance() {
  static CefRefPtr<RenderSide> side(new RenderSide());
  return side;
}

void RenderSide::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefV8Context> context) {
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject();
  object->SetValue("say", CefV8Value::CreateFunction("say", new SayHandler(context)), V8_PROPERTY_ATTRIBUTE_READONLY);
  context->GetGlobal()->SetValue("lumtest", object, V8_PROPERTY_ATTRIBUTE_READONLY);
  seen.push_back(Seen{"created", browser->GetIdentifier(), frame->GetIdentifier(), frame->GetURL().ToString(), {},
                      context});
}

void RenderSide::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context) {
  seen.push_back(Seen{"released", browser->GetIdentifier(), frame->GetIdentifier(), frame->GetURL().ToString(), {},
                      context});
}

namespace {

// One request as the request layer handed it to the client: its URL and the frame it came with.
struct TaggedRequest {
  std::string url;
  long long frame = 0;
};

class TestClient : public CefClient, public CefLifeSpanHandler, public CefLoadHandler, public CefRequestHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> created) override { browser = created; }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed = true; }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { ++loadEnds; }
  // The IO thread.
  cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                                          CefRefPtr<CefRequestCallback>) override {
    std::lock_guard<std::mutex> lock(requestsMutex_);
    requests_.push_back({request->GetURL().ToString(), frame ? frame->GetIdentifier() : 0});
    return RV_CONTINUE;
  }
  // The frames the request layer gave the requests for the URL so far, in order.
  std::vector<long long> framesOfRequests(const std::string& url) {
    std::lock_guard<std::mutex> lock(requestsMutex_);
    std::vector<long long> frames;
    for (const auto& request : requests_) {
      if (request.url == url) frames.push_back(request.frame);
    }
    return frames;
  }

  CefRefPtr<CefBrowser> browser;
  bool closed = false;
  int loadEnds = 0;

 private:
  std::mutex requestsMutex_;
  std::vector<TaggedRequest> requests_;

 private:
  IMPLEMENT_REFCOUNTING(TestClient);
};

bool waitFor(const std::function<bool()>& condition) { return lumtest::processEventsUntil(condition, 60000); }

void settle() { lumtest::settle(); }

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A frame's page: says "loaded" with its query, and answers the test's messages: "echo" says "echo",
// "spoof" sends a relay message in the name of every other frame number and then says "spoofed",
// "forge" announces a document of its own making and sends reports of frames and documents in its own
// frame's name, then says "forged".
const char kChild[] = R"HTML(<html><body><script>
function say(words) {
  document.dispatchEvent(new CustomEvent('lumcef-out', {cancelable: true, detail: JSON.stringify(
    {k: 'call', o: 'lumtest', m: 'say', a: words.map(function (w) { return {t: 's', v: String(w)}; })})}));
}
var myNumber = -1, myDoc = '';
window.addEventListener('message', function (e) {
  var r = e.data && e.data.lumcefRelay;
  if (r && r.ack) {
    myNumber = r.ack.f;
    myDoc = r.ack.d;
  }
});
document.addEventListener('lumcef-in', function (e) {
  var m = JSON.parse(e.detail);
  if (m.cmd === 'echo') say(['echo', location.search]);
  if (m.cmd === 'spoof') {
    for (var n = 0; n < 8; ++n) {
      if (n === myNumber) continue;
      top.postMessage({lumcefRelay: {f: n, d: 'x', m: {k: 'call', o: 'lumtest', m: 'say', a: [{t: 's', v: 'spoof'}]}}}, '*');
    }
    say(['spoofed', location.search]);
  }
  if (m.cmd === 'forge') {
    top.postMessage({lumcefRelay: {hello: {d: 'forged', n: 'forged', u: 'http://forged.test/'}}}, '*');
    [{k: 'frame', p: 0, n: 'forged', u: 'http://forged.test/'}, {k: 'gone'}, {k: 'removed'}].forEach(function (r) {
      top.postMessage({lumcefRelay: {f: myNumber, d: myDoc, m: r}}, '*');
      top.postMessage({lumcefRelay: {f: myNumber, d: 'forged', m: r}}, '*');
    });
    setTimeout(function () { say(['forged', location.search]); }, 100);
  }
});
say(['loaded', location.search]);
</script></body></html>)HTML";

class Frames : public testing::Test {
 protected:
  void SetUp() override {
    server_.respond("GET", "/child", devservice::Response::text(kChild, "text/html"));
    server_.start();
    const std::string port = std::to_string(server_.port());
    top_ = "http://127.0.0.1:" + port;
    other_ = "http://localhost:" + port;
    std::string top = kChild;
    top.insert(top.rfind("</body>"), "<iframe name='same' src='/child?same'></iframe><iframe name='other' src='" +
                                         other_ + "/child?other'></iframe>");
    server_.respond("GET", "/top", devservice::Response::text(top, "text/html"));
    window_.reset(new QWidget());
    window_->resize(400, 300);
    window_->show();
    RenderSide::instance()->seen.clear();
  }
  void TearDown() override {
    if (client_->browser && !client_->closed) {
      client_->browser->GetHost()->CloseBrowser(true);
      waitFor([&] { return client_->closed; });
    }
    window_.reset();
    settle();
  }

  CefRefPtr<CefBrowser> open(const std::string& url) {
    CefWindowInfo info;
    info.parent_window = window_.get();
    info.width = 400;
    info.height = 300;
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), url, CefBrowserSettings()));
    EXPECT_TRUE(waitFor([&] { return client_->loadEnds > 0; }));
    return client_->browser;
  }

  // The calls seen so far whose first text is that word.
  std::vector<Seen> calls(const std::string& word) const {
    std::vector<Seen> found;
    for (const auto& record : RenderSide::instance()->seen) {
      if (record.what == "call" && !record.arguments.empty() && record.arguments[0] == word) found.push_back(record);
    }
    return found;
  }
  const Seen* callFrom(const std::string& word, const std::string& query) const {
    for (const auto& record : RenderSide::instance()->seen) {
      if (record.what == "call" && record.arguments.size() == 2 && record.arguments[0] == word &&
          record.arguments[1] == query) {
        return &record;
      }
    }
    return nullptr;
  }
  CefRefPtr<CefV8Context> contextOf(long long frame) const {
    CefRefPtr<CefV8Context> last;
    for (const auto& record : RenderSide::instance()->seen) {
      if (record.what == "created" && record.frame == frame) last = record.context;
    }
    return last;
  }
  static bool send(CefRefPtr<CefV8Context> context, const std::string& command) {
    CefRefPtr<CefDictionaryValue> message = CefDictionaryValue::Create();
    message->SetString("cmd", command);
    return context && context->SendToPage(message);
  }

  devservice::Server server_;
  std::string top_;
  std::string other_;
  std::unique_ptr<QWidget> window_;
  CefRefPtr<TestClient> client_ = new TestClient();
};

TEST_F(Frames, EachFrameIsAContextWithItsOwnIdentifierAndCallsComeWithIt) {
  CefRefPtr<CefBrowser> browser = open(top_ + "/top");
  ASSERT_TRUE(browser);
  ASSERT_TRUE(waitFor([&] { return callFrom("loaded", "?same") && callFrom("loaded", "?other") && callFrom("loaded", ""); }));
  const long long main = browser->GetMainFrame()->GetIdentifier();
  const long long same = callFrom("loaded", "?same")->frame;
  const long long other = callFrom("loaded", "?other")->frame;
  EXPECT_EQ(callFrom("loaded", "")->frame, main);
  EXPECT_NE(same, main);
  EXPECT_NE(other, main);
  EXPECT_NE(same, other);

  // The registry of the browser holds the three frames with their names, URLs and parents.
  EXPECT_EQ(browser->GetFrameCount(), 3u);
  CefRefPtr<CefFrame> sameFrame = browser->GetFrame(same);
  CefRefPtr<CefFrame> otherFrame = browser->GetFrame(other);
  ASSERT_TRUE(sameFrame && otherFrame);
  EXPECT_EQ(sameFrame->GetName().ToString(), "same");
  EXPECT_EQ(otherFrame->GetName().ToString(), "other");
  EXPECT_EQ(sameFrame->GetURL().ToString(), top_ + "/child?same");
  EXPECT_EQ(otherFrame->GetURL().ToString(), other_ + "/child?other");
  EXPECT_TRUE(sameFrame->GetParent()->IsMain());
  EXPECT_TRUE(otherFrame->GetParent()->IsMain());
  EXPECT_EQ(browser->GetFrame("other")->GetIdentifier(), other);

  // A message to one frame's document reaches that document only.
  ASSERT_TRUE(send(contextOf(other), "echo"));
  ASSERT_TRUE(waitFor([&] { return callFrom("echo", "?other") != nullptr; }));
  ASSERT_TRUE(send(contextOf(same), "echo"));
  ASSERT_TRUE(waitFor([&] { return callFrom("echo", "?same") != nullptr; }));
  ASSERT_TRUE(send(contextOf(main), "echo"));
  ASSERT_TRUE(waitFor([&] { return callFrom("echo", "") != nullptr; }));
  settle();
  EXPECT_EQ(calls("echo").size(), 3u);
  EXPECT_EQ(callFrom("echo", "?other")->frame, other);
  EXPECT_EQ(callFrom("echo", "?same")->frame, same);
}

TEST_F(Frames, AFrameCannotSpeakAsAnother) {
  CefRefPtr<CefBrowser> browser = open(top_ + "/top");
  ASSERT_TRUE(waitFor([&] { return callFrom("loaded", "?same") && callFrom("loaded", "?other"); }));
  const long long other = callFrom("loaded", "?other")->frame;
  const long long same = callFrom("loaded", "?same")->frame;
  for (long long frame : {other, same}) {
    ASSERT_TRUE(send(contextOf(frame), "spoof"));
  }
  ASSERT_TRUE(waitFor([&] { return callFrom("spoofed", "?other") && callFrom("spoofed", "?same"); }));
  settle();
  EXPECT_TRUE(calls("spoof").empty());
  const std::string log = readFile(logFile());
  EXPECT_NE(log.find("came from frame"), std::string::npos) << log;
  EXPECT_NE(log.find("and was refused"), std::string::npos);
}

// A frame's name and the URL go into the script that navigates it as JSON strings: quotes and
// backslashes in either stay text.
TEST_F(Frames, ASubFrameLoadsAUrlWhateverItsNameAndTheUrlHold) {
  const std::string name = "q\"uo'te\\";
  server_.respond("GET", "/named",
                  devservice::Response::text("<html><body><iframe name='q&quot;uo&#39;te\\' src='/child?named'>"
                                             "</iframe></body></html>", "text/html"));
  CefRefPtr<CefBrowser> browser = open(top_ + "/named");
  ASSERT_TRUE(waitFor([&] { return callFrom("loaded", "?named") != nullptr; }));
  CefRefPtr<CefFrame> frame = browser->GetFrame(name);
  ASSERT_TRUE(frame);
  frame->LoadURL(top_ + "/child?it's\"next\\");
  auto loadedNext = [&] {
    for (const Seen& record : calls("loaded")) {
      if (record.arguments.size() == 2 && record.arguments[1].find("next") != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(waitFor(loadedNext));
}

// A frame's relay carries its document's calls and errors only: reports of frames and documents in its
// own name change nothing.
TEST_F(Frames, AFrameCannotRewriteItsOwnEntry) {
  CefRefPtr<CefBrowser> browser = open(top_ + "/top");
  ASSERT_TRUE(waitFor([&] { return callFrom("loaded", "?same") && callFrom("loaded", "?other"); }));
  for (const char* query : {"?same", "?other"}) {
    SCOPED_TRACE(query);
    const long long frame = callFrom("loaded", query)->frame;
    CefRefPtr<CefV8Context> context = contextOf(frame);
    ASSERT_TRUE(send(context, "forge"));
    ASSERT_TRUE(waitFor([&] { return callFrom("forged", query) != nullptr; }));
    ASSERT_TRUE(send(context, "echo"));
    ASSERT_TRUE(waitFor([&] { return callFrom("echo", query) != nullptr; }));
    EXPECT_TRUE(context->IsValid());
    EXPECT_EQ(contextOf(frame), context);
    ASSERT_TRUE(browser->GetFrame(frame));
    EXPECT_NE(browser->GetFrame(frame)->GetName().ToString(), "forged");
    EXPECT_NE(browser->GetFrame(frame)->GetURL().ToString(), "http://forged.test/");
  }
  EXPECT_EQ(browser->GetFrameCount(), 3u);
}

// A sub-frame's navigation reaches the request hooks with the frame its document becomes, also after a
// reload and for a new iframe in place of a removed one of the same address; frames that went are not
// handed out again.
TEST_F(Frames, ASubFrameNavigationComesWithItsOwnFrame) {
  CefRefPtr<CefBrowser> browser = open(top_ + "/top");
  ASSERT_TRUE(waitFor([&] { return callFrom("loaded", "?same") && callFrom("loaded", "?other"); }));
  const std::string sameUrl = top_ + "/child?same";
  const std::string otherUrl = other_ + "/child?other";
  const long long same = callFrom("loaded", "?same")->frame;
  const long long other = callFrom("loaded", "?other")->frame;
  EXPECT_EQ(client_->framesOfRequests(sameUrl), std::vector<long long>{same});
  EXPECT_EQ(client_->framesOfRequests(otherUrl), std::vector<long long>{other});

  RenderSide::instance()->seen.clear();
  browser->Reload();
  ASSERT_TRUE(waitFor([&] { return callFrom("loaded", "?same") && callFrom("loaded", "?other"); }));
  const long long sameAgain = callFrom("loaded", "?same")->frame;
  EXPECT_NE(sameAgain, same);
  EXPECT_EQ(client_->framesOfRequests(sameUrl), (std::vector<long long>{same, sameAgain}));
  EXPECT_FALSE(browser->GetFrame(same));

  const long long otherAgain = callFrom("loaded", "?other")->frame;
  CefRefPtr<CefV8Context> otherContext = contextOf(otherAgain);
  browser->GetMainFrame()->ExecuteJavaScript("document.getElementsByName('other')[0].remove();", "", 0);
  ASSERT_TRUE(waitFor([&] { return !otherContext->IsValid(); }));
  RenderSide::instance()->seen.clear();
  browser->GetMainFrame()->ExecuteJavaScript(
      "var f = document.createElement('iframe'); f.name = 'third'; f.src = '" + otherUrl +
          "'; document.body.appendChild(f);",
      "", 0);
  ASSERT_TRUE(waitFor([&] { return callFrom("loaded", "?other") != nullptr; }));
  const long long third = callFrom("loaded", "?other")->frame;
  EXPECT_EQ(client_->framesOfRequests(otherUrl), (std::vector<long long>{other, otherAgain, third}));
  EXPECT_EQ(browser->GetFrame(third)->GetName().ToString(), "third");
  EXPECT_TRUE(browser->GetFrame(third)->GetParent()->IsMain());
}

// A script given to a frame runs in that frame's document, in the page's world (the page's own
// functions are there), whatever the frame's origin.
TEST_F(Frames, AScriptRunsInTheFrameItIsGivenTo) {
  CefRefPtr<CefBrowser> browser = open(top_ + "/top");
  ASSERT_TRUE(waitFor([&] { return callFrom("loaded", "?same") && callFrom("loaded", "?other") && callFrom("loaded", ""); }));
  for (const char* query : {"?same", "?other", ""}) {
    SCOPED_TRACE(query);
    const long long frame = callFrom("loaded", query)->frame;
    browser->GetFrame(frame)->ExecuteJavaScript("say(['ran', location.search]);", "", 0);
    ASSERT_TRUE(waitFor([&] { return callFrom("ran", query) != nullptr; }));
    EXPECT_EQ(callFrom("ran", query)->frame, frame);
  }
  settle();
  EXPECT_EQ(calls("ran").size(), 3u);
}

TEST_F(Frames, RemovedAndNavigatedFramesReleaseTheirContexts) {
  CefRefPtr<CefBrowser> browser = open(top_ + "/top");
  ASSERT_TRUE(waitFor([&] { return callFrom("loaded", "?same") && callFrom("loaded", "?other"); }));
  const long long same = callFrom("loaded", "?same")->frame;
  const long long other = callFrom("loaded", "?other")->frame;
  CefRefPtr<CefV8Context> oldSame = contextOf(same);

  // A navigation inside a frame ends the frame's document; the engine shows no link between the frame's
  // windows before and after, so the new document comes as a frame of its own.
  browser->GetMainFrame()->ExecuteJavaScript("document.getElementsByName('same')[0].src = '/child?again';", "", 0);
  ASSERT_TRUE(waitFor([&] { return callFrom("loaded", "?again") != nullptr; }));
  ASSERT_TRUE(waitFor([&] { return !oldSame->IsValid(); }));
  EXPECT_FALSE(send(oldSame, "echo"));
  const long long again = callFrom("loaded", "?again")->frame;
  ASSERT_TRUE(waitFor([&] { return !browser->GetFrame(same); }));
  EXPECT_EQ(browser->GetFrame(again)->GetURL().ToString(), top_ + "/child?again");
  EXPECT_EQ(browser->GetFrame(again)->GetName().ToString(), "same");

  // A removed frame goes from the registry, and its document is released.
  CefRefPtr<CefV8Context> otherContext = contextOf(other);
  browser->GetMainFrame()->ExecuteJavaScript("document.getElementsByName('other')[0].remove();", "", 0);
  ASSERT_TRUE(waitFor([&] { return !otherContext->IsValid(); }));
  EXPECT_FALSE(browser->GetFrame(other));
  EXPECT_EQ(browser->GetFrameCount(), 2u);
  bool releasedSeen = false;
  for (const auto& record : RenderSide::instance()->seen) {
    releasedSeen = releasedSeen || (record.what == "released" && record.frame == other);
  }
  EXPECT_TRUE(releasedSeen);

  // A new top document releases every context of the old one.
  CefRefPtr<CefV8Context> mainContext = contextOf(browser->GetMainFrame()->GetIdentifier());
  browser->GetMainFrame()->LoadURL(top_ + "/child?next");
  ASSERT_TRUE(waitFor([&] { return callFrom("loaded", "?next") != nullptr; }));
  EXPECT_FALSE(mainContext->IsValid());
  EXPECT_FALSE(contextOf(again)->IsValid());
  EXPECT_EQ(browser->GetFrameCount(), 1u);
}

}  // namespace

}  // namespace framestest
