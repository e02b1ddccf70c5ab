/*
 * Serves cookie reads and writes over the profile's QWebEngineCookieStore. The constructor
 * connects the store's cookieAdded and cookieRemoved signals to the jar, converting each
 * QNetworkCookie to a JarCookie. It then asks the store to load every cookie, so the jar fills
 * through the same handlers. Visits read only the jar and convert each JarCookie to a CefCookie.
 * Deletions and SetCookie reach the store through queued calls, guarded by QPointer so that a
 * destroyed store is skipped. After Detach the store pointer is null, so SetCookie reports
 * failure.
 */
#include "qtcookiemanager.h"

#include "cef/task.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QUrl>

namespace cefstandin {

namespace {

// hostOnly is taken from whether the store's domain starts with a dot. An empty path becomes "/",
// and a session cookie leaves expiresMs unset.
JarCookie toJar(const QNetworkCookie& cookie) {
  JarCookie jar;
  jar.name = cookie.name().toStdString();
  jar.value = cookie.value().toStdString();
  const QString domain = cookie.domain();
  jar.hostOnly = !domain.startsWith(QLatin1Char('.'));
  jar.domain = domain.toStdString();
  jar.path = cookie.path().isEmpty() ? std::string("/") : cookie.path().toStdString();
  jar.secure = cookie.isSecure();
  jar.httpOnly = cookie.isHttpOnly();
  if (!cookie.isSessionCookie()) jar.expiresMs = cookie.expirationDate().toMSecsSinceEpoch();
  return jar;
}

// Host-only cookies keep their domain as stored, while the others get a dot in front.
CefCookie toCef(const JarCookie& jar) {
  CefCookie cookie;
  cookie.name = jar.name;
  cookie.value = jar.value;
  cookie.domain = jar.hostOnly ? jar.domain : "." + jar.domain;
  cookie.path = jar.path;
  cookie.secure = jar.secure;
  cookie.httponly = jar.httpOnly;
  // expiresMs is optional, and without it the expiry fields stay as constructed. Qt numbers the
  // days Monday 1 to Sunday 7, so the % 7 turns Sunday into 0 and leaves Monday at 1.
  if (jar.expiresMs) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(*jar.expiresMs, Qt::UTC);
    cookie.has_expires = 1;
    cookie.expires.year = when.date().year();
    cookie.expires.month = when.date().month();
    cookie.expires.day_of_week = when.date().dayOfWeek() % 7;
    cookie.expires.day_of_month = when.date().day();
    cookie.expires.hour = when.time().hour();
    cookie.expires.minute = when.time().minute();
    cookie.expires.second = when.time().second();
    cookie.expires.millisecond = when.time().msec();
  }
  return cookie;
}

// A URL that carries cookies: http(s) or ws(s) with a host.
bool cookieUrl(const CefString& text, QUrl& url) {
  url = QUrl(QString::fromStdString(text.ToString()));
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss");
}

// Wall-clock milliseconds since the epoch, the same unit as expiresMs, handed to Select with each
// read.
int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

QtCookieManager::QtCookieManager(QWebEngineCookieStore* store) : store_(store) {
  // The store is the context object, so the lambdas run in the store's thread and are disconnected
  // if the store is destroyed. Because they capture this, Detach must run before the manager goes.
  added_ = QObject::connect(store, &QWebEngineCookieStore::cookieAdded, store,
                            [this](const QNetworkCookie& cookie) { jar_.Add(toJar(cookie)); });
  removed_ = QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, store,
                              [this](const QNetworkCookie& cookie) { jar_.Remove(toJar(cookie)); });
  // The store emits cookieAdded for each loaded cookie, so the jar is filled by the handler above.
  store->loadAllCookies();
}

QtCookieManager::~QtCookieManager() = default;

void QtCookieManager::Detach() {
  QObject::disconnect(added_);
  QObject::disconnect(removed_);
  // From here on SetCookie returns false, and deletions made while visiting reach only the jar.
  store_.clear();
}

bool QtCookieManager::VisitUrlCookies(const CefString& url, bool includeHttpOnly,
                                      CefRefPtr<CefCookieVisitor> visitor) {
  QUrl parsed;
  // A null visitor or a URL that cannot carry cookies gives false, and the visitor is never
  // called.
  if (!visitor || !cookieUrl(url, parsed)) return false;
  const std::string path = parsed.path(QUrl::FullyEncoded).toStdString();
  return Visit(jar_.Select(parsed.scheme().toStdString(), parsed.host().toStdString(), path, includeHttpOnly, nowMs()),
               visitor);
}

