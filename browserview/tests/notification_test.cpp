#include "browser/host_notifier.h"
#include "browser/notification_text.h"

#include "cef/json.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace browserview;

namespace {

// name becomes the test's suffix through the naming lambda of the instantiation. text is built
// once, when the values are evaluated.
struct TextCase {
  const char* name;
  std::string text;
  std::string expected;
};

class NotificationTexts : public testing::TestWithParam<TextCase> {};

// The builders have already run during instantiation, so the test body only compares the two
// strings.
TEST_P(NotificationTexts, AreWrittenExactly) { EXPECT_EQ(GetParam().text, GetParam().expected); }

// Used where a builder needs a dictionary of arguments. parsed() keeps any JSON value, arrays
// included, for the invoke builder.
CefRefPtr<CefDictionaryValue> parsedObject(const std::string& json) {
  return CefParseJSON(json, JSON_PARSER_RFC)->GetDictionary();
}

CefRefPtr<CefValue> parsed(const std::string& json) { return CefParseJSON(json, JSON_PARSER_RFC); }

// A fixed script-error report shared by the text case and the delivery test, so that both exercise
// the same fields.
JsExceptionReport scriptError() {
  JsExceptionReport r;
  r.jsLocalPath = "/data/DTClass/courseware/abc/main.js";
  r.jsUrl = "https://cw.example/main.js";
  r.frameUrl = "https://cw.example/index.html";
  r.errMsg = "Uncaught TypeError: x is not a function";
  r.line = 12;
  r.startColumn = 4;
  r.endColumn = 5;
  r.startPos = 300;
  r.endPos = 301;
  return r;
}

// In these expectations a null argument list and a nullopt callback drop their keys, while an
// empty object is kept as {}. The invoke builder writes a null argument list as []. The render and
// plugin texts have no "method" key. In file paths, quotes are escaped but non-ASCII bytes pass
// through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Messages, NotificationTexts,
    testing::Values(
        TextCase{"cookie", CookieNotifyText("lumuss", "a1b2"),
                 R"({"cookieName":"lumuss","cookieValue":"a1b2","method":"cookie"})"},
        TextCase{"loadError", LoadErrorNotifyText(-105, "net::ERR_NAME_NOT_RESOLVED", "http://nowhere.example/"),
                 R"({"errorCode":-105,"errorText":"net::ERR_NAME_NOT_RESOLVED",)"
                 R"("failedUrl":"http://nowhere.example/","method":"LoadError"})"},
        TextCase{"certificateError", LoadErrorNotifyText(-202, "<html><body>bad</body></html>", "https://x.example/"),
                 R"({"errorCode":-202,"errorText":"\u003Chtml>\u003Cbody>bad\u003C/body>\u003C/html>",)"
                 R"("failedUrl":"https://x.example/","method":"LoadError"})"},
        TextCase{"downloadProgress", DownloadProgressNotifyText("https://x.example/a.zip", 512, 2048),
                 R"({"iAllBytes":2048.0,"iReceiveBytes":512.0,"method":"DownloadProgress",)"
                 R"("strUrl":"https://x.example/a.zip"})"},
        TextCase{"callMethodAlone", CallMethodNotifyText("getUserInfo", nullptr, std::nullopt),
                 R"({"method":"getUserInfo"})"},
        TextCase{"callMethodWithArguments", CallMethodNotifyText("save", parsedObject(R"({"page":3})"), std::nullopt),
                 R"({"arguments":{"page":3},"method":"save"})"},
        TextCase{"callMethodWithEmptyArgumentsAndCallback",
                 CallMethodNotifyText("getUserInfo", parsedObject("{}"), std::string("cb_1")),
                 R"({"arguments":{},"callback":"cb_1","method":"getUserInfo"})"},
        TextCase{"invokeMethodObject", InvokeMethodNotifyText("onStartInteration", parsed(R"({"a":1})")),
                 R"({"arguments":{"a":1},"method":"onStartInteration"})"},
        TextCase{"invokeMethodTexts", InvokeMethodNotifyText("m", parsed(R"(["a","b"])")),
                 R"({"arguments":["a","b"],"method":"m"})"},
        TextCase{"invokeMethodTyped", InvokeMethodNotifyText("m", parsed("[5,true]")),
                 R"({"arguments":[5,true],"method":"m"})"},
        TextCase{"invokeMethodNoArguments", InvokeMethodNotifyText("m", nullptr), R"({"arguments":[],"method":"m"})"},
        TextCase{"jsException", JsExceptionNotifyText(scriptError()),
                 R"({"endColumn":5,"endPos":301,"errMsg":"Uncaught TypeError: x is not a function",)"
                 R"("frameUrl":"https://cw.example/index.html","jsLocalPath":"/data/DTClass/courseware/abc/main.js",)"
                 R"("jsUrl":"https://cw.example/main.js","line":12,"startColumn":4,"startPos":300})"},
        TextCase{"renderTerminated", RenderTerminatedNotifyText("https://cw.example/index.html"),
                 R"({"startUrl":"https://cw.example/index.html"})"},
        TextCase{"pluginCrashed", PluginCrashedNotifyText("/usr/lib/plugin.so"),
                 R"({"pluginPath":"/usr/lib/plugin.so"})"},
        TextCase{"fileDialog", FileDialogNotifyText("open", {"/home/u/b.png", "/home/u/a \"q\".png"}),
                 R"({"file_paths":["/home/u/b.png","/home/u/a \"q\".png"],"mode":"open"})"},
        TextCase{"fileDialogSave", FileDialogNotifyText("save", {"/home/u/\xE4\xB8\xAD.txt"}),
                 "{\"file_paths\":[\"/home/u/\xE4\xB8\xAD.txt\"],\"mode\":\"save\"}"}),
    [](const auto& info) { return std::string(info.param.name); });

// hadText tells a null lParam apart from an empty string. thread records the thread on which the
// event was delivered.
struct Received {
  unsigned int message;
  std::uintptr_t wParam;
  bool hadText;
  std::string text;
  QThread* thread;
};

// A host window as the browser widget is one: it takes what it is sent and frees the text it owns.
class Host : public QObject {
 public:
  // Whatever onPaint returns becomes the result of the paint message, which the sender gets back.
  std::vector<Received> received;
  std::function<std::intptr_t(BrowserPaintFrame*)> onPaint;

  // Paint messages carry a frame that the host deletes while leaving its pixels alone. Every other
  // message's lParam is a std::string owned by the receiver or null; the unique_ptr frees it on
  // every return path.
  bool event(QEvent* e) override {
    if (e->type() != platform::PostedMessageEvent::eventType()) return QObject::event(e);
    auto* m = static_cast<platform::PostedMessageEvent*>(e);
    if (m->message() == WM_BROWSER_PAINT) {
      auto* frame = reinterpret_cast<BrowserPaintFrame*>(m->lParam());
      if (onPaint) m->setResult(onPaint(frame));
      delete frame;  // never the pixels, which stay the sender's
      received.push_back({m->message(), m->wParam(), false, std::string(), QThread::currentThread()});
      return true;
    }
    std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(m->lParam()));
    received.push_back({m->message(), m->wParam(), text != nullptr, text ? *text : std::string(),
                        QThread::currentThread()});
    return true;
  }
};

// Posted events are delivered only inside the event loop, so this runs everything queued so far.
void drainEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Nothing arrives until the events are drained, and the three notifications then arrive in the
// order they were posted, each carrying the magic wParam.
TEST(HostNotifications, PostedTextsReachTheHostWhichOwnsThem) {
  Host host;
  platform::MessageWindow window = platform::messageWindowOf(&host);
  EXPECT_TRUE(PostBrowserNotification(window, WM_BROWSER_CREATED));
  EXPECT_TRUE(PostBrowserNotification(window, WM_BROWSER_LOAD_ERROR, LoadErrorNotifyText(-2, "net::ERR_FAILED", "u")));
  EXPECT_TRUE(PostBrowserNotification(window, WM_BROWSER_BEFORE_CLOSE));
  EXPECT_TRUE(host.received.empty());
  drainEvents();
  ASSERT_EQ(host.received.size(), 3u);
  EXPECT_EQ(host.received[0].message, WM_BROWSER_CREATED);
  EXPECT_FALSE(host.received[0].hadText);
  EXPECT_EQ(host.received[1].message, WM_BROWSER_LOAD_ERROR);
  EXPECT_TRUE(host.received[1].hadText);
  EXPECT_EQ(host.received[1].text, R"({"errorCode":-2,"errorText":"net::ERR_FAILED","failedUrl":"u","method":"LoadError"})");
  EXPECT_EQ(host.received[2].message, WM_BROWSER_BEFORE_CLOSE);
  for (const auto& r : host.received) EXPECT_EQ(r.wParam, BROWSER_MSG_MAGIC);
}

// The texts a failed post leaves behind are freed by the sender; under the leak checker a lost text fails
// the program.
TEST(HostNotifications, APostToAHostThatIsGoneFailsAndFreesTheText) {
  // The host dies at the end of the block, so the window refers to an object that no longer
  // exists.
  platform::MessageWindow window = 0;
  {
    Host host;
    window = platform::messageWindowOf(&host);
  }
  EXPECT_FALSE(PostBrowserNotification(window, WM_BROWSER_CALL_METHOD, CallMethodNotifyText("m", nullptr, std::nullopt)));
  EXPECT_FALSE(PostBrowserNotification(window, WM_BROWSER_LOAD_END));
  // A view made without a notify window has none to post to.
  EXPECT_FALSE(PostBrowserNotification(0, WM_BROWSER_COOKIE, CookieNotifyText("a", "b")));
}

// Both posts succeed, then the host is deleted before delivery. Qt drops posted events for a
// deleted receiver, and the test expects their texts not to leak.
TEST(HostNotifications, TextsPostedToAHostDestroyedBeforeDeliveryAreFreed) {
  auto host = std::make_unique<Host>();
  platform::MessageWindow window = platform::messageWindowOf(host.get());
  EXPECT_TRUE(PostBrowserNotification(window, WM_BROWSER_JS_EXCEPTION, JsExceptionNotifyText(scriptError())));
  EXPECT_TRUE(PostBrowserNotification(window, WM_BROWSER_FILE_DIALOG, FileDialogNotifyText("open", {"/a"})));
  host.reset();
  drainEvents();
}

// The engine's thread that paints waits until the host has handled the frame, so the host reads pixels
// that are still there; afterwards the sender may reuse them.
TEST(HostNotifications, PaintIsDeliveredSynchronouslyFromThePaintingThread) {
  // returnedEarly starts true, so the test also fails if onPaint never runs. It becomes false only
  // if the sender had not yet returned when the host read the frame.
  Host host;
  platform::MessageWindow window = platform::messageWindowOf(&host);
  std::atomic<bool> senderReturned{false};
  bool returnedEarly = true;
  std::vector<unsigned char> copied;
  host.onPaint = [&](BrowserPaintFrame* frame) -> std::intptr_t {
    returnedEarly = senderReturned.load();
    // 2 × 2 pixels × 4 bytes = 16 bytes holding 0..15. They are copied before the painter zeroes
    // its buffer, which proves the host read the pixels while they were still there.
    copied.assign(frame->pixels, frame->pixels + frame->width * frame->height * 4);
    // Two dirty rects, so the send's result in this test is 2.
    return static_cast<std::intptr_t>(frame->dirtyRects.size());
  };
  bool sent = false;
  QEventLoop loop;
  // The painter runs on another thread, so the send has to cross to the host's thread. The painter
  // queues quit on the loop once it is done, which ends exec().
  std::thread painter([&] {
    std::vector<unsigned char> pixels(2 * 2 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i);
    auto frame = std::make_unique<BrowserPaintFrame>();
    frame->dirtyRects = {{0, 0, 2, 1}, {0, 1, 1, 2}};
    frame->width = 2;
    frame->height = 2;
    frame->scale = 2.0f;
    frame->pixels = pixels.data();
    frame->logicalWidth = 1;
    frame->logicalHeight = 1;
    sent = SendBrowserPaint(window, std::move(frame));
    senderReturned = true;
    std::fill(pixels.begin(), pixels.end(), 0);  // the engine reuses its buffer once the send returns
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  loop.exec();
  painter.join();
  EXPECT_TRUE(sent);
  EXPECT_FALSE(returnedEarly);
  ASSERT_EQ(copied.size(), 16u);
  for (size_t i = 0; i < copied.size(); ++i) EXPECT_EQ(copied[i], i);
  ASSERT_EQ(host.received.size(), 1u);
  EXPECT_EQ(host.received[0].message, WM_BROWSER_PAINT);
  EXPECT_EQ(host.received[0].wParam, BROWSER_MSG_MAGIC);
  EXPECT_EQ(host.received[0].thread, QThread::currentThread());
}

// On the host's own thread the send is handled at once: the frame is received without draining any
// events.
TEST(HostNotifications, PaintOnTheHostsOwnThreadRunsAtOnce) {
  Host host;
  platform::MessageWindow window = platform::messageWindowOf(&host);
  unsigned char pixels[4] = {1, 2, 3, 4};
  auto frame = std::make_unique<BrowserPaintFrame>();
  frame->width = 1;
  frame->height = 1;
  frame->pixels = pixels;
  EXPECT_TRUE(SendBrowserPaint(window, std::move(frame)));
  EXPECT_EQ(host.received.size(), 1u);
}

// The frame is moved into the call, so when the host is gone SendBrowserPaint itself must free the
// frame and its three rects.
TEST(HostNotifications, AFrameForAHostThatIsGoneIsFreedBySender) {
  platform::MessageWindow window = 0;
  {
    Host host;
    window = platform::messageWindowOf(&host);
  }
  auto frame = std::make_unique<BrowserPaintFrame>();
  frame->dirtyRects.resize(3);
  EXPECT_FALSE(SendBrowserPaint(window, std::move(frame)));
}

}  // namespace
