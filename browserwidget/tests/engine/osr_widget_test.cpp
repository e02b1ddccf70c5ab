// The browser widget off screen: in "Custom" it paints the frames itself (with the top layer over them)
// and hands its keys, mouse and double clicks to the page; in "CustomOpenGL" every frame comes out as a
// picture and nothing is painted or forwarded. Pages from the local service.
#include "browserwidget/browserwidget.h"
#include "devservice/server.h"
#include "eventloopwait.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Waits until the condition holds; the deadline only keeps a broken run from hanging.
bool waitFor(const std::function<bool()>& condition, int ms = 30000) {
  return lumtest::runEventLoopUntil(condition, ms);
}

// The script's value, or an invalid value when the page gave none in time.
QVariant runScript(QWebEnginePage* page, const QString& script) {
  auto result = std::make_shared<QVariant>();
  auto done = std::make_shared<bool>(false);
  page->runJavaScript(script, [result, done](const QVariant& value) {
    *result = value;
    *done = true;
  });
  waitFor([&] { return *done; }, 10000);
  return *result;
}

// Asks the page again until the script gives the expected text; the last answer for the message.
bool waitForScript(QWebEnginePage* page, const QString& script, const QString& expected, QString* last) {
  QDeadlineTimer deadline(lumtest::waitLimit(30000));
  do {
    *last = runScript(page, script).toString();
    if (*last == expected) return true;
    lumtest::sleepInEventLoop();
  } while (!deadline.hasExpired());
  return false;
}

QWebEngineView* hiddenViewOf(const std::string& url) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* view = qobject_cast<QWebEngineView*>(widget);
    if (view && view->url().toString().toStdString() == url) return view;
  }
  return nullptr;
}

// The widget's page: the innermost child that is the browser page (the one the frames are painted on).
QWidget* browserPageOf(BrowserWidget& widget) {
  for (QWidget* child : widget.findChildren<QWidget*>()) {
    if (QString(child->metaObject()->className()) == "XWebWidget") return child;
  }
  return nullptr;
}

constexpr char kPage[] =
    "<html><body style='margin:0;background:#ffffff'>"
    "<div style='position:absolute;left:20px;top:20px;width:60px;height:40px;background:#ff0000'></div>"
    "<input id=t style='position:absolute;left:20px;top:120px;width:200px;height:30px'>"
    "<script>window.log=[];document.addEventListener('mousedown',function(e){log.push('down'+e.button)});"
    "document.getElementById('t').addEventListener('keydown',function(e){log.push('key'+e.keyCode)});"
    "</script></body></html>";

class OffscreenWidget : public testing::Test {
 protected:
  void SetUp() override {
    server_.respond("GET", "/page", devservice::Response::text(kPage, "text/html"));
    server_.start();
  }
  // The widget closes its browser as it goes; the page goes with its view from the event loop.
  void TearDown() override {
    EXPECT_TRUE(waitFor([&] { return hiddenViewOf(url()) == nullptr; })) << "the hidden view outlived its widget";
  }
  std::string url() const { return server_.baseUrl() + "/page"; }
  devservice::Server server_;
};

TEST_F(OffscreenWidget, CustomPaintsTheFramesWithTheTopLayerAndForwardsInput) {
  BrowserWidget widget;
  widget.resize(400, 300);
  widget.setSwitch("render-mode", "Custom");
  // A top layer set before any frame: painted alone.
  QPixmap layer(400, 300);
  layer.fill(Qt::transparent);
  {
    QPainter painter(&layer);
    painter.fillRect(300, 200, 50, 50, QColor(0, 128, 0));
  }
  widget.setTopLayerPixmap(layer);
  widget.show();
  QSignalSpy pictures(&widget, &BrowserWidget::sigPaint);
  widget.load(QString::fromStdString(url()));
  QWidget* page = nullptr;
  ASSERT_TRUE(waitFor([&] { return (page = browserPageOf(widget)) != nullptr; }, 60000));
  // The frames are painted by the widget: the page's red block and the layer's green square over it.
  QImage shown;
  ASSERT_TRUE(waitFor([&] {
    shown = page->grab().toImage();
    return shown.pixel(40, 40) == qRgb(255, 0, 0);
  }, 60000));
  EXPECT_EQ(shown.pixel(320, 220), qRgb(0, 128, 0));
  EXPECT_EQ(shown.pixel(150, 250), qRgb(255, 255, 255));
  EXPECT_EQ(pictures.count(), 0);

  QWebEngineView* engine = hiddenViewOf(url());
  ASSERT_NE(engine, nullptr);
  QString answer;
  // A click on the field and a key: both reach the page; Qt never sees the key.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 135), page->mapToGlobal(QPoint(100, 135)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 135), page->mapToGlobal(QPoint(100, 135)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(page, &press);
  QCoreApplication::sendEvent(page, &release);
  ASSERT_TRUE(waitForScript(engine->page(), "document.activeElement.id", "t", &answer)) << answer.toStdString();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, 56, 0x42, 0, "b");
  QKeyEvent keyUp(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, 56, 0x42, 0, "b");
  EXPECT_TRUE(QCoreApplication::sendEvent(page, &key));
  EXPECT_TRUE(QCoreApplication::sendEvent(page, &keyUp));
  ASSERT_TRUE(waitForScript(engine->page(), "document.getElementById('t').value", "b", &answer)) << answer.toStdString();
  // A right double click reaches the page as one more right press.
  runScript(engine->page(), "log=[]");
  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(100, 50), page->mapToGlobal(QPoint(100, 50)),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(page, &twice);
  ASSERT_TRUE(waitForScript(engine->page(), "log.join(',')", "down2", &answer)) << answer.toStdString();
}

TEST_F(OffscreenWidget, CustomOpenGLHandsEveryFrameOutAsAPictureAndPaintsNothing) {
  BrowserWidget widget;
  widget.resize(400, 300);
  widget.setSwitch("render-mode", "CustomOpenGL");
  widget.show();
  QSignalSpy pictures(&widget, &BrowserWidget::sigPaint);
  widget.load(QString::fromStdString(url()));
  ASSERT_TRUE(waitFor([&] {
    if (pictures.isEmpty()) return false;
    const QImage last = pictures.last().at(0).value<QImage>();
    return last.width() == 400 && last.pixel(40, 40) == qRgb(255, 0, 0);
  }, 60000));
  QWidget* page = browserPageOf(widget);
  ASSERT_NE(page, nullptr);
  EXPECT_NE(page->grab().toImage().pixel(40, 40), qRgb(255, 0, 0));
}

}  // namespace
