// Off-screen browser views: frames handed to the host window in "Custom" with what changed, drawn into
// the own window in "GDI", the device scale, and nothing after the browser has gone; pages from the local
// service.
#include "osrtesting.h"
#include "viewtesting.h"

#include "browserview.h"
#include "devservice/server.h"
#include "engineviews.h"
#include "platform/inputmessage.h"
#include "xcefevent.h"
#include "xcefsetting.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWebEngineView>
#include <QWheelEvent>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using viewtest::FrameReceiver;
using viewtest::Frame;
using viewtest::Receiver;
using viewtest::covered;
using viewtest::hiddenViewOf;
using viewtest::kAnimatedPage;
using viewtest::sendAsWindowEvents;
using viewtest::sendFocus;
using viewtest::runScript;
using viewtest::settle;
using viewtest::waitFor;

// Each case gets its own local service and message receiver, so request logs and message counts
// start from zero in every test.
class OffscreenView : public testing::Test {
 protected:
  void SetUp() override {
    // Every case can load /animated; cases that need other pages register them on the running
    // server themselves.
    server_.respond("GET", "/animated", devservice::Response::text(kAnimatedPage, "text/html"));
    server_.start();
  }
  // The next case starts once the closed browsers' views have gone.
  void TearDown() override {
    // The scale case sets a device scale of 1.5 through this shared setting, so it is put back to
    // 1 here, or every later case would get scaled frames.
    XCefSetting::IniStance()->AppendSwitch("device-scale-factor", "1");
    // On timeout the count of engine views still alive is printed with the failure.
    EXPECT_TRUE(lumtest::waitForEngineViewsGone(60000)) << lumtest::engineViewCount();
  }
  // The service's base URL plus a path such as "/animated" gives the address the view loads.
  std::string url(const std::string& path) const { return server_.baseUrl() + path; }

  devservice::Server server_;
  // Counts the messages the view posts, such as WM_BROWSER_LOAD_END and WM_BROWSER_BEFORE_CLOSE,
  // which the cases wait on.
  Receiver receiver_;
};

TEST_F(OffscreenView, CustomSendsFramesWithWhatChangedToTheHostWindowAndNothingAfterTheClose) {
  auto host = std::make_unique<FrameReceiver>();
  host->resize(400, 300);
  host->show();
  BrowserView view(host.get(), &receiver_);
  view.AppendSwitch("off-screen-rendering-enabled", "");
  view.AppendSwitch("render-mode", "Custom");
  view.CreateBrowser(url("/animated"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  // Frames from before the load ended are kept; the count taken here only sets how many more are
  // needed.
  const size_t atLoadEnd = host->frames.size();
  // Eight or more frames after the load give the loop below several consecutive pairs to compare.
  ASSERT_TRUE(waitFor([&] { return host->frames.size() >= atLoadEnd + 8; }));
  // The host's window itself is the target: no window of the library's own is made in it.
  for (QWidget* child : host->findChildren<QWidget*>()) EXPECT_FALSE(child->objectName().startsWith("CefOsrWindow"));

  const auto& frames = host->frames;
  // The first frame has no earlier image, so it must report one rectangle covering the whole 400 x
  // 300 window.
  ASSERT_EQ(frames.front().dirtyRects.size(), 1u);
  EXPECT_EQ(frames.front().dirtyRects[0].left, 0);
  EXPECT_EQ(frames.front().dirtyRects[0].right, 400);
  EXPECT_EQ(frames.front().dirtyRects[0].bottom, 300);
  bool partial = false;
  // Every frame must have the window's size at scale 1 and only in-bounds, non-empty dirty
  // rectangles.
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    const Frame& frame = frames[i];
    EXPECT_EQ(frame.width, 400);
    EXPECT_EQ(frame.height, 300);
    EXPECT_EQ(frame.scale, 1.0f);
    EXPECT_EQ(frame.logicalWidth, 400);
    EXPECT_EQ(frame.logicalHeight, 300);
    ASSERT_FALSE(frame.dirtyRects.empty());
    long area = 0;
    for (const auto& rect : frame.dirtyRects) {
      EXPECT_TRUE(rect.left >= 0 && rect.top >= 0 && rect.right <= 400 && rect.bottom <= 300 &&
                  rect.left < rect.right && rect.top < rect.bottom);
      // The rectangle areas are summed, so overlapping rectangles count twice; a frame counts as
      // partial only when the sum stays under 400 * 300 = 120000.
      area += static_cast<long>(rect.right - rect.left) * (rect.bottom - rect.top);
    }
    partial = partial || area < 400 * 300;
    // Frame 0 has no predecessor to compare pixels against.
    if (i == 0) continue;
    // Every pixel that changed lies in a dirty rectangle.
    const QImage& before = frames[i - 1].image;
    int uncovered = 0;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        // A pixel that differs from the previous frame but lies in no dirty rectangle is counted;
        // a rectangle that changed nothing is not.
        if (before.pixel(x, y) != frame.image.pixel(x, y) && !covered(frame.dirtyRects, x, y)) ++uncovered;
      }
    }
    EXPECT_EQ(uncovered, 0);
  }
  EXPECT_TRUE(partial);  // the moving block alone changes most frames
  // The last frame still shows the page's red and white pixels, so the images hold real page
  // content.
  EXPECT_EQ(frames.back().image.pixel(40, 40), qRgb(255, 0, 0));
  EXPECT_EQ(frames.back().image.pixel(150, 250), qRgb(255, 255, 255));

  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
  // Frames received up to the close message are allowed; from here on the count must not grow.
  const size_t atClose = host->frames.size();
  // Five settle rounds give any late paint the chance to arrive.
  for (int i = 0; i < 5; ++i) settle();
  EXPECT_EQ(host->frames.size(), atClose);
  EXPECT_TRUE(host->isVisible());  // the host's window stays the host's
}

