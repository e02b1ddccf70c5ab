// The browser host's calls do what they say: a hidden windowless browser sends no frames until shown,
// the page's cursor reaches the render handler unless cursor changes are off (in a windowed browser too),
// a move of the window closes an open list, and a lost capture lets the held buttons go.
#include "cef/client.h"
#include "devservice/server.h"
#include "eventloopwait.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A pointing area at the top left, a moving block, a list, and a log of the mouse's buttons.
const char kPage[] =
    "<html><body style='margin:0;background:#fff'>"
    "<div id=hand style='position:absolute;left:0;top:0;width:200px;height:100px;cursor:pointer;background:#eee'>"
    "</div>"
    "<div id=mover style='position:absolute;left:300px;top:220px;width:20px;height:20px;background:#00f'></div>"
    "<select id=s style='position:absolute;left:250px;top:120px;width:100px;height:30px'>"
    "<option>one</option><option>two</option><option>three</option></select>"
    "<script>window.log=[];"
    "document.addEventListener('mousedown',function(e){log.push('down'+e.button+':'+e.buttons)});"
    "document.addEventListener('mouseup',function(e){log.push('up'+e.button)});"
    "document.addEventListener('mousemove',function(e){log.push('move'+e.clientX+','+e.clientY)});"
    "var x=300;setInterval(function(){x=x>=380?300:x+4;document.getElementById('mover').style.left=x+'px';},30);"
    "</script></body></html>";

// The view size that GetViewRect reports and the parent window's size; the whole-frame check
// compares the first dirty rectangle after showing against 0, 0, kWidth, kHeight.
constexpr int kWidth = 400;
constexpr int kHeight = 300;

// One OnPaint call as recorded: its dirty rectangles and the buffer size, without the pixels.
struct Paint {
  CefRenderHandler::RectList dirty;
  int width = 0;
  int height = 0;
};

// Records the browser's callbacks into public fields that the tests poll through waitFor.
class HostClient : public CefClient, public CefLifeSpanHandler, public CefLoadHandler, public CefRenderHandler {
 public:
  explicit HostClient(bool windowless) : windowless_(windowless) {}
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  // A windowed browser gets no render handler, so its paints and cursor changes never land in
  // paints or cursors; the windowed test reads the cursor off the engine's widget instead.
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return windowless_ ? this : nullptr; }
  // Stays null when creation never called back; open then returns null and TearDown skips the
  // close.
  void OnAfterCreated(CefRefPtr<CefBrowser> created) override { browser = created; }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed = true; }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { ++loadEnds; }
  bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    rect = CefRect(0, 0, kWidth, kHeight);
    return true;
  }
  // A scale of 1 keeps frame pixels equal to view coordinates, so a whole frame is kWidth by
  // kHeight.
  bool GetScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo& info) override {
    info.device_scale_factor = 1.0f;
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList& dirty, const void*, int width,
               int height) override {
    paints.push_back({dirty, width, height});
  }
  // Kept as the raw number; the tests compare it with Qt::CursorShape values such as
  // Qt::PointingHandCursor.
  void OnCursorChange(CefRefPtr<CefBrowser>, int cursor) override { cursors.push_back(cursor); }

  CefRefPtr<CefBrowser> browser;
  bool closed = false;
  int loadEnds = 0;
  std::vector<Paint> paints;
  std::vector<int> cursors;

 private:
  const bool windowless_;
  IMPLEMENT_REFCOUNTING(HostClient);
};

// Pumps events until the condition holds or 60 seconds pass; false on timeout, which the callers
// assert.
bool waitFor(const std::function<bool()>& condition) { return lumtest::processEventsUntil(condition, 60000); }

// Result and flag live in shared pointers that the callback copies, so an answer arriving after a
// timed-out wait still writes into live memory; on timeout the result is an empty QVariant.
QVariant run(QWebEnginePage* page, const QString& script) {
  auto result = std::make_shared<QVariant>();
  auto done = std::make_shared<bool>(false);
  page->runJavaScript(script, [result, done](const QVariant& value) {
    *result = value;
    *done = true;
  });
  waitFor([&] { return *done; });
  return *result;
}

// A select's open list appears as a visible Qt::Popup widget under the view; popups that remain
// but are hidden are not counted.
std::vector<QWidget*> openLists(QWidget* view) {
  std::vector<QWidget*> lists;
  for (QWidget* child : view->findChildren<QWidget*>()) {
    if (child->windowType() == Qt::Popup && child->isVisible()) lists.push_back(child);
  }
  return lists;
}

CefMouseEvent at(int x, int y, uint32_t flags = 0) {
  CefMouseEvent event;
  event.x = x;
  event.y = y;
  event.modifiers = flags;
  return event;
}

