/*
 * Implements the windowed handler. Its constructor creates a StdWindowWin, and every operation
 * reaches that window through OwnWindow, which yields it only while it really is one. Creation and
 * close follow the base order: the base hears creation before the window, and the window hears
 * close before the base.
 */
#include "browser/client_handler_std.h"

#include "browser/std_window_win.h"

namespace client {

ClientHandlerStd::ClientHandlerStd(scoped_refptr<BrowserViewContext> context) : ClientHandler(std::move(context)) {
  browserWindow_ = new StdWindowWin(this);
}

scoped_refptr<BrowserWindow> ClientHandlerStd::OwnWindow() const {
  // Any other window kind counts as none.
  if (!browserWindow_ || !dynamic_cast<StdWindowWin*>(browserWindow_.get())) return nullptr;
  return browserWindow_;
}

void ClientHandlerStd::SetDeviceScaleFactor(float factor) {
  if (auto window = OwnWindow()) window->SetDeviceScaleFactor(factor);
  deviceScaleFactor_ = factor;
}

void ClientHandlerStd::CreateBrowser() {
  auto window = OwnWindow();
  if (!window) return;
  // A refused creation releases the view, handler and window from one another.
  if (!window->CreateBrowser(parentWindow_.data(), BrowserSettingsFromSwitches())) OnBrowserRefused();
}

void ClientHandlerStd::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  ClientHandler::OnAfterCreated(browser);
  if (auto window = OwnWindow()) window->OnAfterCreated(browser);
}

void ClientHandlerStd::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  if (auto window = OwnWindow()) window->OnBeforeClose(browser);
  ClientHandler::OnBeforeClose(browser);
}

}  // namespace client
