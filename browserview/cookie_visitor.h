#pragma once

#include "cef/cookie.h"
#include "platform/postedmessage.h"

#include <atomic>
#include <string>

// Sets cookies in the engine's shared store and reports a URL's cookies to a host window, one cookie
// notification each. The store is reached on the engine's IO thread only.
class CookieVisitor : public CefCookieVisitor {
 public:
  CookieVisitor() = default;

  // Stores the cookie on the IO thread; from any other thread the call is posted there and returns at once.
  void SetCookie(const std::string& url, const CefCookie& cookie, CefRefPtr<CefSetCookieCallback> callback);
  // Visits the URL's cookies for the window. Must run on the IO thread; elsewhere it only keeps the window.
  void GetCookie(const std::string& url, platform::MessageWindow window);

  /* CefCookieVisitor */
  bool Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) override;

 private:
  std::atomic<platform::MessageWindow> window_{0};

  IMPLEMENT_REFCOUNTING(CookieVisitor);
};