// A hidden view sends no frames; shown again it sends them, also when the host's window of "Custom" was
// shown by the host itself before the view was.
TEST_F(OffscreenView, AHiddenViewSendsNoFramesUntilShownAgain) {
  auto host = std::make_unique<FrameReceiver>();
  host->resize(400, 300);
  host->show();
  BrowserView view(host.get(), &receiver_);
  view.AppendSwitch("off-screen-rendering-enabled", "");
  view.AppendSwitch("render-mode", "Custom");
  view.CreateBrowser(url("/animated"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  // Three frames show the animation is running before the view is hidden.
  ASSERT_TRUE(waitFor([&] { return host->frames.size() >= 3; }));
  view.Hide();
  // Hiding the view hides the host's window as well.
  EXPECT_FALSE(host->isVisible());
  // The block keeps moving while hidden, so any new frame here would mean painting went on.
  const size_t hidden = host->frames.size();
  for (int i = 0; i < 3; ++i) settle();  // the block moves all along
  EXPECT_EQ(host->frames.size(), hidden);

  // The host shows its own window first, and only then is the view told to show.
  host->show();
  view.Show();
  ASSERT_TRUE(waitFor([&] { return host->frames.size() > hidden + 2; }));
  // Nothing arrived while hidden, so index hidden is the first frame after showing, and it must
  // repaint the whole 400 x 300 window.
  ASSERT_EQ(host->frames[hidden].dirtyRects.size(), 1u);
  EXPECT_EQ(host->frames[hidden].dirtyRects[0].right, 400);
  EXPECT_EQ(host->frames[hidden].dirtyRects[0].bottom, 300);

  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
}

TEST_F(OffscreenView, TheDeviceScaleSizesTheFramesAsTheRenderModeAsks) {
  // One row per render mode; sent decides whether frames or the library's own window are checked.
  struct Case {
    const char* mode;
    QSize frameSize;    // of the frames the engine paints
    QSize logicalSize;  // of the frames the host receives
    bool sent;          // frames reach the host window
  };
  // A 600 x 300 window at scale 1.5 is a view of 400 x 200. "Custom" frames come unscaled for the host
  // to scale; the library's own window gets device pixels.
  const std::vector<Case> cases = {
      {"Custom", QSize(400, 200), QSize(266, 133), true},
      {"GDI", QSize(600, 300), QSize(0, 0), false},
  };
  // The scale applies to every view made below; TearDown sets it back to 1.
  XCefSetting::IniStance()->AppendSwitch("device-scale-factor", "1.5");
  for (const auto& item : cases) {
    SCOPED_TRACE(item.mode);
    // A fresh receiver per mode keeps the LOAD_END and BEFORE_CLOSE counts at exactly one; the
    // fixture's receiver would already hold 1 from the first mode.
    Receiver receiver;
    // Each mode gets its own 600 x 300 host, so the frames of one mode never mix with the other's.
    auto host = std::make_unique<FrameReceiver>();
    host->resize(600, 300);
    host->show();
    BrowserView view(host.get(), &receiver);
    view.AppendSwitch("off-screen-rendering-enabled", "true");
    view.AppendSwitch("render-mode", item.mode);
    view.CreateBrowser(url("/animated"));
    ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_LOAD_END) == 1; }));
    // Keeps the last child whose name starts with "CefOsrWindow", or null when the library made no
    // window of its own.
    QWidget* own = nullptr;
    for (QWidget* child : host->findChildren<QWidget*>()) {
      if (child->objectName().startsWith("CefOsrWindow")) own = child;
    }
    if (item.sent) {
      ASSERT_TRUE(waitFor([&] { return host->frames.size() >= 3; }));
      const Frame& frame = host->frames.back();
      // In "Custom" the frame has the view's 400 x 200 size; the expected logical 266 x 133 is 400
      // x 200 divided by 1.5 again, with the fractions dropped.
      EXPECT_EQ(QSize(frame.width, frame.height), item.frameSize);
      EXPECT_EQ(frame.scale, 1.5f);
      EXPECT_EQ(QSize(frame.logicalWidth, frame.logicalHeight), item.logicalSize);
      // In the unscaled 400 x 200 frame, (40, 40) lies inside the block at 20..80 x 20..60.
      EXPECT_EQ(frame.image.pixel(40, 40), qRgb(255, 0, 0));
      EXPECT_EQ(own, nullptr);
    } else {
      // "GDI" must create its own window, sized to the host's full 600 x 300 device pixels.
      ASSERT_NE(own, nullptr);
      EXPECT_EQ(own->size(), QSize(600, 300));
      // The page drawn at the scale: the block of 20..80 x 20..60 covers 30..120 x 30..90.
      ASSERT_TRUE(waitFor([&] {
        const QImage shown = own->grab().toImage();
        // (100, 80) is red only if the block was scaled to 30..120 x 30..90, and (25, 25) is white
        // only if it no longer starts at 20, so both together prove the scaling.
        return shown.pixel(100, 80) == qRgb(255, 0, 0) && shown.pixel(25, 25) == qRgb(255, 255, 255);
      }));
      // One settle lets any stray frame reach the host before checking that "GDI" sends none.
      settle();
      EXPECT_TRUE(host->frames.empty());
    }
    view.CloseBrowser();
    ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
  }
}