class HostCalls : public testing::Test {
 protected:
  // The server is started before any browser asks for baseUrl, and the parent window is shown
  // first so a windowed browser has a visible parent.
  void SetUp() override {
    server_.respond("GET", "/page", devservice::Response::text(kPage, "text/html"));
    server_.start();
    window_ = std::make_unique<QWidget>();
    window_->resize(kWidth, kHeight);
    window_->show();
  }
  // Closes a browser still open and waits for OnBeforeClose before the parent window goes; settle
  // then drains what the close left queued.
  void TearDown() override {
    if (client_ && client_->browser && !client_->closed) {
      client_->browser->GetHost()->CloseBrowser(true);
      waitFor([&] { return client_->closed; });
    }
    window_.reset();
    lumtest::settle();
  }

  // Each call makes a fresh client; waiting for the first load end means the page's log and moving
  // block exist before a test sends input.
  CefRefPtr<CefBrowserHost> open(bool windowless) {
    client_ = new HostClient(windowless);
    CefWindowInfo info;
    info.parent_window = window_.get();
    info.width = kWidth;
    info.height = kHeight;
    // The same flag picks CEF's windowless mode and whether HostClient hands out its render
    // handler.
    info.windowless_rendering_enabled = windowless ? 1 : 0;
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), server_.baseUrl() + "/page", CefBrowserSettings()));
    EXPECT_TRUE(waitFor([&] { return client_->loadEnds > 0; }));
    if (!client_->browser) return nullptr;
    return client_->browser->GetHost();
  }
  // The engine's view of the browser: the windowless one is a window of its own.
  QWebEngineView* view() const {
    // A windowed browser's view is a child of window_; otherwise it is looked up among the
    // top-level widgets by the exact page URL.
    if (auto* inside = window_->findChild<QWebEngineView*>()) return inside;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* view = qobject_cast<QWebEngineView*>(widget);
      if (view && view->url().toString().toStdString() == server_.baseUrl() + "/page") return view;
    }
    return nullptr;
  }
  std::string log() const { return run(view()->page(), "log.join(' ')").toString().toStdString(); }
  bool logHas(const std::string& entry) const {
    // Padding with spaces makes the match whole-entry: "move50,50" is not found inside
    // "move50,500".
    const std::string text = " " + log() + " ";
    return text.find(" " + entry + " ") != std::string::npos;
  }
  // Moves the mouse there and waits until the page saw it.
  void moveTo(CefRefPtr<CefBrowserHost> host, int x, int y) {
    host->SendMouseMoveEvent(at(x, y), false);
    // Waiting for the exact coordinates proves the page handled this move before the test checks
    // any cursor.
    EXPECT_TRUE(waitFor([&] { return logHas("move" + std::to_string(x) + "," + std::to_string(y)); })) << log();
  }

  devservice::Server server_;
  std::unique_ptr<QWidget> window_;
  CefRefPtr<HostClient> client_;
};

TEST_F(HostCalls, AHiddenWindowlessBrowserSendsNoFramesUntilShownAndThenAWholeOne) {
  CefRefPtr<CefBrowserHost> host = open(true);
  ASSERT_TRUE(host);
  // The block repaints every 30 ms, so three frames show that painting runs before the browser is
  // hidden.
  ASSERT_TRUE(waitFor([&] { return client_->paints.size() >= 3; }));
  host->WasHidden(true);
  // The count at the hide; the moving block would keep producing frames if hiding did not stop
  // them.
  const size_t hidden = client_->paints.size();
  for (int i = 0; i < 3; ++i) lumtest::settle();  // the block moves all along
  EXPECT_EQ(client_->paints.size(), hidden);

  host->WasHidden(false);
  ASSERT_TRUE(waitFor([&] { return client_->paints.size() > hidden; }));
  // The first frame after showing must be one dirty rectangle over the whole 400 by 300 view, not
  // just the block's area.
  const Paint& first = client_->paints[hidden];
  ASSERT_EQ(first.dirty.size(), 1u);
  EXPECT_EQ(first.dirty[0].x, 0);
  EXPECT_EQ(first.dirty[0].y, 0);
  EXPECT_EQ(first.dirty[0].width, kWidth);
  EXPECT_EQ(first.dirty[0].height, kHeight);
  ASSERT_TRUE(waitFor([&] { return client_->paints.size() > hidden + 2; }));
}

