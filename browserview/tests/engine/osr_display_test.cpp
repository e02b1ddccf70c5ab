// Off-screen browser views on a real display (run under xvfb-run with Mesa): every render mode that draws
// into its own window shows the page there, read back from the X server, also a still page whose frames
// came before the window first showed; the OpenGL modes' surface holds exactly the frame the engine
// painted, also after frames that changed only a part. With LUM_OSR_SCREENSHOTS naming a folder, each
// mode's window is saved there as a PNG.
#include "osrtesting.h"
#include "viewtesting.h"

#include "browser/osr_gl_surface.h"
#include "devservice/server.h"

#include <QDir>
#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QPointer>
#include <QQuickWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace {

using viewtest::FrameReceiver;
using viewtest::hiddenViewOf;
using viewtest::kAnimatedPage;
using viewtest::ownWindowIn;
using viewtest::Receiver;
using viewtest::runScript;
using viewtest::settle;
using viewtest::waitFor;

// What the X server shows of the window.
QImage onScreen(QWidget* window) {
  QCoreApplication::processEvents();
  return QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

void keepScreenshot(const QImage& image, const std::string& name) {
  const char* folder = std::getenv("LUM_OSR_SCREENSHOTS");
  if (!folder || !*folder) return;
  QDir().mkpath(folder);
  image.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
}

// A still page: a red block, a green bar, and a box a script moves when asked.
constexpr char kStillPage[] =
    "<html><body style='margin:0;background:#ffffff'>"
    "<div style='position:absolute;left:20px;top:20px;width:60px;height:40px;background:#ff0000'></div>"
    "<div style='position:absolute;left:0;top:250px;width:400px;height:10px;background:#00c000'></div>"
    "<div id=box style='position:absolute;left:200px;top:100px;width:30px;height:30px;background:#0000ff'></div>"
    "<select id=s style='position:absolute;left:250px;top:180px;width:100px;height:30px'>"
    "<option>one</option><option>two</option><option>three</option></select>"
    "<script>function moveBox(x){document.getElementById('box').style.left=x+'px';}</script></body></html>";

class OffscreenDisplay : public testing::Test {
 protected:
  void SetUp() override {
    server_.respond("GET", "/animated", devservice::Response::text(kAnimatedPage, "text/html"));
    server_.respond("GET", "/still", devservice::Response::text(kStillPage, "text/html"));
    server_.start();
  }
  std::string url(const std::string& path) const { return server_.baseUrl() + path; }

  devservice::Server server_;
};

// A shown host window for a view to draw in, of the size the cases read.
std::unique_ptr<FrameReceiver> shownHost() {
  auto host = std::make_unique<FrameReceiver>();
  host->resize(400, 300);
  host->show();
  return host;
}

// The view draws off screen in one of the drawing modes.
void drawOffScreen(BrowserView& view, const char* mode) {
  view.AppendSwitch("off-screen-rendering-enabled", "");
  view.AppendSwitch("render-mode", mode);
}

TEST_F(OffscreenDisplay, EveryDrawingModeShowsThePageInItsWindow) {
  struct Case {
    const char* mode;
    bool ownWindow;   // the library makes a window of its own
    bool hostFrames;  // the host gets WM_BROWSER_PAINT
  };
  const Case cases[] = {
      {"GDI", true, false},        {"GDI+", true, false},         {"CustomGDI+", true, true},
      {"OpenGL", true, false},     {"CustomOpenGL", true, true},  {"Custom", false, true},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.mode);
    Receiver receiver;
    auto host = shownHost();
    BrowserView view(host.get(), &receiver);
    drawOffScreen(view, item.mode);
    view.CreateBrowser(url("/animated"));
    ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_LOAD_END) == 1; }));
    QWidget* own = ownWindowIn(host.get());
    EXPECT_EQ(own != nullptr, item.ownWindow);
    // The red block shows where the page has it; the white page around it.
    QImage shown;
    ASSERT_TRUE(waitFor([&] {
      shown = onScreen(host.get());
      return shown.pixel(40, 40) == qRgb(255, 0, 0) && shown.pixel(150, 250) == qRgb(255, 255, 255);
    })) << std::hex << shown.pixel(40, 40) << " " << shown.pixel(150, 250);
    keepScreenshot(shown, std::string("osr-") + item.mode);
    settle();
    EXPECT_EQ(!host->frames.empty(), item.hostFrames);
    const bool gl = std::string(item.mode).find("OpenGL") != std::string::npos;
    if (own) {
      EXPECT_EQ(own->findChild<client::OsrGlSurface*>() != nullptr, gl);
    }
    view.CloseBrowser();
    ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
  }
}

