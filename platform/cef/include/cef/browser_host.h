#pragma once

#include "cef/browser.h"

#include <cstdint>

// The browser's host side: its window, its closing, and what the window tells the engine. The engine
// adapter (platform/cefengine) implements it over QtWebEngine.

class CefClient;

// A native window of this platform: a QWidget*, or null for none.
typedef void* CefWindowHandle;

// Where a browser is created. A windowed browser becomes a child widget of parent_window at the given
// rectangle; the style is kept for the callers that set one.
struct CefWindowInfo {
  CefWindowHandle parent_window = nullptr;
  unsigned int style = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int windowless_rendering_enabled = 0;
};

// A rectangle of the engine: logical pixels of the view unless a caller says otherwise.
struct CefRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  CefRect() = default;
  CefRect(int x_, int y_, int width_, int height_) : x(x_), y(y_), width(width_), height(height_) {}
  bool operator==(const CefRect& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};

// The engine's input event flags.
enum cef_event_flags_t {
  EVENTFLAG_NONE = 0,
  EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
  EVENTFLAG_SHIFT_DOWN = 1 << 1,
  EVENTFLAG_CONTROL_DOWN = 1 << 2,
  EVENTFLAG_ALT_DOWN = 1 << 3,
  EVENTFLAG_LEFT_MOUSE_BUTTON = 1 << 4,
  EVENTFLAG_MIDDLE_MOUSE_BUTTON = 1 << 5,
  EVENTFLAG_RIGHT_MOUSE_BUTTON = 1 << 6,
  EVENTFLAG_COMMAND_DOWN = 1 << 7,
  EVENTFLAG_NUM_LOCK_ON = 1 << 8,
  EVENTFLAG_IS_KEY_PAD = 1 << 9,
  EVENTFLAG_IS_LEFT = 1 << 10,
  EVENTFLAG_IS_RIGHT = 1 << 11,
};

// A mouse event of a windowless browser: logical view coordinates.
struct CefMouseEvent {
  int x = 0;
  int y = 0;
  uint32_t modifiers = 0;
};

enum cef_mouse_button_type_t { MBT_LEFT = 0, MBT_MIDDLE, MBT_RIGHT };
typedef cef_mouse_button_type_t CefMouseButtonType;

enum cef_key_event_type_t { KEYEVENT_RAWKEYDOWN = 0, KEYEVENT_KEYDOWN, KEYEVENT_KEYUP, KEYEVENT_CHAR };

// A key event of a windowless browser, with the Windows virtual key (or, for characters, the UTF-16
// unit) and the native key data.
struct CefKeyEvent {
  cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
  uint32_t modifiers = 0;
  int windows_key_code = 0;
  int native_key_code = 0;
  int is_system_key = 0;
  char16_t character = 0;
  char16_t unmodified_character = 0;
  int focus_on_editable_field = 0;
};

struct CefBrowserSettings {
  size_t size = sizeof(CefBrowserSettings);
  int windowless_frame_rate = 0;
};

class CefBrowserHost : public virtual CefBaseRefCounted {
 public:
  // Creates a browser asynchronously on the UI thread: the client's life-span handler hears of it
  // through OnAfterCreated, never inside this call. False when the engine does not run or no client is
  // given.
  static bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                            const CefBrowserSettings& settings);

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // With forceClose the page gets no say; the close ends with the life-span handler's OnBeforeClose on
  // the UI thread, never inside this call. A browser whose window goes closes the same way.
  virtual void CloseBrowser(bool forceClose) = 0;
  // The engine's own widget (a QWidget*), null once it is gone.
  virtual CefWindowHandle GetWindowHandle() = 0;
  virtual void WasHidden(bool hidden) = 0;
  virtual void WasResized() = 0;
  virtual void NotifyMoveOrResizeStarted() = 0;
  virtual void NotifyScreenInfoChanged() = 0;
  virtual void SetFocus(bool focus) = 0;
  virtual void SendFocusEvent(bool focus) = 0;
  virtual void SendCaptureLostEvent() = 0;
  virtual void SetMouseCursorChangeDisabled(bool disabled) = 0;
  virtual bool IsMouseCursorChangeDisabled() = 0;

  // Windowless browsers: the view is painted again; input from the host's window.
  virtual void Invalidate(int type) { (void)type; }
  virtual void SendMouseClickEvent(const CefMouseEvent& event, CefMouseButtonType type, bool mouseUp, int clickCount) {
    (void)event, (void)type, (void)mouseUp, (void)clickCount;
  }
  virtual void SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) { (void)event, (void)mouseLeave; }
  virtual void SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) {
    (void)event, (void)deltaX, (void)deltaY;
  }
  virtual void SendKeyEvent(const CefKeyEvent& event) { (void)event; }
};
