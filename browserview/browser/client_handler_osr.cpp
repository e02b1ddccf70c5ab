/*
 * Implements the off-screen handler. The constructor reads the process-wide scale switch and
 * creates an OsrWindowWin. Every render callback then looks that window up through OffscreenWindow
 * and answers from its widget's geometry, translating between the view's logical units and the
 * widget's pixels with the window's scale factor. When there is no window or no widget, the
 * callbacks return false or do nothing. Creation and close are passed on to the window in the same
 * order as the base class uses.
 */
#include "browser/client_handler_osr.h"

#include "browser/browser_window.h"
#include "browser/osr_window_win.h"
#include "browser/util_win.h"
#include "switchkeys.h"
#include "xcefsetting.h"

#include <QCursor>
#include <QWidget>

#include <sstream>

namespace client {

ClientHandlerOsr::ClientHandlerOsr(scoped_refptr<BrowserViewContext> context) : ClientHandler(std::move(context)) {
  XCefSetting* process = XCefSetting::IniStance();
  if (process->HasSwitch(switches::kDeviceScaleFactor)) {
    float factor = 0.0f;
    // A switch value of "1.5" gives 1.5. Values such as "abc", "0" or "-2" fail the check and
    // leave the factor at 1.0.
    std::istringstream in(process->GetSwitchValue(switches::kDeviceScaleFactor));
    if (in >> factor && factor > 0.0f) deviceScaleFactor_ = factor;  // no number: unscaled
  }
  // The window keeps this handler, and the handler keeps the window in browserWindow_.
  browserWindow_ = new OsrWindowWin(this);
}

scoped_refptr<OsrWindowWin> ClientHandlerOsr::OffscreenWindow() const {
  // The cast yields null when browserWindow_ is empty or holds another window kind, so every
  // caller below must handle a null result.
  auto* window = dynamic_cast<OsrWindowWin*>(browserWindow_.get());
  return window ? scoped_refptr<OsrWindowWin>(window) : nullptr;
}

void ClientHandlerOsr::SetDeviceScaleFactor(float factor) {
  // The window is told first, so it already has the new factor when the engine next asks for
  // geometry.
  if (auto window = OffscreenWindow()) window->SetDeviceScaleFactor(factor);
  deviceScaleFactor_ = factor;
}

void ClientHandlerOsr::CreateBrowser() {
  auto window = OffscreenWindow();
  if (!window) return;
  // A refused creation must release the view, the handler and the window from one another, as
  // OnBrowserRefused does.
  if (!window->CreateBrowser(parentWindow_.data(), BrowserSettingsFromSwitches())) OnBrowserRefused();
}

void ClientHandlerOsr::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  ClientHandler::OnAfterCreated(browser);
  if (auto window = OffscreenWindow()) window->OnAfterCreated(browser);
}

void ClientHandlerOsr::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  if (auto window = OffscreenWindow()) window->OnBeforeClose(browser);
  ClientHandler::OnBeforeClose(browser);
}

bool ClientHandlerOsr::GetRootScreenRect(CefRefPtr<CefBrowser>, CefRect& rect) {
  auto window = OffscreenWindow();
  if (!window) {
    LOG(INFO) << "GetRootScreenRect Failed.";
    return false;
  }
  QWidget* widget = window->GetWindowHandle();
  if (!widget) return false;
  // The root rectangle is the widget's global origin together with its unscaled pixel size.
  const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
  rect = CefRect(origin.x(), origin.y(), widget->width(), widget->height());
  return true;
}

bool ClientHandlerOsr::GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) {
  auto window = OffscreenWindow();
  if (!window) {
    LOG(INFO) << "GetViewRect Failed.";
    return false;
  }
  QWidget* widget = window->GetWindowHandle();
  if (!widget) return false;
  const float scale = window->GetDeviceScaleFactor();
  // The engine lays out the view in logical units, so the widget's pixel size is divided through
  // ScaleToLogical using the window's factor.
  rect = CefRect(0, 0, ScaleToLogical(widget->width(), scale), ScaleToLogical(widget->height(), scale));
  return true;
}

bool ClientHandlerOsr::GetScreenPoint(CefRefPtr<CefBrowser>, int viewX, int viewY, int& screenX, int& screenY) {
  auto window = OffscreenWindow();
  if (!window) {
    LOG(INFO) << "GetScreenPoint Failed.";
    return false;
  }
  QWidget* widget = window->GetWindowHandle();
  if (!widget) return false;
  const float scale = window->GetDeviceScaleFactor();
  // The reverse of GetViewRect: the view point goes back to widget pixels through ScaleToDevice,
  // then to global coordinates.
  const QPoint screen = widget->mapToGlobal(QPoint(ScaleToDevice(viewX, scale), ScaleToDevice(viewY, scale)));
  screenX = screen.x();
  screenY = screen.y();
  return true;
}

bool ClientHandlerOsr::GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screenInfo) {
  auto window = OffscreenWindow();
  if (!window) {
    LOG(INFO) << "GetScreenInfo Failed.";
    return false;
  }
  if (!window->GetWindowHandle()) return false;
  CefRect view;
  GetViewRect(browser, view);
  // The host paints "Custom" frames itself: they come unscaled, and it scales them.
  screenInfo.device_scale_factor = window->IsCustom() ? 1.0f : window->GetDeviceScaleFactor();
  // The screen and its available area are both reported as the view rectangle.
  screenInfo.rect = view;
  screenInfo.available_rect = view;
  return true;
}

void ClientHandlerOsr::OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const RectList& dirtyRects,
                               const void* buffer, int width, int height) {
  if (auto window = OffscreenWindow()) window->PaintFrame(browser, type, dirtyRects, buffer, width, height);
}

void ClientHandlerOsr::OnCursorChange(CefRefPtr<CefBrowser>, int cursor) {
  auto window = OffscreenWindow();
  QWidget* widget = window ? window->GetWindowHandle() : nullptr;
  if (!widget) return;
  // Only the window under the pointer shows the page's cursor.
  if (!widget->rect().contains(widget->mapFromGlobal(QCursor::pos()))) return;
  widget->setCursor(QCursor(static_cast<Qt::CursorShape>(cursor)));
}

// Returning false tells the engine that no drag was started, so page drags do not run.
bool ClientHandlerOsr::StartDragging(CefRefPtr<CefBrowser>) { return false; }

}  // namespace client
