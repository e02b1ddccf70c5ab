#include "eventloopwait.h"
#include "platform/nativemessage.h"
#include "widgetkit/xdialogbases.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using platform::NativeMessage;

void send(std::uint32_t message, std::uintptr_t wParam = 0, const QByteArray& type = platform::nativeMessageEventType()) {
  NativeMessage m;
  m.message = message;
  m.wParam = wParam;
  if (type == platform::nativeMessageEventType()) {
    platform::dispatchNativeMessage(m);
  } else {
    long result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent(type, &m, &result);
  }
}

TEST(ModalShakeDialog, ActivationMessagesReachEveryLiveDialog) {
  XModalShakeDialog first;
  auto second = std::make_unique<XModalShakeDialog>();
  QSignalSpy firstSpy(&first, &XModalShakeDialog::ncActive);
  QSignalSpy secondSpy(second.get(), &XModalShakeDialog::ncActive);

  struct Case {
    std::uintptr_t wParam;
    bool active;
  } cases[] = {{1, true}, {0, false}, {2, true}, {0x10000, true}};
  for (const Case& c : cases) send(platform::WM_NCACTIVATE, c.wParam);
  ASSERT_EQ(firstSpy.count(), 4);
  ASSERT_EQ(secondSpy.count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(firstSpy.at(i).at(0).toBool(), cases[i].active);
    EXPECT_EQ(secondSpy.at(i).at(0).toBool(), cases[i].active);
  }

  // A message of another event type is not read; a destroyed dialog hears nothing more.
  send(platform::WM_NCACTIVATE, 1, "xcb_generic_event_t");
  EXPECT_EQ(firstSpy.count(), 4);
  second.reset();
  send(platform::WM_NCACTIVATE, 1);
  EXPECT_EQ(firstSpy.count(), 5);
}

TEST(ModalShakeDialog, ClicksOutsideWhileAnotherWidgetHasTheFocus) {
  QWidget parent;
  parent.resize(300, 200);
  auto* button = new QPushButton("b", &parent);
  auto* edit = new QLineEdit(&parent);
  parent.show();
  QApplication::setActiveWindow(&parent);

  struct Case {
    const char* name;
    std::uint32_t message;
    QWidget* focus;
    bool visible;
    bool underMouse;
    bool hasParent;
    bool emits;
  } cases[] = {
      {"right release, button focused", platform::WM_RBUTTONUP, button, true, false, true, true},
      {"left release, button focused", platform::WM_LBUTTONUP, button, true, false, true, true},
      {"line edit focused", platform::WM_RBUTTONUP, edit, true, false, true, false},
      {"dialog hidden", platform::WM_LBUTTONUP, button, false, false, true, false},
      {"dialog under the mouse", platform::WM_LBUTTONUP, button, true, true, true, false},
      {"no parent", platform::WM_LBUTTONUP, button, true, false, false, false},
      {"button press", platform::WM_LBUTTONDOWN, button, true, false, true, false},
      {"middle release", platform::WM_MBUTTONUP, button, true, false, true, false},
  };
  for (const Case& c : cases) {
    c.focus->setFocus();
    ASSERT_EQ(parent.focusWidget(), c.focus) << c.name;
    XModalShakeDialog dialog(c.hasParent ? &parent : nullptr);
    dialog.setVisible(c.visible);
    dialog.setAttribute(Qt::WA_UnderMouse, c.underMouse);
    QSignalSpy spy(&dialog, &XModalShakeDialog::otherWidgetClicked);
    send(c.message);
    EXPECT_EQ(spy.count(), c.emits ? 1 : 0) << c.name;
  }
}

