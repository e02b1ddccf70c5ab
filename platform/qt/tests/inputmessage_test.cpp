// Qt's input as window messages.
#include "platform/inputmessage.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using namespace platform;

// Each message is reduced to its type and wParam for comparison.
struct Expected {
  std::uint32_t message;
  std::uintptr_t wParam;
};

std::vector<Expected> shape(const std::vector<NativeMessage>& messages) {
  std::vector<Expected> out;
  for (const auto& message : messages) out.push_back({message.message, message.wParam});
  return out;
}

// EXPECT_EQ on the vectors needs this equality, and finds it in the same anonymous namespace.
bool operator==(const Expected& a, const Expected& b) { return a.message == b.message && a.wParam == b.wParam; }

// A key press yields a key message and, when the event carries text, a character message; Alt
// turns both into their system variants. Bit 24 of the first message's lParam marks an extended
// key: keypad Enter and the arrow set it, and the keypad digit does not.
TEST(InputMessages, KeysBecomeKeyAndCharacterMessages) {
  struct Case {
    const char* label;
    QKeyEvent event;
    std::vector<Expected> expected;
    bool extended;
  };
  const std::vector<Case> cases = {
      {"letter", QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0, "a"),
       {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}}, false},
      {"letter up", QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0, 0, "a"), {{WM_KEYUP, 'A'}}, false},
      {"keypad Enter", QKeyEvent(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, 104, 0, 0, "\r"),
       {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, '\r'}}, true},
      {"arrow", QKeyEvent(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, 113, 0, 0), {{WM_KEYDOWN, VK_LEFT}}, true},
      {"keypad digit", QKeyEvent(QEvent::KeyPress, Qt::Key_7, Qt::KeypadModifier, 79, 0, 0, "7"),
       {{WM_KEYDOWN, VK_NUMPAD0 + 7}, {WM_CHAR, '7'}}, false},
      {"F5", QKeyEvent(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, 71, 0, 0), {{WM_KEYDOWN, VK_F1 + 4}}, false},
      {"Alt+F", QKeyEvent(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, 41, 0, 0, "f"),
       {{WM_SYSKEYDOWN, 'F'}, {WM_SYSCHAR, 'f'}}, false},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.label);
    const std::vector<NativeMessage> messages = messagesOf(item.event);
    EXPECT_EQ(shape(messages), item.expected);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ((messages[0].lParam >> 24) & 1, item.extended ? 1 : 0);
    EXPECT_EQ(messages[0].lParam & 0xFFFF, 1);  // repeat count
  }
}

// keyIsDown and keyIsToggled read a keyboard state that messagesOf updates as a side effect, so
// the order of these calls matters. This Shift press must leave VK_SHIFT and VK_RSHIFT down and
// VK_LSHIFT up.
TEST(InputMessages, ModifierKeysKeepTheirSideInTheKeyboardState) {
  messagesOf(QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 62, 0, 0));
  EXPECT_TRUE(keyIsDown(VK_SHIFT));
  EXPECT_TRUE(keyIsDown(VK_RSHIFT));
  EXPECT_FALSE(keyIsDown(VK_LSHIFT));
  messagesOf(QKeyEvent(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, 62, 0, 0));
  EXPECT_FALSE(keyIsDown(VK_SHIFT));
  // Caps Lock is compared with its earlier state, so the test holds whichever way it started; one
  // press and release must flip it.
  const bool capsBefore = keyIsToggled(VK_CAPITAL);
  messagesOf(QKeyEvent(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier, 66, 0, 0));
  messagesOf(QKeyEvent(QEvent::KeyRelease, Qt::Key_CapsLock, Qt::NoModifier, 66, 0, 0));
  EXPECT_NE(keyIsToggled(VK_CAPITAL), capsBefore);
}

TEST(InputMessages, CommittedTextIsOneCharacterMessagePerUtf16Unit) {
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("\xE4\xB8\xAD\xF0\x9F\x98\x80"));
  // The committed text must give three UTF-16 units, each its own WM_CHAR: one character in the
  // basic plane, then a surrogate pair for one beyond it.
  EXPECT_EQ(shape(messagesOf(commit)),
            (std::vector<Expected>{{WM_CHAR, 0x4E2D}, {WM_CHAR, 0xD83D}, {WM_CHAR, 0xDE00}}));
  QInputMethodEvent composing(QStringLiteral("zh"), {});
  EXPECT_TRUE(messagesOf(composing).empty());  // no composition reaches the receiver
}

TEST(InputMessages, MouseAndWheel) {
  // The press is at local point (-5, 20) and screen point (100, 200). The button message's lParam
  // carries the local point, and the negative x must survive the packing.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(-5, 20), QPointF(100, 200), Qt::LeftButton, Qt::LeftButton,
                    Qt::ShiftModifier);
  const auto pressed = messagesOf(press);
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].message, WM_LBUTTONDOWN);
  // wParam combines the held buttons with the modifiers as MK_ flags.
  EXPECT_EQ(pressed[0].wParam, MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(mouseLParamX(pressed[0].lParam), -5);
  EXPECT_EQ(mouseLParamY(pressed[0].lParam), 20);
  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  EXPECT_EQ(messagesOf(twice)[0].message, WM_RBUTTONDOWN);  // a second press, counted by the receiver
  QWheelEvent wheel(QPointF(3, 4), QPointF(300, 400), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
  const auto wheeled = messagesOf(wheel);
  ASSERT_EQ(wheeled.size(), 1u);
  EXPECT_EQ(wheeled[0].message, WM_MOUSEWHEEL);
  // The wheel delta sits in wParam's high word as a signed 16-bit value, with the modifiers in the
  // low word.
  EXPECT_EQ(static_cast<int16_t>(wheeled[0].wParam >> 16), -120);
  EXPECT_EQ(wheeled[0].wParam & 0xFFFF, MK_CONTROL);
  // Unlike the button messages, the wheel's lParam carries the screen point, so its x is 300 and
  // not 3.
  EXPECT_EQ(mouseLParamX(wheeled[0].lParam), 300);
}

}  // namespace
