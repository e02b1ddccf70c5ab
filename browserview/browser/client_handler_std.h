#pragma once

#include "browser/client_handler.h"

namespace client {

class StdWindowWin;

// The client handler of a windowed browser: its browser window is a StdWindowWin.
class ClientHandlerStd : public ClientHandler {
 public:
  explicit ClientHandlerStd(scoped_refptr<BrowserViewContext> context);

  void SetDeviceScaleFactor(float factor) override;
  void CreateBrowser() override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

 private:
  ~ClientHandlerStd() override = default;
  // The window as this kind's own; none when there is none.
  scoped_refptr<BrowserWindow> OwnWindow() const;

  IMPLEMENT_REFCOUNTING(ClientHandlerStd);
};

}  // namespace client
