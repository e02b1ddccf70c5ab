#pragma once

#include "browser/client_handler.h"

namespace client {

class OsrWindowWin;

// The client handler of an off-screen browser: its browser window is an OsrWindowWin, and it is the
// engine's render handler, answering for the view's size, screen and scale from that window and handing
// it the frames.
class ClientHandlerOsr : public ClientHandler, public CefRenderHandler {
 public:
  explicit ClientHandlerOsr(scoped_refptr<BrowserViewContext> context);

  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  void SetDeviceScaleFactor(float factor) override;
  void CreateBrowser() override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefRenderHandler
  bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX, int& screenY) override;
  bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screenInfo) override;
  void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const RectList& dirtyRects, const void* buffer,
               int width, int height) override;
  void OnCursorChange(CefRefPtr<CefBrowser> browser, int cursor) override;
  bool StartDragging(CefRefPtr<CefBrowser> browser) override;

  // The window as an off-screen one; none when the handler has none.
  scoped_refptr<OsrWindowWin> OffscreenWindow() const;

 private:
  ~ClientHandlerOsr() override = default;

  IMPLEMENT_REFCOUNTING(ClientHandlerOsr);
};

}  // namespace client
