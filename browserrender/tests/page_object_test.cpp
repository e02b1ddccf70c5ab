// The page script object in real pages from the local service: a top page (127.0.0.1) with an iframe of
// the same origin and one of another (localhost). What each call form sends the host (4031, 4032 with
// their texts), the answers and exception texts, events to every frame or one, callback replies, and
// uncaught errors, with the switch and without.
#include "browsermessage.h"
#include "browserview.h"
#include "cef/commandline.h"
#include "cefengine/browserhost.h"
#include "devservice/server.h"
#include "engineviews.h"
#include "eventloopwait.h"
#include "platform/postedmessage.h"
#include "xcefevent.h"

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Drives a real browser view against a local server and checks what reaches the host through
// posted messages. Receiver records each posted browser message with its text. PageObject's SetUp
// loads a top page with two iframes, finds the engine browser inside its window, and pings until
// all three frames answer. Each case runs page script through runScript, or sends events and raw
// process messages through the view or the browser, and then compares the recorded notifications.
// TearDown closes the browser and waits for its engine views to go before the next case begins.
struct Notification {
  unsigned int message = 0;
  std::string text;
};

// The view is given this object in SetUp as the target of its posted messages.
class Receiver : public QObject {
 public:
  bool event(QEvent* event) override {
    // Handles only posted browser messages; every other event goes on to QObject.
    if (event->type() != platform::PostedMessageEvent::eventType()) return QObject::event(event);
    auto* posted = static_cast<platform::PostedMessageEvent*>(event);
    // A posted message without the browser marker is consumed and not recorded.
    if (posted->wParam() != BROWSER_MSG_MAGIC) return true;
    Notification record{posted->message(), std::string()};
    // A nonzero lParam carries a heap string that the receiver takes over and deletes; zero means
    // the message has no text.
    if (posted->lParam() != 0) {
      auto* text = reinterpret_cast<std::string*>(posted->lParam());
      record.text = *text;
      delete text;
    }
    // The answers to the set-up's pings (n 0) may come late: they are not what a case sent.
    static const std::regex setupPong("\\{\"arguments\":\\[\"([^\"]*)\",0\\],\"method\":\"pong\"\\}");
    std::smatch match;
    // Example: {"arguments":["?same",0],"method":"pong"} adds "?same" to pongs and is not
    // recorded, while a pong with n 1 or more is recorded.
    if (std::regex_match(record.text, match, setupPong)) {
      if (pongs) pongs->insert(match[1].str());
      return true;
    }
    received.push_back(record);
    return true;
  }
  // Counts the records of one message type, whatever their text.
  size_t count(unsigned int message) const {
    size_t n = 0;
    for (const auto& record : received) n += record.message == message ? 1 : 0;
    return n;
  }
  // Needs an exact text match within one message type.
  bool has(unsigned int message, const std::string& text) const {
    for (const auto& record : received) {
      if (record.message == message && record.text == text) return true;
    }
    return false;
  }
  // Kept in arrival order; cases clear it between steps so that each check sees only its own
  // messages.
  std::vector<Notification> received;
  // Set in SetUp. While it is null, setup pongs are dropped without note.
  std::set<std::string>* pongs = nullptr;
};

// Every wait in the cases uses this one limit of 60000.
bool waitFor(const std::function<bool()>& condition) { return lumtest::processEventsUntil(condition, 60000); }

// Used after a wait, so that late or unwanted messages have time to arrive before a case checks
// that they are absent.
void settle() { lumtest::settle(600); }

QVariant runScript(QWebEnginePage* page, const QString& script) {
  QVariant result;
  bool done = false;
  // runJavaScript answers asynchronously, so the event loop runs until the result callback fires.
  // If the wait ends first, the default QVariant is returned.
  page->runJavaScript(script, [&](const QVariant& value) {
    result = value;
    done = true;
  });
  waitFor([&] { return done; });
  return result;
}

// Every document answers "ping" events with "pong" (its query and the event's n) and, on "do", calls
// the host with a callback that reports the reply as "replied", or throws an uncaught error.
const char kHarness[] = R"JS(<script>
QCefClient.addEventListener('ping', function (data) { QCefClient.invokeMethod('pong', location.search, data.n); });
QCefClient.addEventListener('do', function (data) {
  if (data.cmd === 'call') {
    QCefClient.callMethod('fromFrame', JSON.stringify({q: location.search}), function (reply) {
      QCefClient.invokeMethod('replied', location.search, reply.v);
    });
  }
  if (data.cmd === 'throw') setTimeout(function () { throw new Error('frame boom'); }, 0);
});
</script>)JS";

