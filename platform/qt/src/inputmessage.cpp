/*
 * Turns Qt input events into Windows-style messages: a message number, wParam and lParam, plus a
 * screen point for the mouse. It also keeps a process-wide table of which virtual keys are down or
 * toggled, for code that asks the keyboard's state. virtualKeyOf maps Qt key codes to virtual keys
 * and qtKeyOf maps them back. Each key event updates the table before its messages are built. A
 * modifier key sets its own entries per side, and any other key first brings the Shift, Control
 * and Alt entries into line with the event's modifiers. A mutex guards the table, so any thread
 * may read it.
 */
#include "platform/inputmessage.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <array>
#include <mutex>

namespace platform {

namespace {

// 256 entries, so each virtual key from 1 to 255 indexes directly; every accessor rejects 0 and
// anything outside that range. down is what is held now; toggled flips on each fresh press.
struct KeyboardState {
  std::mutex lock;
  std::array<bool, 256> down{};
  std::array<bool, 256> toggled{};
};

KeyboardState& keyboard() {
  // Created once and never destroyed, so it stays usable by code that runs during static
  // destruction.
  static auto* state = new KeyboardState();
  return *state;
}

// Out-of-range keys are ignored. Only a press of a key not already down toggles, so auto-repeat
// does not. E.g. press, repeat, release, press leaves toggled at true, true, true, false.
void setDown(int virtualKey, bool down) {
  if (virtualKey <= 0 || virtualKey > 255) return;
  KeyboardState& state = keyboard();
  std::lock_guard<std::mutex> hold(state.lock);
  // A lock key switches on with each press.
  if (down && !state.down[virtualKey]) state.toggled[virtualKey] = !state.toggled[virtualKey];
  state.down[virtualKey] = down;
}

struct KeyPair {
  int qtKey;
  int virtualKey;
};

// Keys whose virtual key is not their Qt code.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},   {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, VK_CLEAR},      {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},      {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU},       {Qt::Key_Pause, VK_PAUSE},     {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE},    {Qt::Key_Space, VK_SPACE},     {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},    {Qt::Key_End, VK_END},         {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},        {Qt::Key_Up, VK_UP},           {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},        {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Meta, VK_LWIN},        {Qt::Key_NumLock, VK_NUMLOCK}, {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_Colon, 0xBA},          {Qt::Key_Equal, 0xBB},         {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC},          {Qt::Key_Less, 0xBC},          {Qt::Key_Minus, 0xBD},
    {Qt::Key_Underscore, 0xBD},     {Qt::Key_Period, 0xBE},        {Qt::Key_Greater, 0xBE},
    {Qt::Key_Slash, 0xBF},          {Qt::Key_Question, 0xBF},      {Qt::Key_QuoteLeft, 0xC0},
    {Qt::Key_AsciiTilde, 0xC0},     {Qt::Key_BracketLeft, 0xDB},   {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC},      {Qt::Key_Bar, 0xDC},           {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_BraceRight, 0xDD},     {Qt::Key_Apostrophe, 0xDE},    {Qt::Key_QuoteDbl, 0xDE},
};

// The keys that sit on the extended part of a Windows keyboard when they are not the keypad's.
bool extendedKey(int virtualKey, int qtKey, bool keypad) {
  // Navigation keys are extended only off the keypad. Return is extended only as Qt::Key_Enter.
  // Divide, Num Lock and both Windows keys are always extended.
  switch (virtualKey) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT: case VK_UP: case VK_RIGHT:
    case VK_DOWN: case VK_INSERT: case VK_DELETE:
      return !keypad;
    case VK_RETURN:
      return qtKey == Qt::Key_Enter;
    case VK_DIVIDE: case VK_NUMLOCK: case VK_LWIN: case VK_RWIN:
      return true;
    default:
      return false;
  }
}

// X11 key codes of the right-hand modifier keys.
constexpr quint32 kRightShiftScanCode = 62;
constexpr quint32 kRightControlScanCode = 105;
constexpr quint32 kRightAltScanCode = 108;