// Runs `before` when the first queued call reaches the object, ahead of that call. What waits there (for
// X11's activations, which come a while after they are asked for) runs while the call is held; a wait
// anywhere else would run the call along with everything else that is queued.
class BeforeQueuedCall : public QObject {
 public:
  BeforeQueuedCall(QObject* target, std::function<void()> before) : before_(std::move(before)) {
    target->installEventFilter(this);
  }
  bool ran() const { return !before_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MetaCall && before_) {
      const std::function<void()> before = std::move(before_);
      before_ = nullptr;
      before();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> before_;
};

// The widget's own window has the focus. QTest::qWaitForWindowActive would not tell: a window counts as
// active there while its transient parent has the focus, and under a window manager a dialog's owner has
// it from its own showing, before the dialog is even mapped.
bool waitUntilFocused(QWidget* widget) {
  return lumtest::processEventsUntil(
      [&] { return widget->windowHandle() && QGuiApplication::focusWindow() == widget->windowHandle(); }, 10000);
}

// A dialog opened modally right after it is built takes the activation once the event loop runs, even
// when another window became active in between; a plain dialog stays behind that window.
TEST(ModalShakeDialog, ModalDialogTakesTheActivation) {
  struct Case {
    const char* what;
    std::function<QDialog*(QWidget*)> make;
    bool active;
  } cases[] = {
      {"modal shake dialog", [](QWidget* owner) { return new XModalShakeDialog(owner); }, true},
      {"plain dialog", [](QWidget* owner) { return new QDialog(owner); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget owner;
    owner.show();
    QWidget other;  // not blocked by a dialog modal to its owner window only
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    std::unique_ptr<QDialog> dialog(c.make(&owner));
    // The activation that showing brings, then another window's; on X11 each is asynchronous.
    const auto anotherWindowBecomesActive = [&] {
      ASSERT_TRUE(waitUntilFocused(dialog.get()));
      other.activateWindow();
      ASSERT_TRUE(waitUntilFocused(&other));
    };
    BeforeQueuedCall inBetween(dialog.get(), anotherWindowBecomesActive);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    // What the constructor queued runs (a plain dialog queued nothing), then the activation it may have
    // asked for arrives.
    QCoreApplication::sendPostedEvents();
    if (!inBetween.ran()) anotherWindowBecomesActive();
    ASSERT_FALSE(HasFatalFailure());
    if (c.active) {
      EXPECT_TRUE(waitUntilFocused(dialog.get()));
    } else {
      lumtest::settle();
      EXPECT_FALSE(dialog->isActiveWindow());
      EXPECT_TRUE(other.isActiveWindow());
    }
  }
}

TEST(BaseStyleWidget, MouseInputBecomesSignals) {
  XBaseStyleWidget widget;
  widget.resize(100, 60);
  widget.show();
  QSignalSpy clicks(&widget, &XBaseStyleWidget::mouseClickSignal);
  QSignalSpy doubles(&widget, &XBaseStyleWidget::mouseDoubleClickSignal);

  QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(50, 30));
  EXPECT_EQ(clicks.count(), 1);
  QTest::mouseClick(&widget, Qt::RightButton, {}, QPoint(50, 30));
  EXPECT_EQ(clicks.count(), 1);
  QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(50, 30));
  QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(150, 30));  // released outside
  EXPECT_EQ(clicks.count(), 1);
  QTest::mouseDClick(&widget, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(doubles.count(), 1);

  const int before = clicks.count();
  widget.setEnabled(false);
  QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(50, 30));
  EXPECT_EQ(clicks.count(), before) << "a disabled widget emits no click";
}