// Matches the callback field as the host receives it: 17 digits, four for the number and thirteen
// for milliseconds.
const std::regex kCallbackId("\"callback\":\"([0-9]{17})\"");

std::string callbackOf(const std::string& text) {
  std::smatch match;
  // Gives an empty string when the text has no callback field.
  return std::regex_search(text, match, kCallbackId) ? match[1].str() : std::string();
}

class PageObject : public testing::Test {
 protected:
  void SetUp() override {
    server_.start();
    const std::string port = std::to_string(server_.port());
    top_ = "http://127.0.0.1:" + port;
    other_ = "http://localhost:" + port;
    server_.respond("GET", "/frame",
                    devservice::Response::text(std::string("<html><head>") + kHarness + "</head><body>f</body></html>",
                                               "text/html"));
    // The top page is the harness plus iframes named 'same' and 'other', which load /frame with
    // the queries '?same' and '?other'. The top document's own query is empty.
    server_.respond("GET", "/top",
                    devservice::Response::text(std::string("<html><head>") + kHarness +
                                                   "</head><body><iframe name='same' src='/frame?same'></iframe>"
                                                   "<iframe name='other' src='" + other_ +
                                                   "/frame?other'></iframe></body></html>",
                                               "text/html"));
    server_.respond("GET", "/boom.js", devservice::Response::text("throw new Error('boom');\n", "text/javascript"));
    window_.reset(new QWidget());
    window_->resize(400, 300);
    window_->show();
    // Wired before the view exists, because pongs can arrive while SetUp is still waiting.
    receiver_.pongs = &pongs_;
    view_.reset(new BrowserView(window_.get(), &receiver_));
    view_->CreateBrowser(top_ + "/top");
    ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
    // The engine browser is found by id: the first of ids 1 to 999 whose host window lies inside
    // this case's window.
    for (int id = 1; id < 1000 && !browser_; ++id) {
      CefRefPtr<CefBrowser> browser = cefstandin::FindBrowser(id);
      auto* widget = browser ? static_cast<QWidget*>(browser->GetHost()->GetWindowHandle()) : nullptr;
      if (widget && window_->isAncestorOf(widget)) browser_ = browser;
    }
    ASSERT_TRUE(browser_);
    // Every frame has its page object once the host hears its "pong".
    XCefEvent ping("ping");
    ping.setIntProperty("n", 0);
    // A frame whose page object is not there yet misses the ping: it goes again every tenth of a second.
    ASSERT_TRUE(waitFor([&] {
      // Pings go out only once all three frames exist.
      if (browser_->GetFrameCount() == 3) view_->SendJavaScriptEvent(ping);
      lumtest::settle(100);
      return pongs_.count("?same") && pongs_.count("?other") && pongs_.count("");
    }));
    // The page found under the window runs scripts in the top document.
    page_ = window_->findChild<QWebEngineView*>()->page();
    // Everything SetUp caused is dropped, so each case starts with an empty record.
    receiver_.received.clear();
  }
  void TearDown() override {
    view_->CloseBrowser();
    waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; });
    // The view and window are destroyed only after the before-close message, or after the wait
    // gives up.
    view_.reset();
    window_.reset();
    // The next case starts once the closed browser's view has gone.
    EXPECT_TRUE(lumtest::waitForEngineViewsGone(60000)) << lumtest::engineViewCount();
  }

  // Example: pong("?same", 1) gives {"arguments":["?same",1],"method":"pong"}.
  static std::string pong(const std::string& query, int n) {
    return "{\"arguments\":[\"" + query + "\"," + std::to_string(n) + "],\"method\":\"pong\"}";
  }
  // A message to the render side as the browser side writes it, for one frame (0: every frame).
  bool sendRaw(const std::string& name, long long frame, const std::string& key,
               CefRefPtr<CefDictionaryValue> data) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    // The frame id goes in an int slot, matching the GetInt that the render side reads it with.
    message->GetArgumentList()->SetInt(0, static_cast<int>(frame));
    message->GetArgumentList()->SetString(1, key);
    message->GetArgumentList()->SetDictionary(2, data);
    // Sent straight to the render process without the view, so a case can address one frame by its
    // identifier.
    return browser_->SendProcessMessage(PID_RENDERER, message);
  }
  bool sendDo(long long frame, const std::string& command) {
    CefRefPtr<CefDictionaryValue> data = CefDictionaryValue::Create();
    data->SetString("cmd", command);
    // In the harness, cmd 'call' makes a callMethod with a callback, and cmd 'throw' makes an
    // uncaught error.
    return sendRaw("ToRender#TriggerEventNotify", frame, "do", data);
  }
  std::vector<std::string> texts(unsigned int message) const {
    std::vector<std::string> found;
    for (const auto& record : receiver_.received) {
      if (record.message == message) found.push_back(record.text);
    }
    return found;
  }

  devservice::Server server_;
  std::string top_;
  std::string other_;
  std::unique_ptr<QWidget> window_;
  Receiver receiver_;
  std::unique_ptr<BrowserView> view_;
  std::set<std::string> pongs_;
  CefRefPtr<CefBrowser> browser_;
  QWebEnginePage* page_ = nullptr;
};

