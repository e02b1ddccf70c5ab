#pragma once

#include "browser/browser_window.h"

namespace client {

// The windowed browser window: a native widget of its own under the view's parent (or a top-level
// pop-up window), with the engine's view filling it.
class StdWindowWin : public BrowserWindow {
 public:
  explicit StdWindowWin(ClientHandler* delegate);

  bool CreateBrowser(QWidget* parent, const CefBrowserSettings& settings) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // The window's name, "CefStdWindow" and a process-wide count; every window has its own.
  static QString RegisterWindowClass();

 private:
  ~StdWindowWin() override = default;
  void CreateNativeWindow(QWidget* parent);
  friend class StdWindowWidget;
  void OnWindowResized(const QSize& size);
};

}  // namespace client
