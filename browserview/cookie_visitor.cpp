/*
 * Connects the engine's global cookie manager to a host window. SetCookie reposts itself to the IO
 * thread before it writes. GetCookie stores the target window in an atomic and, when on the IO
 * thread, starts a visit whose Visit callbacks post one notification per cookie to that window.
 * The atomic is the only state that the GetCookie caller and the visiting callbacks share.
 */
#include "cookie_visitor.h"

#include "browser/host_notifier.h"
#include "browser/notification_text.h"
#include "cef/task.h"

void CookieVisitor::SetCookie(const std::string& url, const CefCookie& cookie,
                              CefRefPtr<CefSetCookieCallback> callback) {
  if (!CefCurrentlyOn(TID_IO)) {
    // The counted reference keeps the visitor alive until the posted closure runs.
    CefRefPtr<CookieVisitor> self(this);
    CefPostTask(TID_IO, CefCreateClosureTask([self, url, cookie, callback] { self->SetCookie(url, cookie, callback); }));
    return;
  }
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  if (manager) manager->SetCookie(url, cookie, callback);
}

void CookieVisitor::GetCookie(const std::string& url, platform::MessageWindow window) {
  window_.store(window);
  if (!CefCurrentlyOn(TID_IO)) return;
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  if (manager) manager->VisitUrlCookies(url, true, this);
}

bool CookieVisitor::Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) {
  const platform::MessageWindow window = window_.load();
  if (!cookie.name.empty() && !cookie.value.empty() && window != 0) {
    browserview::PostBrowserNotification(window, WM_BROWSER_COOKIE,
                                         browserview::CookieNotifyText(cookie.name, cookie.value));
  }
  // Returning true lets the visit continue through every remaining cookie.
  return true;
}