// The MK_ flags of a mouse message's wParam. Only the left, right and middle buttons and Shift and
// Control have a flag, so Alt and other buttons leave no trace.
std::uintptr_t keyStateFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  std::uintptr_t flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

// Sets only number, wParam and lParam; pt and any other fields keep NativeMessage's defaults.
NativeMessage message(std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam) {
  NativeMessage out;
  out.message = number;
  out.wParam = wParam;
  out.lParam = lParam;
  return out;
}

// Alt held: the keyboard's "system" messages, as Windows sends them for menu accelerators.
void syncModifiers(Qt::KeyboardModifiers modifiers) {
  // Used for keys that are not a modifier themselves. It brings the Shift, Control and Alt entries
  // into line with the event's modifiers, since a modifier pressed unseen would otherwise read as
  // up.
  KeyboardState& state = keyboard();
  std::lock_guard<std::mutex> hold(state.lock);
  // Acts only on a change. Going up clears both sides. Going down marks the left side unless some
  // side is already down. E.g. Shift reported on a letter key, with no Shift press seen, sets
  // VK_SHIFT and VK_LSHIFT.
  auto sync = [&](int both, int left, int right, bool down) {
    if (down == state.down[both]) return;
    state.down[both] = down;
    if (!down) state.down[left] = state.down[right] = false;
    else if (!state.down[left] && !state.down[right]) state.down[left] = true;
  };
  sync(VK_SHIFT, VK_LSHIFT, VK_RSHIFT, modifiers & Qt::ShiftModifier);
  sync(VK_CONTROL, VK_LCONTROL, VK_RCONTROL, modifiers & Qt::ControlModifier);
  sync(VK_MENU, VK_LMENU, VK_RMENU, modifiers & Qt::AltModifier);
}

}  // namespace

// Keypad digits and operators get the keypad's virtual keys, and any other keypad key falls
// through to the main mapping. Letters and digits share Qt's codes, and F1 to F24 run in the same
// order in both; e.g. Qt::Key_F5 gives VK_F1 + 4. A result of 0 means no virtual key.
int virtualKeyOf(int qtKey, bool keypad) {
  if (keypad) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return VK_NUMPAD0 + (qtKey - Qt::Key_0);
    switch (qtKey) {
      case Qt::Key_Asterisk: return VK_MULTIPLY;
      case Qt::Key_Plus: return VK_ADD;
      case Qt::Key_Minus: return VK_SUBTRACT;
      // The keypad's decimal key is mapped from either a period or a comma.
      case Qt::Key_Period: case Qt::Key_Comma: return VK_DECIMAL;
      case Qt::Key_Slash: return VK_DIVIDE;
      default: break;
    }
  }
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) return qtKey;
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
  // The first match wins. Several Qt keys (shifted punctuation, Backtab, Enter, AltGr) share a
  // virtual key.
  for (const KeyPair& pair : kKeys) {
    if (pair.qtKey == qtKey) return pair.virtualKey;
  }
  return 0;
}

// Not an exact inverse of virtualKeyOf. A keypad key comes back as the plain Qt key, without any
// keypad marking. Where kKeys lists several Qt keys for one virtual key, the first is given; e.g.
// VK_TAB gives Qt::Key_Tab and VK_MENU gives Qt::Key_Alt. VK_LWIN is found through kKeys and
// VK_RWIN through the switch.
int qtKeyOf(int virtualKey) {
  if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) return virtualKey;
  if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9) return Qt::Key_0 + (virtualKey - VK_NUMPAD0);
  if (virtualKey >= VK_F1 && virtualKey <= VK_F24) return Qt::Key_F1 + (virtualKey - VK_F1);
  switch (virtualKey) {
    case VK_MULTIPLY: return Qt::Key_Asterisk;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    case VK_DECIMAL: return Qt::Key_Period;
    case VK_DIVIDE: return Qt::Key_Slash;
    case VK_LSHIFT: case VK_RSHIFT: return Qt::Key_Shift;
    case VK_LCONTROL: case VK_RCONTROL: return Qt::Key_Control;
    case VK_LMENU: case VK_RMENU: return Qt::Key_Alt;
    case VK_RWIN: return Qt::Key_Meta;
    default: break;
  }
  for (const KeyPair& pair : kKeys) {
    if (pair.virtualKey == virtualKey) return pair.qtKey;
  }
  return 0;
}