TEST(BaseStyleWidget, HoverUserDataAndKeys) {
  QWidget parent;
  auto* widget = new XBaseStyleWidget(&parent);
  EXPECT_FALSE(widget->isWindow()) << "with a parent it is a plain child";
  XBaseStyleWidget top;
  EXPECT_TRUE(top.isWindow());
  EXPECT_TRUE(top.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(top.testAttribute(Qt::WA_TranslucentBackground));

  QSignalSpy enters(&top, &XBaseStyleWidget::enterSignal);
  QSignalSpy leaves(&top, &XBaseStyleWidget::leaveSignal);
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(&top, &enter);
  EXPECT_TRUE(top.isHovering());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&top, &leave);
  EXPECT_FALSE(top.isHovering());
  EXPECT_EQ(enters.count(), 1);
  EXPECT_EQ(leaves.count(), 1);

  EXPECT_FALSE(top.userData().isValid());
  top.setUserData(42);
  EXPECT_EQ(top.userData().toInt(), 42);

  // Escape never closes it; Enter still reaches the dialog's default button.
  auto* ok = new QPushButton("ok", &top);
  ok->setDefault(true);
  top.show();
  QSignalSpy rejected(&top, &QDialog::rejected);
  QSignalSpy pressed(ok, &QPushButton::clicked);
  QTest::keyClick(&top, Qt::Key_Escape);
  EXPECT_EQ(rejected.count(), 0);
  EXPECT_TRUE(top.isVisible());
  QTest::keyClick(&top, Qt::Key_Return);
  EXPECT_EQ(pressed.count(), 1);
}

TEST(BaseStyleWidget, PaintsItsStyleSheetBackground) {
  QWidget window;
  window.resize(60, 60);
  auto* widget = new XBaseStyleWidget(&window);
  widget->setStyleSheet("XBaseStyleWidget { background-color: #2060c0; border-radius: 8px; }");
  widget->setGeometry(0, 0, 60, 60);
  window.show();
  const QImage image = widget->grab().toImage();
  EXPECT_EQ(QColor(image.pixel(30, 30)), QColor("#2060c0"));
  EXPECT_LT(qAlpha(image.pixel(0, 0)), 128) << "rounded corner stays clear";
}

TEST(BaseDlg, CloseTwiceEmitsTwiceButAnimatesOnce) {
  XBaseDlg dialog;
  dialog.setFunctionName("board");
  dialog.resize(120, 80);
  dialog.move(300, 100);
  dialog.show();
  QSignalSpy destroyed(&dialog, &XBaseDlg::dlgDestroy);
  dialog.closeDlg();
  dialog.closeDlg();
  ASSERT_EQ(destroyed.count(), 2);
  EXPECT_EQ(destroyed.at(0).at(0).toString(), "board");
  EXPECT_EQ(dialog.findChildren<QParallelAnimationGroup*>().size(), 1);
  auto* slide = dialog.findChildren<QPropertyAnimation*>().at(1);
  EXPECT_EQ(slide->propertyName(), "pos");
  EXPECT_EQ(slide->endValue().toPoint(), QPoint(180, 100));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000)) << "closes when the slide ends";
}

TEST(BaseDlg, ShowSlidesBesideItsParentBySide) {
  struct Case {
    QString side;
    bool hasEnd;
    QPoint end;
  } cases[] = {{"", true, {50 + 10 + 100, 20 + 5}},
               {"left", true, {50 + 10 + 100, 20 + 5}},
               {"right", true, {50 + 10 - 100, 20 + 5}},
               {"up", false, {}}};
  for (const Case& c : cases) {
    QWidget parent;
    parent.move(50, 20);
    XBaseDlg dialog(&parent);
    dialog.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    dialog.setDlgPos(c.side);
    dialog.resize(100, 40);
    dialog.move(10, 5);
    dialog.animationShow();
    auto animations = dialog.findChildren<QPropertyAnimation*>();
    ASSERT_EQ(animations.size(), 2);
    EXPECT_EQ(animations[0]->propertyName(), "windowOpacity");
    EXPECT_EQ(animations[0]->endValue().toDouble(), 1.0);
    EXPECT_EQ(animations[1]->startValue().toPoint(), QPoint(60, 25)) << c.side.toStdString();
    EXPECT_EQ(animations[1]->endValue().isValid(), c.hasEnd) << c.side.toStdString();
    if (c.hasEnd) {
      EXPECT_EQ(animations[1]->endValue().toPoint(), c.end) << c.side.toStdString();
    }
    dialog.animationShow();  // the same group again
    EXPECT_EQ(dialog.findChildren<QParallelAnimationGroup*>().size(), 1);
  }
}

}  // namespace