bool QtCookieManager::VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) {
  if (!visitor) return false;
  return Visit(jar_.All(), visitor);
}

// The cookies are taken by value, so removing one from the jar during the visit does not disturb
// this loop. The result is true even for an empty list or an early stop.
bool QtCookieManager::Visit(std::vector<JarCookie> cookies, const CefRefPtr<CefCookieVisitor>& visitor) {
  const int total = static_cast<int>(cookies.size());
  for (int i = 0; i < total; ++i) {
    bool deleteCookie = false;
    // The visitor sees its position against a fixed total: three cookies give (0,3), (1,3) and
    // (2,3).
    const bool goOn = visitor->Visit(toCef(cookies[i]), i, total, deleteCookie);
    // The jar loses the cookie at once, so later reads no longer return it. The store's delete is
    // queued, and its cookieRemoved later runs jar_.Remove again.
    if (deleteCookie) {
      QNetworkCookie doomed(QByteArray::fromStdString(cookies[i].name), QByteArray::fromStdString(cookies[i].value));
      doomed.setDomain(QString::fromStdString(cookies[i].hostOnly ? cookies[i].domain : "." + cookies[i].domain));
      doomed.setPath(QString::fromStdString(cookies[i].path));
      jar_.Remove(cookies[i]);
      // The copy is checked again inside the queued lambda because the store may be gone by the
      // time it runs.
      QPointer<QWebEngineCookieStore> store = store_;
      if (store) QMetaObject::invokeMethod(store, [store, doomed] { if (store) store->deleteCookie(doomed); },
                                           Qt::QueuedConnection);
    }
    // The current cookie's deletion is carried out even when the visitor asks to stop at it.
    if (!goOn) break;
  }
  return true;
}

bool QtCookieManager::SetCookie(const CefString& url, const CefCookie& cookie,
                                CefRefPtr<CefSetCookieCallback> callback) {
  QUrl parsed;
  // A rejected cookie is still reported to the callback, as false.
  bool accepted = cookieUrl(url, parsed) && !cookie.name.empty();
  QNetworkCookie qt(QByteArray::fromStdString(cookie.name.ToString()), QByteArray::fromStdString(cookie.value.ToString()));
  if (accepted) {
    // A URL may set cookies of its own host and of the domains above it, no others.
    JarCookie check;
    // The domain is checked with its leading dots stripped and as a domain cookie. For example, a
    // URL host "a.b.c" with cookie domain ".b.c" is checked as "b.c" against "a.b.c", and an empty
    // domain checks the URL's own host.
    check.domain = cookie.domain.empty() ? parsed.host().toStdString() : cookie.domain.ToString();
    while (!check.domain.empty() && check.domain.front() == '.') check.domain.erase(0, 1);
    check.hostOnly = false;
    accepted = CookieJar::DomainMatches(check, parsed.host().toStdString());
    if (!cookie.domain.empty()) qt.setDomain(QString::fromStdString(cookie.domain.ToString()));
    qt.setPath(cookie.path.empty() ? QStringLiteral("/") : QString::fromStdString(cookie.path.ToString()));
    qt.setSecure(cookie.secure != 0);
    qt.setHttpOnly(cookie.httponly != 0);
    if (cookie.has_expires) {
      const CefTime& t = cookie.expires;
      // The CefTime fields are read as UTC, and day_of_week is not used.
      qt.setExpirationDate(QDateTime(QDate(t.year, t.month, t.day_of_month),
                                     QTime(t.hour, t.minute, t.second, t.millisecond), Qt::UTC));
    }
  }
  QPointer<QWebEngineCookieStore> store = store_;
  accepted = accepted && store;
  if (accepted) {
    const QUrl origin = parsed.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    // The jar changes only when the store's cookieAdded arrives, so a visit right after SetCookie
    // may not yet see the cookie.
    QMetaObject::invokeMethod(store, [store, qt, origin] { if (store) store->setCookie(qt, origin); },
                              Qt::QueuedConnection);
  }
  if (callback) {
    // The callback runs on the IO thread: directly when already there, otherwise posted. If
    // posting fails, it runs here. It reports whether the write was queued, not whether the store
    // applied it.
    if (CefCurrentlyOn(TID_IO) || !CefPostTask(TID_IO, CefCreateClosureTask([callback, accepted] {
          callback->OnComplete(accepted);
        }))) {
      callback->OnComplete(accepted);
    }
  }
  return accepted;
}

}  // namespace cefstandin