TEST_F(PageObject, EachCallFormAnswersAndSendsItsHostMessageOrNone) {
  struct Case {
    std::string call;
    std::string answer;
    std::vector<std::string> sent;  // 4031 or 4032 texts in order; "<id>" stands for a callback id
  };
  const std::string throws = "throw:Invalid parameters; ";
  // Each entry gives the call, its answer as String(result) or 'throw:' plus the message, and what
  // it should send. Example: callMethod('m', 'not json') answers true, yet is expected to arrive
  // with no arguments.
  const std::vector<Case> cases = {
      {"QCefClient.callMethod('m')", "true", {"4031 {\"method\":\"m\"}"}},
      {"QCefClient.callMethod('m', '{\"a\":1}')", "true", {"4031 {\"arguments\":{\"a\":1},\"method\":\"m\"}"}},
      {"QCefClient.callMethod('m', function () {})", "true",
       {"4031 {\"arguments\":{},\"callback\":\"<id>\",\"method\":\"m\"}"}},
      {"QCefClient.callMethod('m', '{\"b\":[2]}', function () {})", "true",
       {"4031 {\"arguments\":{\"b\":[2]},\"callback\":\"<id>\",\"method\":\"m\"}"}},
      {"QCefClient.callMethod('m', 'not json')", "true", {"4031 {\"method\":\"m\"}"}},
      {"QCefClient.callMethod('m', 5)", "false", {}},
      {"QCefClient.callMethod('m', function () {}, function () {})", "false", {}},
      {"QCefClient.callMethod('m', '{}', 3)", "false", {}},
      {"QCefClient.callMethod()", "false", {}},
      {"QCefClient.callMethod(7)", "false", {}},
      {"QCefClient.callMethod(new String('m'))", "false", {}},
      {"QCefClient.callMethod('m', '{}', function () {}, 1)", "false", {}},
      {"QCefClient.invokeMethod('m', 1.5, true, 's', {})", "true",
       {"4032 {\"arguments\":[1.5,true,\"s\",null],\"method\":\"m\"}"}},
      {"QCefClient.invokeMethod('m', 3, -4, 2147483648, null, undefined, function () {}, [1])", "true",
       {"4032 {\"arguments\":[3,-4,2147483648.0,null,null,null,null],\"method\":\"m\"}"}},
      {"QCefClient.invokeMethod('m', '{\"a\":1}', 2)", "true", {"4032 {\"arguments\":{\"a\":1},\"method\":\"m\"}"}},
      {"QCefClient.invokeMethod()", "true", {}},  // no method name: the host drops it
      {"QCefClient.addEventListener('a')", throws + "expecting 2 parameters", {}},
      {"QCefClient.addEventListener(1, function () {})", throws + "parameter 1 is expecting a string", {}},
      {"QCefClient.addEventListener('a', 2)", throws + "parameter 2 is expecting a function", {}},
      {"QCefClient.addEventListener('a', function () {})", "true", {}},
      {"QCefClient.removeEventListener()", throws + "number of invalid parameters", {}},
      {"QCefClient.removeEventListener('a', function () {}, 3)", throws + "number of invalid parameters", {}},
      {"QCefClient.removeEventListener(1)", throws + "parameter 1 is expecting a string", {}},
      {"QCefClient.removeEventListener('a', 2)", throws + "parameter 2 is expecting a function", {}},
      {"QCefClient.removeEventListener('nobody')", "true", {}},
      {"QCefClient.clearEventListener(1)", throws + "number of invalid parameters", {}},
      {"(QCefClient.callMethod = 1, typeof QCefClient.callMethod)", "function", {}},
      {"(window.QCefClient = 1, typeof window.QCefClient)", "object", {}},
      {"Object.keys(QCefClient).join()", "callMethod,invokeMethod,addEventListener,removeEventListener,clearEventListener",
       {}},
  };
  // All cases in one script, each followed by a mark that the host hears after what the case sent.
  QString list = "[";
  // Each case becomes a function in one array literal, so the cases run in order within a single
  // script.
  for (const Case& item : cases) list += QString::fromStdString("function () { return " + item.call + "; },");
  list += "]";
  const QString script = "(function () { var cases = " + list +
                         "; var answers = []; cases.forEach(function (c, i) { var v;"
                         " try { v = String(c()); } catch (e) { v = 'throw:' + e.message; }"
                         " answers.push(v); QCefClient.invokeMethod('mark', i); }); return answers; })()";
  const QStringList answers = runScript(page_, script).toStringList();
  ASSERT_EQ(answers.size(), static_cast<int>(cases.size()));
  const std::string lastMark = "{\"arguments\":[" + std::to_string(cases.size() - 1) + "],\"method\":\"mark\"}";
  // Marks come after each case's messages, so once the last mark is heard every earlier message is
  // present.
  ASSERT_TRUE(waitFor([&] { return receiver_.has(WM_BROWSER_INVOKE_METHOD, lastMark); }));

  std::vector<std::vector<std::string>> sent(cases.size());
  size_t index = 0;
  // Records are split at marks, and everything before mark i belongs to case i. Example: a 4031
  // text between mark 2 and mark 3 goes to case 3.
  for (const auto& record : receiver_.received) {
    if (record.text == "{\"arguments\":[" + std::to_string(index) + "],\"method\":\"mark\"}") {
      ++index;
      continue;
    }
    // A message after the last mark belongs to no case and fails the check.
    ASSERT_LT(index, cases.size());
    std::string text = std::to_string(record.message) + " " + record.text;
    // Ids differ on every run, so each one becomes <id> before the comparison.
    text = std::regex_replace(text, kCallbackId, "\"callback\":\"<id>\"");
    sent[index].push_back(text);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].call);
    EXPECT_EQ(answers[static_cast<int>(i)].toStdString(), cases[i].answer);
    EXPECT_EQ(sent[i], cases[i].sent);
  }
}