// A double click goes out as a plain button-down message. Buttons other than left, right and
// middle, and any other event type, give no message. lParam is built from the position in the
// receiving widget, and pt holds the position on screen.
std::vector<NativeMessage> messagesOf(const QMouseEvent& event) {
  std::uint32_t number = 0;
  const bool press = event.type() == QEvent::MouseButtonPress || event.type() == QEvent::MouseButtonDblClick;
  const bool release = event.type() == QEvent::MouseButtonRelease;
  if (event.type() == QEvent::MouseMove) {
    number = WM_MOUSEMOVE;
  } else if (press || release) {
    switch (event.button()) {
      case Qt::LeftButton: number = press ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
      case Qt::RightButton: number = press ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
      case Qt::MiddleButton: number = press ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
      default: return {};
    }
  } else {
    return {};
  }
  NativeMessage out = message(number, keyStateFlags(event.buttons(), event.modifiers()),
                              makeMouseLParam(event.pos().x(), event.pos().y()));
  out.pt = {event.globalPos().x(), event.globalPos().y()};
  return {out};
}

// Vertical delta takes precedence, and a purely horizontal scroll is reported as WM_MOUSEWHEEL
// too. The delta fills wParam's high word as a 16-bit value; e.g. -120 becomes 0xFF88 there.
// Unlike button messages, lParam here is built from the screen position.
std::vector<NativeMessage> messagesOf(const QWheelEvent& event) {
  const QPoint angle = event.angleDelta();
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  if (delta == 0) return {};
  const QPoint global = event.globalPosition().toPoint();
  const std::uintptr_t wParam = (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16) |
                                keyStateFlags(event.buttons(), event.modifiers());
  NativeMessage out = message(WM_MOUSEWHEEL, wParam, makeMouseLParam(global.x(), global.y()));
  out.pt = {global.x(), global.y()};
  return {out};
}

