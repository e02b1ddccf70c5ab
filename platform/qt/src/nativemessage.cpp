#include "platform/nativemessage.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QVariant>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface.h>

#include <xcb/xcb.h>

#include <cstring>

namespace platform {

namespace {

// The X input extension's event numbers of pointer buttons (generic events of that extension).
constexpr std::uint16_t kXiButtonPress = 4;
constexpr std::uint16_t kXiButtonRelease = 5;

// xcb keeps the event's full sequence number after the first 32 bytes, which pushes the rest of a generic
// event 4 bytes further than on the wire. Offsets below are those of xcb's memory layout.
constexpr std::size_t kXiEventType = 8;
constexpr std::size_t kXiDetail = 16;
constexpr std::size_t kXiEventWindow = 24;
constexpr std::size_t kXiTime = 12;
constexpr std::size_t kXiRootX = 36;
constexpr std::size_t kXiRootY = 40;
constexpr std::size_t kXiEventX = 44;
constexpr std::size_t kXiEventY = 48;
constexpr std::size_t kXiButtonsLen = 52;
constexpr std::size_t kXiModsEffective = 76;
constexpr std::size_t kXiButtonMask = 84;
// Bytes a device event carries after the first 32 (on the wire) up to its button mask.
constexpr std::size_t kXiWireTailBeforeMask = 52;

template <typename T>
T readAt(const unsigned char* bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// Key-state flags from X11 modifier and button state.
std::uintptr_t keyStateFlags(std::uint32_t modifiers, bool left, bool middle, bool right) {
  std::uintptr_t flags = 0;
  if (modifiers & XCB_MOD_MASK_SHIFT) flags |= MK_SHIFT;
  if (modifiers & XCB_MOD_MASK_CONTROL) flags |= MK_CONTROL;
  if (left) flags |= MK_LBUTTON;
  if (middle) flags |= MK_MBUTTON;
  if (right) flags |= MK_RBUTTON;
  return flags;
}

// Button 1, 2, 3 are left, middle, right; the wheel's buttons and further ones have no message here.
bool buttonMessage(std::uint32_t button, bool press, std::uint32_t& message) {
  switch (button) {
    case 1: message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP; return true;
    case 2: message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP; return true;
    case 3: message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP; return true;
    default: return false;
  }
}

// The state X reports is the one before the event; the message carries the state after it.
void applyButton(std::uint32_t button, bool press, bool& left, bool& middle, bool& right) {
  if (button == 1) left = press;
  if (button == 2) middle = press;
  if (button == 3) right = press;
}

bool translateCoreButton(const xcb_button_press_event_t* event, bool press, NativeMessage& out) {
  std::uint32_t message = 0;
  if (!buttonMessage(event->detail, press, message)) return false;
  bool left = event->state & XCB_BUTTON_MASK_1;
  bool middle = event->state & XCB_BUTTON_MASK_2;
  bool right = event->state & XCB_BUTTON_MASK_3;
  applyButton(event->detail, press, left, middle, right);
  out = NativeMessage{};
  out.hwnd = event->event;
  out.message = message;
  out.wParam = keyStateFlags(event->state, left, middle, right);
  out.lParam = makeMouseLParam(event->event_x, event->event_y);
  out.time = event->time;
  out.pt.x = event->root_x;
  out.pt.y = event->root_y;
  return true;
}

bool translateFocus(const xcb_focus_in_event_t* event, bool in, NativeMessage& out) {
  // Focus moving between a window and its own children, or following the pointer, or the moves of a
  // keyboard grab, do not change which top-level window is active.
  if (event->detail == XCB_NOTIFY_DETAIL_INFERIOR || event->detail == XCB_NOTIFY_DETAIL_POINTER ||
      event->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT || event->detail == XCB_NOTIFY_DETAIL_NONE)
    return false;
  if (event->mode == XCB_NOTIFY_MODE_GRAB || event->mode == XCB_NOTIFY_MODE_UNGRAB) return false;
  out = NativeMessage{};
  out.hwnd = event->event;
  out.message = WM_NCACTIVATE;
  out.wParam = in ? 1 : 0;
  return true;
}

bool translateXiButton(const unsigned char* bytes, NativeMessage& out) {
  const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(bytes);
  const std::uint16_t type = readAt<std::uint16_t>(bytes, kXiEventType);
  if (type != kXiButtonPress && type != kXiButtonRelease) return false;
  const std::size_t tail = std::size_t(generic->length) * 4;  // bytes after the first 32 on the wire
  if (tail < kXiWireTailBeforeMask) return false;
  const bool press = type == kXiButtonPress;
  const std::uint32_t button = readAt<std::uint32_t>(bytes, kXiDetail);
  std::uint32_t message = 0;
  if (!buttonMessage(button, press, message)) return false;

  bool buttonsDown[4] = {false, false, false, false};
  const std::size_t maskBytes = std::size_t(readAt<std::uint16_t>(bytes, kXiButtonsLen)) * 4;
  if (maskBytes > 0 && kXiWireTailBeforeMask + maskBytes <= tail) {
    const std::uint8_t first = bytes[kXiButtonMask];
    for (int b = 1; b <= 3; ++b) buttonsDown[b] = first & (1u << b);
  }
  applyButton(button, press, buttonsDown[1], buttonsDown[2], buttonsDown[3]);
  const std::uint32_t modifiers = readAt<std::uint32_t>(bytes, kXiModsEffective);

  out = NativeMessage{};
  out.hwnd = readAt<std::uint32_t>(bytes, kXiEventWindow);
  out.message = message;
  out.wParam = keyStateFlags(modifiers, buttonsDown[1], buttonsDown[2], buttonsDown[3]);
  // Positions are 16.16 fixed point.
  out.lParam = makeMouseLParam(readAt<std::int32_t>(bytes, kXiEventX) >> 16,
                               readAt<std::int32_t>(bytes, kXiEventY) >> 16);
  out.time = readAt<std::uint32_t>(bytes, kXiTime);
  out.pt.x = readAt<std::int32_t>(bytes, kXiRootX) >> 16;
  out.pt.y = readAt<std::int32_t>(bytes, kXiRootY) >> 16;
  return true;
}

QWindow* windowForId(std::uintptr_t id) {
  if (id == 0) return nullptr;
  for (QWindow* window : QGuiApplication::allWindows()) {
    if (window->handle() && window->winId() == id) return window;
  }
  return nullptr;
}

int queryXinputOpcode() {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (!native) return 0;
  auto* connection =
      static_cast<xcb_connection_t*>(native->nativeResourceForIntegration(QByteArrayLiteral("connection")));
  if (!connection) return 0;
  static const char name[] = "XInputExtension";
  xcb_query_extension_cookie_t cookie = xcb_query_extension(connection, sizeof name - 1, name);
  xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr);
  if (!reply) return 0;
  const int opcode = reply->present ? reply->major_opcode : 0;
  std::free(reply);
  return opcode;
}

class XcbMessageTranslator : public QAbstractNativeEventFilter {
 public:
  explicit XcbMessageTranslator(int xinputOpcode) : xinputOpcode_(xinputOpcode) {}

  bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    NativeMessage translated;
    if (!translateXcbEvent(message, xinputOpcode_, translated)) return false;
    // X delivers the event to the window it happened in; the window itself decides nothing here, and
    // Qt goes on to handle the X event as usual.
    dispatchNativeMessage(translated, windowForId(translated.hwnd));
    (void)result;
    return false;
  }

 private:
  int xinputOpcode_;
};

constexpr char kInstalledProperty[] = "_lum_native_message_translator";

}  // namespace

bool translateXcbEvent(const void* xcbEvent, int xinputOpcode, NativeMessage& out) {
  if (!xcbEvent) return false;
  const auto* bytes = static_cast<const unsigned char*>(xcbEvent);
  const auto* generic = static_cast<const xcb_generic_event_t*>(xcbEvent);
  switch (generic->response_type & 0x7f) {
    case XCB_BUTTON_PRESS:
      return translateCoreButton(static_cast<const xcb_button_press_event_t*>(xcbEvent), true, out);
    case XCB_BUTTON_RELEASE:
      return translateCoreButton(static_cast<const xcb_button_release_event_t*>(xcbEvent), false, out);
    case XCB_FOCUS_IN:
      return translateFocus(static_cast<const xcb_focus_in_event_t*>(xcbEvent), true, out);
    case XCB_FOCUS_OUT:
      return translateFocus(static_cast<const xcb_focus_out_event_t*>(xcbEvent), false, out);
    case XCB_GE_GENERIC:
      if (xinputOpcode <= 0 || bytes[1] != xinputOpcode) return false;
      return translateXiButton(bytes, out);
    default:
      return false;
  }
}

bool dispatchNativeMessage(NativeMessage& message, QWindow* target, long* result) {
  long answer = 0;
  if (!result) result = &answer;
  *result = 0;
  if (!QCoreApplication::instance()) return false;
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    if (dispatcher->filterNativeEvent(nativeMessageEventType(), &message, result)) return true;
  }
  if (target && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return QWindowSystemInterface::handleNativeEvent(target, nativeMessageEventType(), &message, result);
  return false;
}

void installNativeMessageTranslator() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || app->property(kInstalledProperty).toBool()) return;
  app->setProperty(kInstalledProperty, true);
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  // Lives as long as the process: the application keeps a plain pointer to its filters.
  static XcbMessageTranslator* translator = nullptr;
  if (!translator) translator = new XcbMessageTranslator(queryXinputOpcode());
  app->installNativeEventFilter(translator);
}

}  // namespace platform