TEST_F(PageObject, EventsReachEveryFrameOrOneFrameAndEachListenerOnceWithPlainData) {
  // Frame 0: every frame's listeners; one frame's identifier: that frame's only.
  XCefEvent ping("ping");
  ping.setIntProperty("n", 1);
  ASSERT_TRUE(view_->SendJavaScriptEvent(ping));
  // Frame 0 reaches all three documents, so three pongs come back in any order; hence the
  // comparison as sets.
  ASSERT_TRUE(waitFor([&] { return texts(WM_BROWSER_INVOKE_METHOD).size() == 3; }));
  const std::vector<std::string> pongs = texts(WM_BROWSER_INVOKE_METHOD);
  EXPECT_EQ(std::set<std::string>(pongs.begin(), pongs.end()),
            (std::set<std::string>{pong("", 1), pong("?same", 1), pong("?other", 1)}));
  receiver_.received.clear();
  CefRefPtr<CefDictionaryValue> two = CefDictionaryValue::Create();
  two->SetInt("n", 2);
  // Only the 'other' frame's listener should run.
  ASSERT_TRUE(sendRaw("ToRender#TriggerEventNotify", browser_->GetFrame("other")->GetIdentifier(), "ping", two));
  ASSERT_TRUE(waitFor([&] { return !receiver_.received.empty(); }));
  // The pause lets a pong from any wrongly addressed frame arrive before the check.
  settle();
  EXPECT_EQ(texts(WM_BROWSER_INVOKE_METHOD), std::vector<std::string>{pong("?other", 2)});

  // In the top page: a function added twice is called once, with the object as this and the data's
  // plain values only, read-only; a listener that changes the listeners during a dispatch changes the
  // next dispatch, not this one.
  runScript(page_, R"JS(
    window.log = [];
    var once = function (data) {
      data.i = 99;
      log.push(['once', this === QCefClient, Object.keys(data).sort().join(), data.i, data.d, data.s, data.b, data.name].join('|'));
    };
    QCefClient.addEventListener('shape', once);
    QCefClient.addEventListener('shape', once);
    var b = function () { log.push('b'); };
    var c = function () { log.push('c'); };
    var a = function () { log.push('a'); QCefClient.removeEventListener('mut', b); QCefClient.addEventListener('mut', c); };
    QCefClient.addEventListener('mut', a);
    QCefClient.addEventListener('mut', b);
    true)JS");
  CefRefPtr<CefDictionaryValue> shape = CefDictionaryValue::Create();
  shape->SetString("name", "shape");
  shape->SetInt("i", 1);
  shape->SetDouble("d", 2.5);
  shape->SetString("s", "x");
  shape->SetBool("b", true);
  shape->SetDictionary("nested", CefDictionaryValue::Create());
  shape->SetList("list", CefListValue::Create());
  shape->SetNull("none");
  // The shape event goes to every frame, but only the top page has 'shape' listeners. mut is sent
  // twice to show the listener change taking effect.
  ASSERT_TRUE(sendRaw("ToRender#TriggerEventNotify", 0, "shape", shape));
  XCefEvent mut("mut");
  ASSERT_TRUE(view_->SendJavaScriptEvent(mut));
  ASSERT_TRUE(view_->SendJavaScriptEvent(mut));
  ASSERT_TRUE(waitFor([&] { return runScript(page_, "log.length").toInt() >= 5; }))
      << runScript(page_, "log.join(';')").toString().toStdString();
  // Expected: once logs a single time with this as the object. nested, list and none are missing
  // from the keys, and data.i stays 1 despite the assignment. The first mut runs a then b, and the
  // second runs a then c.
  EXPECT_EQ(runScript(page_, "log.join(';')").toString().toStdString(),
            "once|true|b,d,i,name,s|1|2.5|x|true|shape;a;b;a;c");
}