TEST_F(OffscreenDisplay, TheOpenGLSurfaceHoldsTheFrameAfterWholeAndPartialUploads) {
  Receiver receiver;
  auto host = shownHost();
  BrowserView view(host.get(), &receiver);
  drawOffScreen(view, "CustomOpenGL");
  view.CreateBrowser(url("/still"));
  ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_LOAD_END) == 1; }));
  QWidget* own = ownWindowIn(host.get());
  ASSERT_NE(own, nullptr);
  auto* surface = own->findChild<client::OsrGlSurface*>();
  ASSERT_NE(surface, nullptr);
  QWebEngineView* page = hiddenViewOf(url("/still"));
  ASSERT_NE(page, nullptr);

  // The surface read back matches the engine's last frame, which the parent received, pixel for pixel.
  auto matchesLastFrame = [&] {
    if (host->frames.empty()) return false;
    const QImage frame = host->frames.back().image.convertToFormat(QImage::Format_RGB32);
    const QImage drawn = surface->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    return drawn.size() == frame.size() && drawn == frame;
  };
  ASSERT_TRUE(waitFor([&] { return !host->frames.empty() && host->frames.back().image.pixel(40, 40) == qRgb(255, 0, 0); }));
  ASSERT_TRUE(waitFor(matchesLastFrame));
  const size_t before = host->frames.size();
  for (int x : {60, 120, 300}) {
    SCOPED_TRACE(x);
    const size_t seen = host->frames.size();
    runScript(page->page(), QString("moveBox(%1)").arg(x));
    ASSERT_TRUE(waitFor([&] { return host->frames.size() > seen && host->frames.back().image.pixel(x + 15, 115) == qRgb(0, 0, 255); }));
    ASSERT_TRUE(waitFor(matchesLastFrame));
    const QImage drawn = surface->grabFramebuffer();
    EXPECT_EQ(drawn.pixel(x + 15, 115), qRgb(0, 0, 255));
    EXPECT_EQ(drawn.pixel(40, 40), qRgb(255, 0, 0));
  }
  // The moves came as frames that changed only a part of the view.
  bool partial = false;
  for (size_t i = before; i < host->frames.size(); ++i) {
    long area = 0;
    for (const auto& rect : host->frames[i].dirtyRects) area += static_cast<long>(rect.right - rect.left) * (rect.bottom - rect.top);
    partial = partial || area < 400 * 300;
  }
  EXPECT_TRUE(partial);
  keepScreenshot(onScreen(host.get()), "osr-OpenGL-moved");

  // A new size: the whole texture again, at the new size.
  host->resize(500, 320);
  view.Resize(500, 320);
  ASSERT_TRUE(waitFor([&] { return !host->frames.empty() && host->frames.back().width == 500 && host->frames.back().height == 320; }));
  ASSERT_TRUE(waitFor(matchesLastFrame));

  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
  settle();
}

// The engine's frame clock: the repeating timer of its hidden view. Each tick takes the view's picture
// and hands it on as a frame before what a test connects to the clock afterwards runs.
QTimer* frameClockOf(QWidget* engineView) {
  for (QTimer* timer : engineView->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (timer->isActive() && !timer->isSingleShot()) return timer;
  }
  return nullptr;
}

