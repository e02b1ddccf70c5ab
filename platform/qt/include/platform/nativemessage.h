#pragma once

#include <QByteArray>
#include <cstdint>

class QWindow;

// Window messages as the classroom's widgets read them in native event filters and `nativeEvent`.
// On this platform the windowing system speaks X11 (Qt's xcb platform); one translator turns the X11
// events those widgets care about into the same messages, so their message code stays as it is.
namespace platform {

// The event type under which translated messages reach native event filters and `nativeEvent`.
// Code that reads a message checks this type before it looks at the message.
inline const QByteArray& nativeMessageEventType() {
  static const QByteArray type("windows_generic_MSG");
  return type;
}

// A window message: the window it is for, its number, its two parameters, the time and the pointer
// position in screen coordinates when it was made.
struct NativeMessage {
  std::uintptr_t hwnd = 0;  // native window id (the X11 window), 0 for none
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  std::uint32_t time = 0;
  struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
  } pt;
};

// Message numbers the widgets read.
constexpr std::uint32_t WM_NCACTIVATE = 0x0086;
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr std::uint32_t WM_MBUTTONUP = 0x0208;

// Key-state flags of a mouse message's wParam.
constexpr std::uintptr_t MK_LBUTTON = 0x0001;
constexpr std::uintptr_t MK_RBUTTON = 0x0002;
constexpr std::uintptr_t MK_SHIFT = 0x0004;
constexpr std::uintptr_t MK_CONTROL = 0x0008;
constexpr std::uintptr_t MK_MBUTTON = 0x0010;

// The lParam of a mouse message: client x in the low word, client y in the high word.
constexpr std::intptr_t makeMouseLParam(int x, int y) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(x))) |
                                    (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16));
}
constexpr int mouseLParamX(std::intptr_t lParam) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lParam & 0xFFFF));
}
constexpr int mouseLParamY(std::intptr_t lParam) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((lParam >> 16) & 0xFFFF));
}

// Hands a message to the application's native event filters and, when target is given, to that
// window's `nativeEvent` (its widget's, for a widget window), as the message loop does with a message it
// dispatches. Returns true when one of them handled it; result, when given, receives the answer they set
// (0 when none did). Needs the application object; without one it does nothing and returns false.
bool dispatchNativeMessage(NativeMessage& message, QWindow* target = nullptr, long* result = nullptr);

// Turns one xcb event into a message. xinputOpcode is the major opcode of the X input extension on the
// display (0 when unknown), for the pointer events that arrive as generic events. Returns false for
// events that have no message counterpart.
bool translateXcbEvent(const void* xcbEvent, int xinputOpcode, NativeMessage& out);

// Installs the translator on the running application once (later calls, also from other libraries'
// copies of this code, do nothing). It is idle on platforms other than xcb. Needs the application object.
void installNativeMessageTranslator();

}  // namespace platform
