/*
 * Keeps cookies in memory under one mutex, each identified by name, domain, path and the host-only
 * flag once normalised. Add replaces a held cookie in place and keeps its order number; a new
 * cookie gets the next one. Select filters by domain, path, scheme, HttpOnly and expiry. It
 * returns copies, longest path first, then by order.
 */
#include "cefengine/cookiejar.h"

#include <algorithm>
#include <cctype>

namespace cefstandin {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool sameCookie(const JarCookie& a, const JarCookie& b) {
  return a.name == b.name && a.domain == b.domain && a.path == b.path && a.hostOnly == b.hostOnly;
}

bool isIpAddress(const std::string& host) {
  if (host.find(':') != std::string::npos || (!host.empty() && host.front() == '[')) return true;
  return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isdigit(c) || c == '.';
  });
}

JarCookie normalised(JarCookie cookie) {
  cookie.domain = lower(cookie.domain);
  while (!cookie.domain.empty() && cookie.domain.front() == '.') cookie.domain.erase(0, 1);
  // An empty path, or one not starting with '/', becomes "/", so every stored path is non-empty.
  if (cookie.path.empty() || cookie.path.front() != '/') cookie.path = "/";
  return cookie;
}

}  // namespace

void CookieJar::Add(JarCookie cookie) {
  cookie = normalised(std::move(cookie));
  std::lock_guard<std::mutex> lock(mutex_);
  auto held = std::find_if(cookies_.begin(), cookies_.end(), [&](const JarCookie& c) { return sameCookie(c, cookie); });
  if (held != cookies_.end()) {
    cookie.order = held->order;
    *held = std::move(cookie);
    return;
  }
  cookie.order = nextOrder_++;
  cookies_.push_back(std::move(cookie));
}

void CookieJar::Remove(const JarCookie& cookie) {
  // Normalised first, so ".Example.com" removes the cookie stored as "example.com".
  JarCookie key = normalised(cookie);
  std::lock_guard<std::mutex> lock(mutex_);
  cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(), [&](const JarCookie& c) { return sameCookie(c, key); }),
                 cookies_.end());
}

void CookieJar::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  cookies_.clear();
}

bool CookieJar::DomainMatches(const JarCookie& cookie, const std::string& host) {
  const std::string h = lower(host);
  if (h == cookie.domain) return true;
  // Host-only cookies and IP hosts match only exactly. A host no longer than the domain cannot be
  // below it.
  if (cookie.hostOnly || isIpAddress(h) || h.size() <= cookie.domain.size()) return false;
  // For the domain "example.com", "a.example.com" matches. "badexample.com" does not, because no
  // dot comes before the suffix.
  return h.compare(h.size() - cookie.domain.size(), cookie.domain.size(), cookie.domain) == 0 &&
         h[h.size() - cookie.domain.size() - 1] == '.';
}

bool CookieJar::PathMatches(const std::string& cookiePath, const std::string& requestPath) {
  const std::string path = requestPath.empty() || requestPath.front() != '/' ? "/" : requestPath;
  if (path == cookiePath) return true;
  if (path.compare(0, cookiePath.size(), cookiePath) != 0) return false;
  // The cookie path "/docs" matches "/docs" and "/docs/a" but not "/docsx". The path "/docs/"
  // matches anything under it.
  return cookiePath.back() == '/' || path[cookiePath.size()] == '/';
}

std::vector<JarCookie> CookieJar::Select(const std::string& scheme, const std::string& host, const std::string& path,
                                         bool includeHttpOnly, int64_t nowMs) const {
  const std::string s = lower(scheme);
  const bool secureScheme = s == "https" || s == "wss";
  std::vector<JarCookie> selected;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const JarCookie& cookie : cookies_) {
      if (!DomainMatches(cookie, host) || !PathMatches(cookie.path, path)) continue;
      if (cookie.secure && !secureScheme) continue;
      if (cookie.httpOnly && !includeHttpOnly) continue;
      // Expired cookies are only skipped, never removed. A cookie without expiresMs never expires.
      if (cookie.expiresMs && *cookie.expiresMs <= nowMs) continue;
      selected.push_back(cookie);
    }
  }
  std::stable_sort(selected.begin(), selected.end(), [](const JarCookie& a, const JarCookie& b) {
    if (a.path.size() != b.path.size()) return a.path.size() > b.path.size();
    return a.order < b.order;
  });
  return selected;
}

std::vector<JarCookie> CookieJar::All() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<JarCookie> all = cookies_;
  std::sort(all.begin(), all.end(), [](const JarCookie& a, const JarCookie& b) { return a.order < b.order; });
  return all;
}

}  // namespace cefstandin
