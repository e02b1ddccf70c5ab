#pragma once

#include "cef/browser.h"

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
};
