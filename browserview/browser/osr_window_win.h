#pragma once

#include "browser/browser_window.h"
#include "browser/osr_renderer.h"

#include <memory>
#include <string>

namespace client {

// The off-screen browser window: the engine browser has no window; its frames go through the renderer of
// the render mode into a native widget of its own ("CefOsrWindow" and a count) or, in "Custom", to the
// view's parent window, which is then this window's handle. Input reaches the engine from the own widget
// or, from the host, as window events.
class OsrWindowWin : public BrowserWindow {
 public:
  explicit OsrWindowWin(ClientHandler* delegate);

  bool CreateBrowser(QWidget* parent, const CefBrowserSettings& settings) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
  void Show() override;
  void Hide() override;
  void SetPosition(int x, int y) override;
  void SetSize(int width, int height) override;
  void SetDeviceScaleFactor(float factor) override;
  void OnWindowEvent(const XCefEvent& event) override;

  // Window messages of the own window, or of the host's in "Custom", as engine input.
  void ForwardMouseMessage(unsigned message, unsigned wParam, long lParam);
  void ForwardKeyMessage(unsigned message, unsigned wParam, long lParam);
  void ForwardFocus(bool focus);
  void ForwardCaptureLost();

  // A frame from the engine's render handler.
  void PaintFrame(CefRefPtr<CefBrowser> browser, CefRenderHandler::PaintElementType type,
                  const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width, int height);

  bool IsCustom() const { return renderer_->IsCustom(); }
  const std::string& renderMode() const { return renderer_->mode(); }
  const OffscreenRenderer& renderer() const { return *renderer_; }
  CefRefPtr<CefBrowser> browser() const { return browser_; }

  // The window's name, "CefOsrWindow" and a process-wide count; every window has its own.
  static QString RegisterWindowClass();

 private:
  friend class OsrWindowWidget;
  ~OsrWindowWin() override;
  void CreateNativeWindow(QWidget* parent);
  void OnNativeWindowGone();

  std::unique_ptr<OffscreenRenderer> renderer_;
  // The engine was told the browser is hidden: a later Show tells it otherwise even when the window is
  // visible by then (in "Custom" the window is the host's own, which shows itself).
  bool engineHidden_ = false;
  // Click counting: a second press close by in place and time is a double click.
  bool mouseTracking_ = false;
  bool captured_ = false;
  int lastClickX_ = 0;
  int lastClickY_ = 0;
  int clickCount_ = 0;
  double lastClickTime_ = 0;
  int lastClickButton_ = 0;
};

}  // namespace client
