#pragma once

#include "platform/nativemessage.h"

#include <QString>

#include <vector>

class QFocusEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

// Qt's input as the window messages a Windows window procedure would have received for it: mouse
// buttons and moves, the wheel, keys with their virtual key codes and character messages, focus and
// capture. The messages carry the message number, wParam and lParam; hwnd, time and pt stay 0 unless a
// function says otherwise. The keyboard state these functions see is kept here too (keyIsDown /
// keyIsToggled), as GetKeyState would report it.
namespace platform {

constexpr std::uint32_t WM_SETFOCUS = 0x0007;
constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
constexpr std::uint32_t WM_CANCELMODE = 0x001F;
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_CHAR = 0x0102;
constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
constexpr std::uint32_t WM_SYSCHAR = 0x0106;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr std::uint32_t WM_CAPTURECHANGED = 0x0215;
constexpr std::uint32_t WM_MOUSELEAVE = 0x02A3;

// Virtual keys.
constexpr int VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
              VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21,
              VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
              VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_NUMPAD0 = 0x60,
              VK_NUMPAD9 = 0x69, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D,
              VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F24 = 0x87, VK_NUMLOCK = 0x90, VK_LSHIFT = 0xA0,
              VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5;

// The virtual key of a Qt key (keypad keys by the modifier), 0 for none.
int virtualKeyOf(int qtKey, bool keypad);
// The Qt key of a virtual key, 0 for none.
int qtKeyOf(int virtualKey);

// WM_*BUTTONDOWN / UP or WM_MOUSEMOVE at the event's window position, key-state flags in wParam.
// Double clicks come as a second button-down, as the receivers count clicks themselves.
std::vector<NativeMessage> messagesOf(const QMouseEvent& event);
// WM_MOUSEWHEEL: the vertical (or, alone, the horizontal) delta in the high word of wParam, the key
// state in the low word, and the screen position in lParam.
std::vector<NativeMessage> messagesOf(const QWheelEvent& event);
// WM_KEYDOWN (WM_SYSKEYDOWN with Alt) followed by one WM_CHAR per UTF-16 unit of the text, or WM_KEYUP;
// lParam carries the repeat count 1, the extended bit (24) and, for key-ups, the previous-state and
// transition bits. Updates the keyboard state.
std::vector<NativeMessage> messagesOf(const QKeyEvent& event);
// An input method's committed text: one WM_CHAR per UTF-16 unit; no composition is passed on.
std::vector<NativeMessage> messagesOf(const QInputMethodEvent& event);
std::vector<NativeMessage> charMessagesOf(const QString& text);
// WM_SETFOCUS or WM_KILLFOCUS.
std::vector<NativeMessage> messagesOf(const QFocusEvent& event);

// The keyboard state as the translation last saw it: a key held down, a lock key switched on.
bool keyIsDown(int virtualKey);
bool keyIsToggled(int virtualKey);
// Sets a key's state directly (keys the translation did not see, such as a lock key switched on before).
void setKeyState(int virtualKey, bool down, bool toggled);

}  // namespace platform
