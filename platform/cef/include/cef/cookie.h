#pragma once

#include "cef/cefstring.h"
#include "cef/refcount.h"

// Cookies of the engine's shared store. The store itself is the engine adapter's; it installs the global
// manager when the engine runs (cefstandin::SetGlobalCookieManager), and before that, or after the
// engine stopped, there is none.

// A calendar time in UTC; all zero means unset.
struct CefTime {
  int year = 0;
  int month = 0;  // 1..12
  int day_of_week = 0;
  int day_of_month = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

struct CefCookie {
  CefString name;
  CefString value;
  CefString domain;  // a leading "." makes it a domain cookie; without one it is the host's own
  CefString path;    // empty: "/"
  int secure = 0;
  int httponly = 0;
  CefTime creation;
  CefTime last_access;
  int has_expires = 0;  // 0: a session cookie
  CefTime expires;
};

class CefCookieVisitor : public virtual CefBaseRefCounted {
 public:
  // Once per cookie; count counts from 0 up to total - 1. False stops the visit; setting deleteCookie
  // removes the cookie visited.
  virtual bool Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) = 0;
};

class CefSetCookieCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnComplete(bool success) = 0;
};

class CefCompletionCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnComplete() = 0;
};

class CefCookieManager : public virtual CefBaseRefCounted {
 public:
  // The manager of the engine's shared store; none while the engine does not run. The callback, when
  // given, runs once the store can be used (at once when it already can).
  static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);

  // Visits the cookies that a request to the URL would send, most specific path first. False when the
  // URL is not one that carries cookies (the visitor is then not called).
  virtual bool VisitUrlCookies(const CefString& url, bool includeHttpOnly, CefRefPtr<CefCookieVisitor> visitor) = 0;
  virtual bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) = 0;
  // Stores the cookie for the URL; the callback, when given, gets the outcome. False for a cookie the URL
  // may not set (its domain does not match the URL's host) or a URL that takes no cookies.
  virtual bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefSetCookieCallback> callback) = 0;
};

namespace cefstandin {

// Installs (or, with none, removes) the manager that GetGlobalManager hands out.
void SetGlobalCookieManager(CefRefPtr<CefCookieManager> manager);

}  // namespace cefstandin
