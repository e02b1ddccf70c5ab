#pragma once

#include "cef/cookie.h"
#include "cefengine/cookiejar.h"

#include <QMetaObject>
#include <QPointer>
#include <QWebEngineCookieStore>

// The engine's global cookie manager over the profile's QWebEngineCookieStore. Writes go to the store on
// the UI thread; reads come from a jar that the store's change signals keep current, so they work on any
// thread (the callers visit on the IO thread).
namespace cefstandin {

class QtCookieManager final : public CefCookieManager {
 public:
  // UI thread: follows the store from now on and asks it for every cookie it holds.
  explicit QtCookieManager(QWebEngineCookieStore* store);

  // UI thread: stops following the store.
  void Detach();

  bool VisitUrlCookies(const CefString& url, bool includeHttpOnly, CefRefPtr<CefCookieVisitor> visitor) override;
  bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) override;
  bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefSetCookieCallback> callback) override;

 private:
  ~QtCookieManager() override;
  bool Visit(std::vector<JarCookie> cookies, const CefRefPtr<CefCookieVisitor>& visitor);

  QPointer<QWebEngineCookieStore> store_;
  QMetaObject::Connection added_;
  QMetaObject::Connection removed_;
  CookieJar jar_;

  IMPLEMENT_REFCOUNTING(QtCookieManager);
};

}  // namespace cefstandin