std::vector<NativeMessage> messagesOf(const QKeyEvent& event) {
  const bool keypad = event.modifiers() & Qt::KeypadModifier;
  int virtualKey = virtualKeyOf(event.key(), keypad);
  if (virtualKey == 0) {
    // Keys without a code of their own still bring their text.
    return event.type() == QEvent::KeyPress ? charMessagesOf(event.text()) : std::vector<NativeMessage>{};
  }
  const bool press = event.type() == QEvent::KeyPress;
  // Only the low byte goes into lParam; the full native code tells the right-hand modifiers from
  // the left.
  const quint32 scanCode = event.nativeScanCode();
  // The left or right one of a modifier pair, as the keyboard state keeps them apart.
  int sided = 0;
  if (virtualKey == VK_SHIFT) sided = scanCode == kRightShiftScanCode ? VK_RSHIFT : VK_LSHIFT;
  if (virtualKey == VK_CONTROL) sided = scanCode == kRightControlScanCode ? VK_RCONTROL : VK_LCONTROL;
  if (virtualKey == VK_MENU) sided = scanCode == kRightAltScanCode ? VK_RMENU : VK_LMENU;
  // A modifier key sets its own entries below, so the resync is skipped for it.
  if (!sided) syncModifiers(event.modifiers());
  // Alt's own press counts as Alt held, so it goes out as WM_SYSKEYDOWN.
  const bool alt = (event.modifiers() & Qt::AltModifier) || (press && virtualKey == VK_MENU);
  // Right Control and right Alt are extended keys; right Shift is not.
  bool extended = extendedKey(virtualKey, event.key(), keypad) || sided == VK_RCONTROL || sided == VK_RMENU;
  // lParam in the keystroke layout: repeat count 1 in the low word, scan code in bits 16 to 23,
  // extended in bit 24, Alt in bit 29, previous-down in bit 30 (repeat or release) and release in
  // bit 31. E.g. a release of a plain key with scan code s gives 1 | s<<16 | 1<<30 | 1<<31.
  std::intptr_t lParam = 1 | (static_cast<std::intptr_t>(scanCode & 0xFF) << 16) |
                         (extended ? (std::intptr_t(1) << 24) : 0);
  if (alt) lParam |= std::intptr_t(1) << 29;
  if (!press || event.isAutoRepeat()) lParam |= std::intptr_t(1) << 30;
  if (!press) lParam |= std::intptr_t(1) << 31;
  // The generic key first and then its side. The generic entry is then recomputed from both sides.
  setDown(virtualKey, press);
  if (sided) {
    setDown(sided, press);
    // The pair counts as down while either key is.
    KeyboardState& state = keyboard();
    std::lock_guard<std::mutex> hold(state.lock);
    const int other = sided == VK_LSHIFT   ? VK_RSHIFT
                      : sided == VK_RSHIFT ? VK_LSHIFT
                      : sided == VK_LCONTROL ? VK_RCONTROL
                      : sided == VK_RCONTROL ? VK_LCONTROL
                      : sided == VK_LMENU    ? VK_RMENU
                                             : VK_LMENU;
    // E.g. with left Shift held, pressing and releasing right Shift leaves VK_SHIFT down: the
    // release clears it, then this line sets it again from VK_LSHIFT.
    state.down[virtualKey] = state.down[sided] || state.down[other];
  }
  std::vector<NativeMessage> out;
  // With Control and Alt together, the messages are the plain ones, not the system ones.
  const bool system = alt && !(event.modifiers() & Qt::ControlModifier);
  if (press) {
    out.push_back(message(system ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<std::uintptr_t>(virtualKey), lParam));
    // One char message per UTF-16 unit, each with the key's lParam, so a character outside the
    // Basic Multilingual Plane arrives as two messages. A release sends no chars.
    for (const QChar unit : event.text()) {
      out.push_back(message(system ? WM_SYSCHAR : WM_CHAR, unit.unicode(), lParam));
    }
  } else {
    out.push_back(message(system ? WM_SYSKEYUP : WM_KEYUP, static_cast<std::uintptr_t>(virtualKey), lParam));
  }
  return out;
}

// Each UTF-16 unit becomes a WM_CHAR with lParam 1: repeat count one and no scan code. The key
// table is left untouched.
std::vector<NativeMessage> charMessagesOf(const QString& text) {
  std::vector<NativeMessage> out;
  for (const QChar unit : text) out.push_back(message(WM_CHAR, unit.unicode(), 1));
  return out;
}

// Only committed text gives messages; text still being composed gives none.
std::vector<NativeMessage> messagesOf(const QInputMethodEvent& event) { return charMessagesOf(event.commitString()); }

std::vector<NativeMessage> messagesOf(const QFocusEvent& event) {
  if (event.type() == QEvent::FocusIn) return {message(WM_SETFOCUS, 0, 0)};
  if (event.type() == QEvent::FocusOut) return {message(WM_KILLFOCUS, 0, 0)};
  return {};
}

// Out-of-range keys read as up.
bool keyIsDown(int virtualKey) {
  if (virtualKey <= 0 || virtualKey > 255) return false;
  KeyboardState& state = keyboard();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.down[virtualKey];
}

bool keyIsToggled(int virtualKey) {
  if (virtualKey <= 0 || virtualKey > 255) return false;
  KeyboardState& state = keyboard();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.toggled[virtualKey];
}

// Sets both entries directly, without the toggle-on-press rule; out-of-range keys are ignored.
void setKeyState(int virtualKey, bool down, bool toggled) {
  if (virtualKey <= 0 || virtualKey > 255) return;
  KeyboardState& state = keyboard();
  std::lock_guard<std::mutex> hold(state.lock);
  state.down[virtualKey] = down;
  state.toggled[virtualKey] = toggled;
}

}  // namespace platform
