#pragma once

#include "cef/browser_host.h"
#include "cef/refcount.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>

class XCefEvent;

namespace client {

class ClientHandler;

// The native-window side of one view's browser. Every browser window takes a unique id, counting from 1,
// under which the process context keeps it while it lives.
class BrowserWindow : public base::RefCountedThreadSafe<BrowserWindow> {
 public:
  uint64_t id() const { return id_; }

  // Makes the native window under the parent and asks the engine for the browser in it; false when the
  // engine takes no browser (none runs in this process).
  virtual bool CreateBrowser(QWidget* parent, const CefBrowserSettings& settings) {
    (void)parent, (void)settings;
    return false;
  }
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser);
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser);
  virtual void Show();
  virtual void Hide();
  virtual void SetPosition(int x, int y);
  virtual void SetSize(int width, int height);
  virtual void SetEnabled(bool enabled);
  virtual void SetFocus(bool focus);
  virtual void SetDeviceScaleFactor(float factor) { scale_ = factor; }
  float GetDeviceScaleFactor() const { return scale_; }
  virtual void OnWindowEvent(const XCefEvent& event);
  QWidget* GetWindowHandle() const { return window_.data(); }

 protected:
  // A window outside any view (kept by nobody but its maker).
  BrowserWindow();
  // The window of a view's handler: registered with the process context while it lives.
  explicit BrowserWindow(ClientHandler* delegate);
  virtual ~BrowserWindow();

  // The native window has handled its creation message, or has gone.
  void OnWindowCreated();
  void OnWindowDestroyed();

  CefRefPtr<ClientHandler> delegate_;
  CefRefPtr<CefBrowser> browser_;
  scoped_refptr<BrowserWindow> self_;  // held while the native window lives
  QPointer<QWidget> window_;
  bool popup_ = false;
  bool modal_ = false;
  bool transparent_ = false;
  float opacity_ = 1.0f;
  int32_t backgroundColor_ = -1;
  float scale_ = 1.0f;

 private:
  friend class base::RefCountedThreadSafe<BrowserWindow>;
  const uint64_t id_;
  bool registered_ = false;
};

// Device pixels of a logical length, rounded down.
int ScaleToDevice(int value, float scale);

}  // namespace client