TEST_F(HostCalls, ThePagesCursorReachesTheRenderHandlerUnlessCursorChangesAreOff) {
  CefRefPtr<CefBrowserHost> host = open(true);
  ASSERT_TRUE(host);
  host->SendFocusEvent(true);
  moveTo(host, 50, 50);
  // 50,50 lies in #hand (0 to 200 by 0 to 100), whose cursor is pointer.
  ASSERT_TRUE(waitFor([&] { return !client_->cursors.empty() && client_->cursors.back() == Qt::PointingHandCursor; }));
  // 50,250 lies below #hand on the plain body, which gives the arrow; cursors is non-empty by now,
  // so back() is valid.
  moveTo(host, 50, 250);
  ASSERT_TRUE(waitFor([&] { return client_->cursors.back() == Qt::ArrowCursor; }));

  host->SetMouseCursorChangeDisabled(true);
  EXPECT_TRUE(host->IsMouseCursorChangeDisabled());
  // From here every move crosses between #hand and the body and the page sees each one, yet no
  // cursor may reach the handler.
  const size_t before = client_->cursors.size();
  moveTo(host, 60, 50);
  moveTo(host, 60, 250);
  moveTo(host, 70, 50);
  lumtest::settle();
  EXPECT_EQ(client_->cursors.size(), before);
}

TEST_F(HostCalls, AWindowedPageKeepsTheWindowsCursorWhileCursorChangesAreOff) {
  CefRefPtr<CefBrowserHost> host = open(false);
  ASSERT_TRUE(host);
  // The engine's widget that takes Qt mouse events and carries the cursor for a windowed view.
  QWidget* engine = view()->focusProxy();
  ASSERT_NE(engine, nullptr);
  auto moveOver = [&](int x, int y) {
    const QPoint point(x, y);
    QMouseEvent move(QEvent::MouseMove, point, engine->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(engine, &move);
    EXPECT_TRUE(waitFor([&] { return logHas("move" + std::to_string(x) + "," + std::to_string(y)); })) << log();
  };
  moveOver(50, 50);
  ASSERT_TRUE(waitFor([&] { return engine->cursor().shape() == Qt::PointingHandCursor; }));
  moveOver(50, 250);
  ASSERT_TRUE(waitFor([&] { return engine->cursor().shape() == Qt::ArrowCursor; }));

  host->SetMouseCursorChangeDisabled(true);
  moveOver(60, 50);
  lumtest::settle();
  // Moving onto #hand must leave the arrow; WA_SetCursor false means the widget holds no cursor of
  // its own.
  EXPECT_EQ(engine->cursor().shape(), Qt::ArrowCursor);
  EXPECT_FALSE(engine->testAttribute(Qt::WA_SetCursor));
}

TEST_F(HostCalls, AMoveOfTheWindowClosesAnOpenList) {
  CefRefPtr<CefBrowserHost> host = open(true);
  ASSERT_TRUE(host);
  host->SendFocusEvent(true);
  // 300,135 lies inside the select (250 to 350 by 120 to 150); a press and its release open the
  // list.
  host->SendMouseClickEvent(at(300, 135), MBT_LEFT, false, 1);
  host->SendMouseClickEvent(at(300, 135), MBT_LEFT, true, 1);
  ASSERT_TRUE(waitFor([&] { return openLists(view()).size() == 1; }));
  // The host reports a window move; the open list must close without any further input.
  host->NotifyMoveOrResizeStarted();
  ASSERT_TRUE(waitFor([&] { return openLists(view()).empty(); }));
}

TEST_F(HostCalls, ALostCaptureLetsTheHeldButtonsGo) {
  CefRefPtr<CefBrowserHost> host = open(true);
  ASSERT_TRUE(host);
  host->SendFocusEvent(true);
  // 50,200 is on the body, outside #hand.
  moveTo(host, 50, 200);
  host->SendMouseClickEvent(at(50, 200), MBT_LEFT, false, 1);
  // "down0:1" is button 0, the left, with only bit 1 set in buttons.
  ASSERT_TRUE(waitFor([&] { return logHas("down0:1"); })) << log();
  host->SendCaptureLostEvent();
  // With capture lost the page must see the left button released although no release was sent.
  ASSERT_TRUE(waitFor([&] { return logHas("up0"); })) << log();
  // A press after it is a press of its own button alone.
  host->SendMouseClickEvent(at(50, 200), MBT_MIDDLE, false, 1);
  // The middle button is 1 and its bit is 4; 5 would be 4 plus the left's 1, still held. Waiting
  // for either lets the check below fail with the log instead of timing out.
  ASSERT_TRUE(waitFor([&] { return logHas("down1:4") || logHas("down1:5"); })) << log();
  EXPECT_TRUE(logHas("down1:4")) << log();
  host->SendMouseClickEvent(at(50, 200), MBT_MIDDLE, true, 1);
  ASSERT_TRUE(waitFor([&] { return logHas("up1"); })) << log();
}

}  // namespace
