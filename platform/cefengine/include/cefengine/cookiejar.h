#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A copy of the engine's cookie store, fed by the store's change signals, that tells which cookies a
// request to a URL carries (the store itself only lists all of them). Any thread.
namespace cefstandin {

struct JarCookie {
  std::string name;
  std::string value;
  std::string domain;  // lower case, without a leading "."
  bool hostOnly = true;  // sent to the domain's own host only (no "." before it in the store)
  std::string path = "/";
  bool secure = false;
  bool httpOnly = false;
  std::optional<int64_t> expiresMs;  // milliseconds since the epoch; none for a session cookie
  uint64_t order = 0;                // creation order in the jar
};

class CookieJar {
 public:
  // Adds the cookie, replacing the one of the same name, domain and path (keeping its creation order).
  void Add(JarCookie cookie);
  // Removes the cookie of that name, domain and path, if held.
  void Remove(const JarCookie& cookie);
  void Clear();

  // The cookies RFC 6265 sends with a request to the URL's parts: domain-matching, path-matching, secure
  // ones only over a secure scheme, not expired at nowMs; longer paths first, then earlier ones.
  std::vector<JarCookie> Select(const std::string& scheme, const std::string& host, const std::string& path,
                                bool includeHttpOnly, int64_t nowMs) const;
  std::vector<JarCookie> All() const;

  static bool DomainMatches(const JarCookie& cookie, const std::string& host);
  static bool PathMatches(const std::string& cookiePath, const std::string& requestPath);

 private:
  mutable std::mutex mutex_;
  std::vector<JarCookie> cookies_;
  uint64_t nextOrder_ = 1;
};

}  // namespace cefstandin