TEST_F(PageObject, ARepliesReachesItsCallbackOnceInTheFrameThatWaits) {
  // The other origin's frame calls with a callback: its reply reaches it once.
  ASSERT_TRUE(sendDo(browser_->GetFrame("other")->GetIdentifier(), "call"));
  ASSERT_TRUE(waitFor([&] { return texts(WM_BROWSER_CALL_METHOD).size() == 1; }));
  const std::string call = texts(WM_BROWSER_CALL_METHOD)[0];
  const std::string id = callbackOf(call);
  // The arguments hold the caller's own query, showing that the call came from the 'other' frame.
  EXPECT_EQ(call, "{\"arguments\":{\"q\":\"?other\"},\"callback\":\"" + id + "\",\"method\":\"fromFrame\"}");
  XCefEvent reply(id);
  reply.setIntProperty("v", 7);
  // SendCallbackEvent sends the callback id as the reply's key.
  ASSERT_TRUE(view_->SendCallbackEvent(reply));
  const std::string replied = "{\"arguments\":[\"?other\",7],\"method\":\"replied\"}";
  ASSERT_TRUE(waitFor([&] { return receiver_.has(WM_BROWSER_INVOKE_METHOD, replied); }));
  // A second reply with the same id must not call the callback again, so after settling only one
  // 'replied' is expected.
  ASSERT_TRUE(view_->SendCallbackEvent(reply));
  settle();
  EXPECT_EQ(texts(WM_BROWSER_INVOKE_METHOD), std::vector<std::string>{replied});

  // Two calls in one moment wait under two ids, and both replies arrive.
  receiver_.received.clear();
  runScript(page_, "window.got = []; QCefClient.callMethod('a', function (r) { got.push('a' + r.v); });"
                   "QCefClient.callMethod('b', function (r) { got.push('b' + r.v); }); true");
  ASSERT_TRUE(waitFor([&] { return texts(WM_BROWSER_CALL_METHOD).size() == 2; }));
  const std::string first = callbackOf(texts(WM_BROWSER_CALL_METHOD)[0]);
  const std::string second = callbackOf(texts(WM_BROWSER_CALL_METHOD)[1]);
  EXPECT_NE(first, second);
  // The replies go in reverse order of the calls. Each reaches its own callback, so got reads
  // b2,a1.
  for (const std::string& each : {second, first}) {
    XCefEvent answer(each);
    answer.setIntProperty("v", each == first ? 1 : 2);
    ASSERT_TRUE(view_->SendCallbackEvent(answer));
  }
  ASSERT_TRUE(waitFor([&] { return runScript(page_, "got.length").toInt() == 2; }));
  EXPECT_EQ(runScript(page_, "got.join()").toString(), "b2,a1");

  // A reply for a frame that has gone is dropped.
  receiver_.received.clear();
  ASSERT_TRUE(sendDo(browser_->GetFrame("same")->GetIdentifier(), "call"));
  ASSERT_TRUE(waitFor([&] { return texts(WM_BROWSER_CALL_METHOD).size() == 1; }));
  const std::string gone = callbackOf(texts(WM_BROWSER_CALL_METHOD)[0]);
  // Removing the iframe releases its context, which detaches its client together with the callback
  // waiting there.
  runScript(page_, "document.getElementsByName('same')[0].remove(); true");
  ASSERT_TRUE(waitFor([&] { return browser_->GetFrameCount() == 2; }));
  XCefEvent late(gone);
  late.setIntProperty("v", 3);
  // The result is not asserted; what counts is that no 'replied' follows.
  view_->SendCallbackEvent(late);
  settle();
  EXPECT_EQ(texts(WM_BROWSER_INVOKE_METHOD).size(), 0u);
}

