#include "platform/nativemessage.h"
#include "widgetkit/lummodaldlg.h"

#include <QApplication>
#include <QCursor>
#include <QPropertyAnimation>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <array>
#include <cstddef>
#include <cstring>

namespace {

const QDateTime kShown(QDate(2025, 3, 1), QTime(9, 0));

// A pulsing dialog whose clock the test sets: it reads kShown until the test starts its clock, a second
// later, and then the milliseconds the test advances it to.
class ClockedDialog : public LumModalDlg {
 public:
  void startClock() {
    start_ = kShown.addSecs(1);
    now_ = start_;
  }
  void advanceTo(int ms) { now_ = start_.addMSecs(ms); }

 protected:
  QDateTime activationTime() const override { return now_; }

 private:
  QDateTime start_ = kShown;
  QDateTime now_ = kShown;
};

const QRect kGeometry(200, 150, 300, 200);
const QPoint kOutside(20, 20);
const QPoint kInside = kGeometry.center();

// A message delivered as the translator delivers one: through the application's filters to the window.
void send(QWidget* dialog, std::uint32_t number, std::uintptr_t wParam = 1) {
  platform::NativeMessage message;
  message.message = number;
  message.wParam = wParam;
  platform::dispatchNativeMessage(message, dialog->windowHandle());
}

QPropertyAnimation* pulseOf(QWidget* dialog) {
  return dialog->findChild<QPropertyAnimation*>("pulseAnimation");
}

// Runs the pulse to its end; the lock is free again once the animation is gone.
void finish(QWidget* dialog) {
  if (QPropertyAnimation* pulse = pulseOf(dialog)) pulse->setCurrentTime(pulse->duration());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(pulseOf(dialog), nullptr);
}

// Shows the dialog, active, and starts its clock. On X11 the activation comes a moment later, as the
// window's focus, which reaches the dialog as an activation of its own: with the pointer away from it a
// modal dialog starts a pulse, and that activation's time is the last one's, within 180 ms of the test's
// first message at the same clock. So the test waits for the activation, ends its pulse and starts the
// clock after it. (Qt asks X for the focus of a shown modal window; the others are given it here, as a
// window manager would.)
void show(ClockedDialog& dialog, bool modal = true) {
  dialog.setModal(modal);
  dialog.setGeometry(kGeometry);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  ASSERT_NE(dialog.windowHandle(), nullptr);
  finish(&dialog);
  dialog.startClock();
}

// A pulse started by the last message: each pulse sets the maximum size, which the test clears before.
bool pulsed(QWidget* dialog) {
  const bool grown = dialog->maximumSize() == dialog->size() + QSize(14, 14);
  dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  return grown;
}

TEST(ModalDialog, PulsesItsFrameOutwardAndBack) {
  ClockedDialog dialog;
  show(dialog);
  QCursor::setPos(kOutside);
  send(&dialog, platform::WM_NCACTIVATE);
  QPropertyAnimation* pulse = pulseOf(&dialog);
  ASSERT_NE(pulse, nullptr);
  EXPECT_EQ(pulse->state(), QAbstractAnimation::Running);
  EXPECT_EQ(pulse->targetObject(), &dialog);
  EXPECT_EQ(pulse->propertyName(), "geometry");
  EXPECT_EQ(pulse->duration(), 1000);
  const QRect grown = kGeometry.adjusted(-7, -7, 7, 7);
  EXPECT_EQ(dialog.maximumSize(), grown.size()) << "and never set back";

  // Out by 7 pixels on every side over the first 80 ms, held for 10, back in the next 10, then resting.
  struct Moment {
    int ms;
    QRect geometry;  // null: on the way between the two
  } moments[] = {{0, kGeometry}, {40, QRect()}, {80, grown}, {90, grown}, {95, QRect()}, {100, kGeometry},
                 {600, kGeometry}, {999, kGeometry}};
  for (const Moment& m : moments) {
    pulse->setCurrentTime(m.ms);
    const QRect g = dialog.geometry();
    if (m.geometry.isNull()) {
      EXPECT_TRUE(grown.contains(g) && g.contains(kGeometry) && g != grown && g != kGeometry) << m.ms << " ms";
    } else {
      EXPECT_EQ(g, m.geometry) << m.ms << " ms";
    }
  }
  finish(&dialog);
  EXPECT_EQ(dialog.geometry(), kGeometry);
  EXPECT_EQ(dialog.maximumSize(), grown.size());
}

TEST(ModalDialog, ActivationsWithinOneHundredEightyMillisecondsAreDropped) {
  ClockedDialog dialog;
  show(dialog);
  struct Step {
    const char* what;
    int ms;
    QPoint cursor;
    std::uint32_t message;
    bool pulses;
    bool finishAfter;
  } steps[] = {
      {"first activation", 0, kOutside, platform::WM_NCACTIVATE, true, true},
      {"100 ms later, the pulse over", 100, kOutside, platform::WM_NCACTIVATE, false, false},
      {"150 ms after the dropped one, which counts", 250, kOutside, platform::WM_NCACTIVATE, false, false},
      {"180 ms after that", 430, kOutside, platform::WM_NCACTIVATE, true, false},
      {"200 ms later, the pulse still running", 630, kOutside, platform::WM_NCACTIVATE, false, true},
      {"pointer over the dialog", 700, kInside, platform::WM_NCACTIVATE, false, false},
      {"180 ms after the last one that counted", 810, kOutside, platform::WM_NCACTIVATE, true, true},
      {"a button release", 1200, kOutside, platform::WM_LBUTTONUP, false, false},
      {"a deactivation, 440 ms after the last", 1250, kOutside, platform::WM_NCACTIVATE, true, true},
  };
  pulsed(&dialog);
  for (const Step& s : steps) {
    dialog.advanceTo(s.ms);
    QCursor::setPos(s.cursor);
    ASSERT_EQ(QCursor::pos(), s.cursor);
    send(&dialog, s.message, s.message == platform::WM_NCACTIVATE && s.ms == 1250 ? 0 : 1);
    EXPECT_EQ(pulsed(&dialog), s.pulses) << s.what;
    if (s.finishAfter) finish(&dialog);
  }
}

TEST(ModalDialog, OnlyAModalDialogReadsOnlyWindowMessages) {
  // What an X11 event looks like when read as a window message: its bytes where the message number is.
  alignas(8) std::array<unsigned char, 32> xcbEvent{};
  const std::uint32_t ncActivate = platform::WM_NCACTIVATE;
  static_assert(offsetof(platform::NativeMessage, message) + sizeof ncActivate <= 32, "inside the event");
  std::memcpy(xcbEvent.data() + offsetof(platform::NativeMessage, message), &ncActivate, sizeof ncActivate);

  struct Case {
    const char* what;
    bool modal;
    bool windowMessage;
    bool pulses;
  } cases[] = {
      {"modal, window message", true, true, true},
      {"not modal", false, true, false},
      {"modal, an X11 event", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClockedDialog dialog;
    show(dialog, c.modal);
    QCursor::setPos(kOutside);
    pulsed(&dialog);
    if (c.windowMessage) {
      send(&dialog, platform::WM_NCACTIVATE);
    } else {
      long result = 0;
      QWindowSystemInterface::handleNativeEvent(dialog.windowHandle(), "xcb_generic_event_t", xcbEvent.data(), &result);
    }
    EXPECT_EQ(pulsed(&dialog), c.pulses) << c.what;
    EXPECT_EQ(pulseOf(&dialog) != nullptr, c.pulses) << c.what;
  }
}

TEST(ModalDialog, NeverConsumesAMessage) {
  ClockedDialog dialog;
  show(dialog);
  QCursor::setPos(kOutside);
  for (std::uint32_t number : {platform::WM_NCACTIVATE, platform::WM_NCACTIVATE, platform::WM_LBUTTONUP}) {
    platform::NativeMessage message;
    message.message = number;
    message.wParam = 1;
    EXPECT_FALSE(platform::dispatchNativeMessage(message, dialog.windowHandle())) << number;
  }
}

TEST(ModalDialog, GoesAwayInTheMiddleOfAPulse) {
  auto* dialog = new ClockedDialog();
  show(*dialog);
  QCursor::setPos(kOutside);
  send(dialog, platform::WM_NCACTIVATE);
  QPointer<QPropertyAnimation> pulse = pulseOf(dialog);
  ASSERT_FALSE(pulse.isNull());
  pulse->setCurrentTime(50);
  delete dialog;
  EXPECT_TRUE(pulse.isNull()) << "the pulse goes with its dialog";
  QApplication::processEvents();
}

}  // namespace