constexpr char kInputPage[] =
    "<html><body style='margin:0;height:3000px'>"
    "<button id=b style='position:absolute;left:50px;top:40px;width:100px;height:40px'"
    " onclick=\"fetch('/clicked?n='+(++window.clicks))\">b</button>"
    "<input id=t style='position:absolute;left:50px;top:120px;width:200px;height:30px'>"
    "<script>window.clicks=0;window.keys=[];"
    "document.getElementById('t').addEventListener('keydown',function(e){keys.push(e.keyCode+(e.shiftKey?'s':''))});"
    "window.focusLog=[];document.getElementById('t').addEventListener('blur',function(){focusLog.push('out')});"
    "document.getElementById('t').addEventListener('focus',function(){focusLog.push('in')});"
    "</script></body></html>";

TEST_F(OffscreenView, HostInputReachesThePageClicksKeysInputMethodTextWheelAndFocus) {
  server_.respond("GET", "/input", devservice::Response::text(kInputPage, "text/html"));
  server_.respond("GET", "/clicked", devservice::Response::text("ok"));
  auto host = std::make_unique<FrameReceiver>();
  host->resize(400, 300);
  host->show();
  BrowserView view(host.get(), &receiver_);
  view.AppendSwitch("off-screen-rendering-enabled", "");
  view.AppendSwitch("render-mode", "Custom");
  view.CreateBrowser(url("/input"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  ASSERT_TRUE(waitFor([&] { return !host->frames.empty(); }));
  // Scripts run through the engine's own view of the page, found by its URL; without it nothing
  // can be checked.
  QWebEngineView* page = hiddenViewOf(url("/input"));
  ASSERT_NE(page, nullptr);
  // The view is given the focus first, so the keys and the wheel below reach the page.
  sendFocus(view, true);

  // A press with the left button held and a release with no buttons held, converted to native
  // window messages and delivered as the view's mouse events.
  auto click = [&](const QPoint& point) {
    const QPoint global = host->mapToGlobal(point);
    QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    sendAsWindowEvents(view, "MouseEvent", platform::messagesOf(press));
    sendAsWindowEvents(view, "MouseEvent", platform::messagesOf(release));
  };
  // A click on the button: the page tells the service.
  click(QPoint(100, 60));
  ASSERT_TRUE(waitFor([&] { return !server_.requests("/clicked").empty(); }));
  // The onclick raises window.clicks before fetching, so n == "1" shows exactly one click arrived.
  EXPECT_EQ(server_.requests("/clicked")[0].queryValue("n"), "1");

  // Keys into the field: Shift+A as the keyboard gives it, then text an input method commits.
  click(QPoint(150, 135));
  // Keys are sent only after the field is the active element; earlier they would land on the body.
  ASSERT_TRUE(waitFor([&] { return runScript(page->page(), "document.activeElement.id").toString() == "t"; }));
  // Shift down, A down, A up, Shift up, each with the modifier state the keyboard would report.
  const std::vector<QKeyEvent> keys = {
      QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 50, 0, 0),
      QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, 38, 0, 0, "A"),
      QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier, 38, 0, 0, "A"),
      QKeyEvent(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, 50, 0, 0),
  };
  // Only keydown is logged, so the two releases add no entries to keys.
  for (const auto& key : keys) sendAsWindowEvents(view, "KeyEvent", platform::messagesOf(key));
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80"));  // 中文 and a face
  const std::vector<platform::NativeMessage> committed = platform::messagesOf(commit);
  EXPECT_EQ(committed.size(), 4u);  // one WM_CHAR per UTF-16 unit
  sendAsWindowEvents(view, "KeyEvent", committed);
  // The field should hold "A" from the key press followed by the committed input-method text.
  const QString expected = QString::fromUtf8("A\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80");
  ASSERT_TRUE(waitFor([&] { return runScript(page->page(), "document.getElementById('t').value").toString() == expected; }))
      << runScript(page->page(), "document.getElementById('t').value").toString().toStdString();
  // Each keydown logs its keyCode plus "s" when shiftKey is set, so Shift and A both held with
  // Shift give "16s,65s".
  EXPECT_EQ(runScript(page->page(), "keys.join(',')").toString(), "16s,65s");

  // The wheel scrolls the page under the pointer.
  const QPoint inside = host->mapToGlobal(QPoint(200, 200));
  // An angle delta of -120 on the y axis is one notch toward the end of the page, which is 3000 px
  // tall, so scrollY must grow.
  QWheelEvent wheel(QPointF(200, 200), QPointF(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  sendAsWindowEvents(view, "MouseEvent", platform::messagesOf(wheel));
  ASSERT_TRUE(waitFor([&] { return runScript(page->page(), "window.scrollY").toInt() > 0; }));

  // Focus: the field keeps its place through the host's window losing and regaining the focus.
  sendFocus(view, false);
  sendFocus(view, true);
  settle();
  // After a lost and regained focus, the field must still be the active element.
  EXPECT_EQ(runScript(page->page(), "document.activeElement.id").toString(), "t");

  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
}

constexpr char kGesturePage[] =
    "<html><body style='margin:0;width:4000px;height:3000px'>"
    "<div id=pad style='position:absolute;left:20px;top:20px;width:150px;height:80px;background:#ccc'></div>"
    "<input id=t style='position:absolute;left:20px;top:150px;width:200px;height:30px'>"
    "<select id=s style='position:absolute;left:250px;top:150px;width:100px;height:30px'>"
    "<option>one</option><option>two</option><option>three</option></select>"
    "<script>window.log=[];var pad=document.getElementById('pad');"
    "pad.addEventListener('mousedown',function(e){log.push('down'+e.detail)});"
    "pad.addEventListener('dblclick',function(e){log.push('dbl'+e.detail)});"
    "var t=document.getElementById('t');"
    "t.addEventListener('focus',function(){log.push('focus')});"
    "t.addEventListener('blur',function(){log.push('blur')});"
    "</script></body></html>";

TEST_F(OffscreenView, HostInputBlurShiftWheelAndDoubleClicksReachThePage) {
  server_.respond("GET", "/gestures", devservice::Response::text(kGesturePage, "text/html"));
  auto host = std::make_unique<FrameReceiver>();
  host->resize(400, 300);
  host->show();
  BrowserView view(host.get(), &receiver_);
  view.AppendSwitch("off-screen-rendering-enabled", "");
  view.AppendSwitch("render-mode", "Custom");
  view.CreateBrowser(url("/gestures"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  ASSERT_TRUE(waitFor([&] { return !host->frames.empty(); }));
  QWebEngineView* page = hiddenViewOf(url("/gestures"));
  ASSERT_NE(page, nullptr);
  auto log = [&] { return runScript(page->page(), "log.join(',')").toString().toStdString(); };
  // The button is always the left one; only a release reports no buttons held.
  auto press = [&](const QPoint& point, QEvent::Type type) {
    const QPoint global = host->mapToGlobal(point);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, global, Qt::LeftButton, held, Qt::NoModifier);
    sendAsWindowEvents(view, "MouseEvent", platform::messagesOf(event));
  };
  sendFocus(view, true);

  // Two clicks in one place, the second as Qt reports a double click: the page counts 1 and 2 and gets
  // its dblclick.
  press(QPoint(60, 60), QEvent::MouseButtonPress);
  press(QPoint(60, 60), QEvent::MouseButtonRelease);
  // Qt reports the second press as a double-click event, and the page still sees a mousedown for
  // it.
  press(QPoint(61, 60), QEvent::MouseButtonDblClick);
  press(QPoint(61, 60), QEvent::MouseButtonRelease);
  ASSERT_TRUE(waitFor([&] { return log() == "down1,down2,dbl2"; })) << log();

  // Focus on the field, then the host's window loses and regains the focus: the page hears blur and
  // focus, and the field keeps its place as the active element.
  runScript(page->page(), "log=[]");
  // (100, 165) lies inside the field at 20..220 x 150..180.
  press(QPoint(100, 165), QEvent::MouseButtonPress);
  press(QPoint(100, 165), QEvent::MouseButtonRelease);
  ASSERT_TRUE(waitFor([&] { return log() == "focus"; })) << log();
  sendFocus(view, false);
  ASSERT_TRUE(waitFor([&] { return log() == "focus,blur"; })) << log();
  // The page hears blur, yet the field stays the active element, so regaining the focus returns to
  // it.
  EXPECT_EQ(runScript(page->page(), "document.activeElement.id").toString(), "t");
  sendFocus(view, true);
  ASSERT_TRUE(waitFor([&] { return log() == "focus,blur,focus"; })) << log();

  // The wheel with Shift held scrolls sideways; without, down.
  const QPoint inside = host->mapToGlobal(QPoint(200, 250));
  // (200, 250) lies below the field and the list, over the bare 4000 x 3000 body, which can scroll
  // both ways.
  QWheelEvent wheel(QPointF(200, 250), QPointF(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  // The wheel messages carry no modifier; Shift reaches the view only as the key messages sent
  // before them.
  const std::vector<platform::NativeMessage> wheelMessages = platform::messagesOf(wheel);
  QKeyEvent shiftDown(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 50, 0, 0);
  QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, 50, 0, 0);
  sendAsWindowEvents(view, "KeyEvent", platform::messagesOf(shiftDown));
  sendAsWindowEvents(view, "MouseEvent", wheelMessages);
  ASSERT_TRUE(waitFor([&] { return runScript(page->page(), "window.scrollX").toInt() > 0; }));
  // With Shift held only scrollX may move.
  EXPECT_EQ(runScript(page->page(), "window.scrollY").toInt(), 0);
  sendAsWindowEvents(view, "KeyEvent", platform::messagesOf(shiftUp));
  // The same wheel messages after Shift is released must now scroll down.
  sendAsWindowEvents(view, "MouseEvent", wheelMessages);
  ASSERT_TRUE(waitFor([&] { return runScript(page->page(), "window.scrollY").toInt() > 0; }));

  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
}

// The engine's pop-up windows of a view (an open <select> list).
std::vector<QWidget*> popupsOf(QWidget* view) {
  std::vector<QWidget*> popups;
  for (QWidget* child : view->findChildren<QWidget*>()) {
    // Only visible windows of type Qt::Popup count; a closed list that still exists is skipped.
    if (child->windowType() == Qt::Popup && child->isVisible()) popups.push_back(child);
  }
  return popups;
}

TEST_F(OffscreenView, ASelectListIsDrawnIntoTheFramesAndTakesTheClicksOnIt) {
  server_.respond("GET", "/gestures", devservice::Response::text(kGesturePage, "text/html"));
  auto host = std::make_unique<FrameReceiver>();
  host->resize(400, 300);
  host->show();
  BrowserView view(host.get(), &receiver_);
  view.AppendSwitch("off-screen-rendering-enabled", "");
  view.AppendSwitch("render-mode", "Custom");
  view.CreateBrowser(url("/gestures"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  ASSERT_TRUE(waitFor([&] { return !host->frames.empty(); }));
  QWebEngineView* page = hiddenViewOf(url("/gestures"));
  ASSERT_NE(page, nullptr);
  auto click = [&](const QPoint& point) {
    const QPoint global = host->mapToGlobal(point);
    QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    sendAsWindowEvents(view, "MouseEvent", platform::messagesOf(press));
    sendAsWindowEvents(view, "MouseEvent", platform::messagesOf(release));
  };
  auto value = [&] { return runScript(page->page(), "document.getElementById('s').value").toString(); };
  sendFocus(view, true);
  // The image from before any click is the reference for telling whether the list is drawn.
  const QImage closed = host->frames.back().image;

  // The list opens under the field: a window kept off the screen, drawn into the frames where it lies.
  click(QPoint(300, 165));
  ASSERT_TRUE(waitFor([&] { return popupsOf(page).size() == 1; }));
  QWidget* list = popupsOf(page)[0];
  // The list is a window that is never put on the screen; its only trace is in the frames.
  EXPECT_TRUE(list->testAttribute(Qt::WA_DontShowOnScreen));
  // The popup's position minus the page's global origin puts its rectangle in page coordinates,
  // the same as the frames.
  const QRect area(list->pos() - page->mapToGlobal(QPoint(0, 0)), list->size());
  // The list must start near the field's bottom edge at 180 and no further right than 255, just
  // past its left edge at 250.
  EXPECT_GE(area.top(), 175);
  EXPECT_LE(area.left(), 255);
  ASSERT_TRUE(waitFor([&] {
    const QImage& now = host->frames.back().image;
    return now.pixel(area.center()) != closed.pixel(area.center());
  }));
  // When LUM_OSR_SCREENSHOTS names a folder, the frame with the open list is saved there as a PNG.
  if (const char* folder = std::getenv("LUM_OSR_SCREENSHOTS")) host->frames.back().image.save(QString(folder) + "/osr-select-open.png");

  // A click on its last entry picks it and closes the list; the frames show the page without it.
  click(QPoint(area.center().x(), area.bottom() - area.height() / 6));
  ASSERT_TRUE(waitFor([&] { return value() == "three"; })) << value().toStdString();
  ASSERT_TRUE(waitFor([&] { return popupsOf(page).empty(); }));
  ASSERT_TRUE(waitFor([&] {
    const QImage& now = host->frames.back().image;
    // The center pixel equal to the reference again shows the list is gone from the frames.
    return now.pixel(area.center()) == closed.pixel(area.center());
  }));

  // Opened again, a click beside it closes it and picks nothing.
  click(QPoint(300, 165));
  ASSERT_TRUE(waitFor([&] { return popupsOf(page).size() == 1; }));
  // (60, 250) is outside the list and the field, so it only closes the list.
  click(QPoint(60, 250));
  ASSERT_TRUE(waitFor([&] { return popupsOf(page).empty(); }));
  // One settle lets any late change event run before the value is checked.
  settle();
  EXPECT_EQ(value(), "three");

  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
}

TEST_F(OffscreenView, TheHostWindowGoingFirstEndsTheBrowser) {
  auto host = std::make_unique<FrameReceiver>();
  host->resize(200, 100);
  host->show();
  // The view is held by a pointer so the host can be destroyed first and the view afterward.
  auto view = std::make_unique<BrowserView>(host.get(), &receiver_);
  view->AppendSwitch("off-screen-rendering-enabled", "");
  view->AppendSwitch("render-mode", "Custom");
  view->CreateBrowser(url("/animated"));
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_LOAD_END) == 1; }));
  // Destroying the host's window alone must end the browser and produce the close message.
  host.reset();
  ASSERT_TRUE(waitFor([&] { return receiver_.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
  // The view is destroyed only after the close message; the settle that follows lets its pending
  // events run.
  view.reset();
  settle();
}

}  // namespace