// Before the switch is set: the process's command line keeps it once set.
TEST_F(PageObject, UncaughtErrorsAreNotReportedWithoutTheSwitch) {
  runScript(page_, "setTimeout(function () { throw new Error('quiet'); }, 0); true");
  ASSERT_TRUE(sendDo(browser_->GetFrame("other")->GetIdentifier(), "throw"));
  QCoreApplication::processEvents();
  runScript(page_, "QCefClient.invokeMethod('after'); true");
  // The later invokeMethod shows that the page has run past both errors before the count is taken.
  ASSERT_TRUE(waitFor([&] { return !texts(WM_BROWSER_INVOKE_METHOD).empty(); }));
  settle();
  // Counted after settling, so a late report would still be seen.
  EXPECT_EQ(receiver_.count(WM_BROWSER_JS_EXCEPTION), 0u);
}

TEST_F(PageObject, UncaughtErrorsReachTheHostWithTheSwitch) {
  // 10 is above 0, the condition the render delegate's header gives for reporting errors.
  CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue("uncaught-exception-stack-size", "10");
  struct Case {
    std::string action;
    std::string expected;
  };
  const std::string frameUrl = top_ + "/top";
  const std::vector<Case> cases = {
      {"var s = document.createElement('script'); s.src = '/boom.js'; document.body.appendChild(s); true",
       "{\"endColumn\":1,\"endPos\":0,\"errMsg\":\"Uncaught Error: boom\",\"frameUrl\":\"" + frameUrl +
           "\",\"jsLocalPath\":\"\",\"jsUrl\":\"" + top_ + "/boom.js\",\"line\":1,\"startColumn\":0,\"startPos\":0}"},
      // A script of another origin: the engine mutes what the page may see of its error.
      {"var s = document.createElement('script'); s.src = '" + other_ +
           "/boom.js'; document.body.appendChild(s); true",
       "{\"endColumn\":0,\"endPos\":0,\"errMsg\":\"Script error.\",\"frameUrl\":\"" + frameUrl +
           "\",\"jsLocalPath\":\"\",\"jsUrl\":\"\",\"line\":0,\"startColumn\":0,\"startPos\":0}"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.action);
    // Cleared first, so that the previous case's report does not count toward exactly one.
    receiver_.received.clear();
    runScript(page_, QString::fromStdString(item.action));
    ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_JS_EXCEPTION) == 1; }));
    EXPECT_EQ(texts(WM_BROWSER_JS_EXCEPTION)[0], item.expected);
  }
  // An error in the other origin's frame comes with that frame: its URL is the one reported.
  receiver_.received.clear();
  ASSERT_TRUE(sendDo(browser_->GetFrame("other")->GetIdentifier(), "throw"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_JS_EXCEPTION) == 1; }));
  const std::string text = texts(WM_BROWSER_JS_EXCEPTION)[0];
  // Only errMsg and frameUrl are checked, each as a substring of the report.
  EXPECT_NE(text.find("\"errMsg\":\"Uncaught Error: frame boom\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"frameUrl\":\"" + other_ + "/frame?other\""), std::string::npos) << text;
}

}  // namespace
