// Engine event flags of the window messages an off-screen browser gets.
#include "browser/util_win.h"
#include "cef/browser_host.h"
#include "platform/inputmessage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform;

// Clears the pressed and toggled state of every key code from 1 to 255, so keys held in one case
// do not carry over into the next.
void releaseAll() {
  for (int key = 1; key < 256; ++key) setKeyState(key, false, false);
}

// An lParam of 0x01000001 sets the repeat count to 1 and bit 24, the extended-key flag. The
// expectations read it in opposite ways: an extended Enter counts as keypad, but a non-extended
// arrow does. With both Shifts held, only the left flag is expected.
TEST(OffscreenInput, KeyFlagsFollowTheKeyboardStateAndTheKeysTable) {
  struct Case {
    const char* label;
    std::vector<int> held;
    int key;
    bool extended;
    int flags;
  };
  const std::vector<Case> cases = {
      {"keypad Enter", {}, VK_RETURN, true, EVENTFLAG_IS_KEY_PAD},
      {"main Enter", {}, VK_RETURN, false, 0},
      {"arrow of the keypad", {}, VK_LEFT, false, EVENTFLAG_IS_KEY_PAD},
      {"arrow key", {}, VK_LEFT, true, 0},
      {"keypad digit", {}, VK_NUMPAD0 + 5, false, EVENTFLAG_IS_KEY_PAD},
      {"separator", {}, VK_SEPARATOR, false, 0},
      {"right Shift", {VK_SHIFT, VK_RSHIFT}, VK_SHIFT, false, EVENTFLAG_SHIFT_DOWN | EVENTFLAG_IS_RIGHT},
      {"both Shifts", {VK_SHIFT, VK_LSHIFT, VK_RSHIFT}, VK_SHIFT, false, EVENTFLAG_SHIFT_DOWN | EVENTFLAG_IS_LEFT},
      {"left Control with A", {VK_CONTROL, VK_LCONTROL}, 'A', false, EVENTFLAG_CONTROL_DOWN},
      {"right Alt", {VK_MENU, VK_RMENU}, VK_MENU, true, EVENTFLAG_ALT_DOWN | EVENTFLAG_IS_RIGHT},
      {"left Windows key", {}, VK_LWIN, true, EVENTFLAG_IS_LEFT},
      {"right Windows key", {}, VK_RWIN, true, EVENTFLAG_IS_RIGHT},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.label);
    releaseAll();
    for (int key : item.held) setKeyState(key, true, false);
    EXPECT_EQ(client::KeyModifierFlags(static_cast<std::uintptr_t>(item.key), item.extended ? 0x01000001 : 1),
              item.flags);
  }
  releaseAll();
  // The third argument sets the toggle state, which is what the lock flags report even while no
  // key is held down.
  setKeyState(VK_CAPITAL, false, true);
  setKeyState(VK_NUMLOCK, false, true);
  EXPECT_EQ(client::KeyModifierFlags('A', 1), EVENTFLAG_CAPS_LOCK_ON | EVENTFLAG_NUM_LOCK_ON);
  releaseAll();
}

// The button and Shift/Control flags come from the message's MK_ bits, while Alt is read from the
// key state.
TEST(OffscreenInput, MouseFlagsFromTheKeyStateOfTheMessage) {
  releaseAll();
  EXPECT_EQ(client::MouseModifierFlags(MK_LBUTTON | MK_SHIFT), EVENTFLAG_LEFT_MOUSE_BUTTON | EVENTFLAG_SHIFT_DOWN);
  EXPECT_EQ(client::MouseModifierFlags(MK_RBUTTON | MK_MBUTTON | MK_CONTROL),
            EVENTFLAG_RIGHT_MOUSE_BUTTON | EVENTFLAG_MIDDLE_MOUSE_BUTTON | EVENTFLAG_CONTROL_DOWN);
  setKeyState(VK_MENU, true, false);
  EXPECT_EQ(client::MouseModifierFlags(0), EVENTFLAG_ALT_DOWN);
  releaseAll();
}

// -3 / 2.0 = -1.5 gives -2 and 400 / 1.5 ≈ 266.7 gives 266, so results round toward negative
// infinity, not toward zero.
TEST(OffscreenInput, ScaleToLogicalRoundsDown) {
  EXPECT_EQ(client::ScaleToLogical(100, 2.0f), 50);
  EXPECT_EQ(client::ScaleToLogical(101, 2.0f), 50);
  EXPECT_EQ(client::ScaleToLogical(400, 1.5f), 266);
  EXPECT_EQ(client::ScaleToLogical(-3, 2.0f), -2);
}

}  // namespace