TEST_F(OffscreenDisplay, AStillPageShowsWhenItsFramesCameBeforeTheWindowShowed) {
  struct Case {
    const char* mode;
    bool gl;          // drawn on the window's OpenGL surface
    bool hostFrames;  // the host gets WM_BROWSER_PAINT as well
  };
  const Case cases[] = {
      {"GDI", false, false},
      {"CustomGDI+", false, true},
      {"OpenGL", true, false},
      {"CustomOpenGL", true, true},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.mode);
    Receiver receiver;
    auto host = shownHost();
    BrowserView view(host.get(), &receiver);
    drawOffScreen(view, item.mode);
    // Hidden until the host says otherwise: the own window does not show, so an OpenGL surface has no
    // context yet, while the engine paints the page all the same.
    view.Hide();
    view.CreateBrowser(url("/still"));
    ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_LOAD_END) == 1; }));
    QWidget* own = ownWindowIn(host.get());
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->isVisible());
    QWidget* engineView = hiddenViewOf(url("/still"));
    ASSERT_NE(engineView, nullptr);
    QTimer* clock = frameClockOf(engineView);
    ASSERT_NE(clock, nullptr);

    // The engine has the page's picture, and two ticks of its clock later that picture has gone out as
    // a frame: before the window shows. The page never changes after it.
    QQuickWidget* engineSurface = nullptr;
    ASSERT_TRUE(waitFor([&] {
      engineSurface = qobject_cast<QQuickWidget*>(engineView->focusProxy());
      return engineSurface && engineSurface->grabFramebuffer().pixel(40, 40) == qRgb(255, 0, 0);
    }));
    int ticks = 0;
    QMetaObject::Connection counting = QObject::connect(clock, &QTimer::timeout, [&] { ++ticks; });
    ASSERT_TRUE(waitFor([&] { return ticks >= 2; }));
    QObject::disconnect(counting);
    if (item.hostFrames) {
      ASSERT_FALSE(host->frames.empty());
      EXPECT_EQ(host->frames.back().image.pixel(40, 40), qRgb(255, 0, 0));
    }
    auto* surface = own->findChild<client::OsrGlSurface*>();
    EXPECT_EQ(surface != nullptr, item.gl);
    if (surface) {
      EXPECT_EQ(surface->context(), nullptr);
    }

    view.Show();
    // The Custom modes' host paints the frames beneath the window as well, so the screen may show the page
    // before the surface does: the surface is read itself, within the same wait. Its page comes with the
    // whole view the window asks for once its context is made, a while after the window shows.
    const auto showsThePage = [](const QImage& image) {
      return !image.isNull() && image.pixel(40, 40) == qRgb(255, 0, 0) &&
             image.pixel(150, 200) == qRgb(255, 255, 255) && image.pixel(100, 255) == qRgb(0, 192, 0);
    };
    const auto pixels = [](const QImage& image) {
      if (image.isNull()) return std::string("none");
      std::ostringstream text;
      text << std::hex << image.pixel(40, 40) << " " << image.pixel(150, 200) << " " << image.pixel(100, 255);
      return text.str();
    };
    QImage shown;
    QImage drawn;
    ASSERT_TRUE(waitFor([&] {
      shown = onScreen(host.get());
      if (surface) drawn = surface->context() ? surface->grabFramebuffer() : QImage();
      return showsThePage(shown) && (!surface || showsThePage(drawn));
    })) << "screen " << pixels(shown) << (surface ? ", surface " + pixels(drawn) : std::string());
    keepScreenshot(shown, std::string("osr-still-") + item.mode);
    view.CloseBrowser();
    ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
    // The next case finds its own engine view under the same address.
    ASSERT_TRUE(waitFor([&] { return hiddenViewOf(url("/still")) == nullptr; }));
  }
}

TEST_F(OffscreenDisplay, AnOpenSelectListShowsInTheOwnWindowAndNowhereElse) {
  Receiver receiver;
  auto host = shownHost();
  BrowserView view(host.get(), &receiver);
  drawOffScreen(view, "GDI");
  view.CreateBrowser(url("/still"));
  ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_LOAD_END) == 1; }));
  QWidget* own = ownWindowIn(host.get());
  ASSERT_NE(own, nullptr);
  QImage closed;
  ASSERT_TRUE(waitFor([&] {
    closed = onScreen(host.get());
    return closed.pixel(40, 40) == qRgb(255, 0, 0);
  }));
  // The window is the active one, as the window a student clicks in is: the press gives the own window
  // the focus, and the list opening must not take it from the page.
  host->activateWindow();
  ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == host->windowHandle(); }));
  // A click on the field through the own window, as the user gives it.
  const QPoint field(300, 195);
  QMouseEvent press(QEvent::MouseButtonPress, field, own->mapToGlobal(field), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, field, own->mapToGlobal(field), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(own, &press);
  QCoreApplication::sendEvent(own, &release);
  // The list shows below the field inside the own window; no window of its own reaches the screen.
  QImage open;
  ASSERT_TRUE(waitFor([&] {
    open = onScreen(host.get());
    return open.pixel(300, 240) != closed.pixel(300, 240);
  }));
  keepScreenshot(open, "osr-GDI-select-open");
  QPointer<QWidget> list;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->windowType() != Qt::Popup || !widget->isVisible()) continue;
    EXPECT_EQ(list, nullptr);
    list = widget;
    EXPECT_TRUE(!widget->windowHandle() || !widget->windowHandle()->isExposed());
  }
  ASSERT_NE(list, nullptr);
  // Closed with the list open: the page ends the list before it goes itself.
  view.CloseBrowser();
  ASSERT_TRUE(waitFor([&] { return receiver.count(WM_BROWSER_BEFORE_CLOSE) == 1; }));
  ASSERT_TRUE(waitFor([&] { return list.isNull(); }));
  const std::string shown = url("/still");
  ASSERT_TRUE(waitFor([&] { return hiddenViewOf(shown) == nullptr; }));
}

}  // namespace
