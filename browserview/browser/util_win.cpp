/*
 * Converts device pixels to logical ones and turns the platform's mouse and key message state into
 * the engine's event flags. Mouse flags come mostly from the key bits in the message's wParam. Key
 * flags take their modifiers wholly from the live keyboard state, read through KeyIsDown and
 * lockFlags. Keypad and left or right flags are then chosen by the virtual key.
 */
#include "browser/util_win.h"

#include "cef/browser_host.h"
#include "platform/inputmessage.h"

#include <cmath>

namespace client {

int ScaleToLogical(int value, float scale) {
  // The negated test also sends a NaN scale to the fallback; zero or negative scales return the
  // value unchanged. Example: 301 at 1.5 gives floor(200.67) = 200.
  if (!(scale > 0.0f)) return value;
  return static_cast<int>(std::floor(value / scale));
}

bool KeyIsDown(int virtualKey) { return platform::keyIsDown(virtualKey); }

namespace {

// Reads whether each lock is toggled on, not whether the key is held.
int lockFlags() {
  int flags = 0;
  if (platform::keyIsToggled(platform::VK_NUMLOCK)) flags |= EVENTFLAG_NUM_LOCK_ON;
  if (platform::keyIsToggled(platform::VK_CAPITAL)) flags |= EVENTFLAG_CAPS_LOCK_ON;
  return flags;
}

}  // namespace

int MouseModifierFlags(std::uintptr_t wParam) {
  int flags = 0;
  if (wParam & platform::MK_SHIFT) flags |= EVENTFLAG_SHIFT_DOWN;
  if (wParam & platform::MK_CONTROL) flags |= EVENTFLAG_CONTROL_DOWN;
  if (wParam & platform::MK_LBUTTON) flags |= EVENTFLAG_LEFT_MOUSE_BUTTON;
  if (wParam & platform::MK_MBUTTON) flags |= EVENTFLAG_MIDDLE_MOUSE_BUTTON;
  if (wParam & platform::MK_RBUTTON) flags |= EVENTFLAG_RIGHT_MOUSE_BUTTON;
  // Mouse wParam has no Alt bit, so Alt comes from the keyboard state.
  if (KeyIsDown(platform::VK_MENU)) flags |= EVENTFLAG_ALT_DOWN;
  return flags | lockFlags();
}

int KeyModifierFlags(std::uintptr_t wParam, std::intptr_t lParam) {
  using namespace platform;
  int flags = 0;
  if (KeyIsDown(VK_SHIFT)) flags |= EVENTFLAG_SHIFT_DOWN;
  if (KeyIsDown(VK_CONTROL)) flags |= EVENTFLAG_CONTROL_DOWN;
  if (KeyIsDown(VK_MENU)) flags |= EVENTFLAG_ALT_DOWN;
  flags |= lockFlags();
  // Bit 24 of lParam is the extended-key flag.
  const bool extended = (lParam & 0x01000000) != 0;
  const int key = static_cast<int>(wParam);
  switch (key) {
    // Enter on the numeric keypad arrives extended; the main Enter does not.
    case VK_RETURN:
      if (extended) flags |= EVENTFLAG_IS_KEY_PAD;
      break;
    case VK_CLEAR: case VK_MULTIPLY: case VK_ADD: case VK_SUBTRACT: case VK_DECIMAL: case VK_DIVIDE:
    case VK_NUMLOCK:
      flags |= EVENTFLAG_IS_KEY_PAD;
      break;
    // Without the extended bit these come from the number pad with Num Lock off, so they are
    // marked keypad; the separate navigation block sends them extended.
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT: case VK_UP: case VK_RIGHT:
    case VK_DOWN: case VK_INSERT: case VK_DELETE:
      if (!extended) flags |= EVENTFLAG_IS_KEY_PAD;
      break;
    // Left is checked first, so with both Shift keys held the flag is left.
    case VK_SHIFT:
      if (KeyIsDown(VK_LSHIFT)) flags |= EVENTFLAG_IS_LEFT;
      else if (KeyIsDown(VK_RSHIFT)) flags |= EVENTFLAG_IS_RIGHT;
      break;
    case VK_CONTROL:
      if (KeyIsDown(VK_LCONTROL)) flags |= EVENTFLAG_IS_LEFT;
      else if (KeyIsDown(VK_RCONTROL)) flags |= EVENTFLAG_IS_RIGHT;
      break;
    case VK_MENU:
      if (KeyIsDown(VK_LMENU)) flags |= EVENTFLAG_IS_LEFT;
      else if (KeyIsDown(VK_RMENU)) flags |= EVENTFLAG_IS_RIGHT;
      break;
    // The Windows keys have their own codes, so the side follows from the key alone.
    case VK_LWIN:
      flags |= EVENTFLAG_IS_LEFT;
      break;
    case VK_RWIN:
      flags |= EVENTFLAG_IS_RIGHT;
      break;
    default:
      // Covers the number pad digits with Num Lock on.
      if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) flags |= EVENTFLAG_IS_KEY_PAD;
      break;
  }
  return flags;
}

}  // namespace client
