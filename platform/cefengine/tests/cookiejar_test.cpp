/*
 * Tests how the cookie jar chooses and orders cookies for a request, and how it replaces and
 * removes them. The `cookie` helper builds each cookie with a value made from its name. The
 * `names` helper reduces a selection to its names, so a whole ordered result can be compared in
 * one check. The first test runs a table of scheme, host, path and httpOnly cases against one jar
 * at time 5000. The second checks that replacement and removal match on name, domain and path
 * together.
 */
#include "cefengine/cookiejar.h"

#include <gtest/gtest.h>

namespace {

using cefstandin::CookieJar;
using cefstandin::JarCookie;

JarCookie cookie(const std::string& name, const std::string& domain, bool hostOnly, const std::string& path = "/",
                 bool secure = false, bool httpOnly = false) {
  JarCookie c;
  c.name = name;
  // Each value differs by name, so the replacement test can see which copy of "a" was kept.
  c.value = "v-" + name;
  c.domain = domain;
  c.hostOnly = hostOnly;
  c.path = path;
  c.secure = secure;
  c.httpOnly = httpOnly;
  return c;
}

std::vector<std::string> names(const std::vector<JarCookie>& cookies) {
  std::vector<std::string> result;
  for (const auto& c : cookies) result.push_back(c.name);
  return result;
}

TEST(CookieJar, SelectsByDomainPathAndSecurity) {
  CookieJar jar;
  jar.Add(cookie("host", "www.example.com", true));
  jar.Add(cookie("domain", ".Example.com", false));
  jar.Add(cookie("other", "example.org", false));
  jar.Add(cookie("deep", "www.example.com", true, "/docs"));
  jar.Add(cookie("deeper", "www.example.com", true, "/docs/api/"));
  jar.Add(cookie("secure", "www.example.com", true, "/", true));
  jar.Add(cookie("httponly", "www.example.com", true, "/", false, true));
  JarCookie expired = cookie("expired", "www.example.com", true);
  // 1000 is earlier than the time 5000 given to Select, so "expired" appears in no expected list.
  expired.expiresMs = 1000;
  jar.Add(expired);

  struct Case {
    const char* scheme;
    const char* host;
    const char* path;
    bool httpOnly;
    std::vector<std::string> expected;
  };
  // The expected lists show that longer paths come first ("deeper" before "deep") and that equal
  // paths keep the order they were added. Hosts match regardless of case, plain http leaves out
  // "secure", httpOnly false leaves out "httponly", and an empty path selects like "/".
  const Case cases[] = {
      {"http", "www.example.com", "/", true, {"host", "domain", "httponly"}},
      {"https", "www.example.com", "/", true, {"host", "domain", "secure", "httponly"}},
      {"http", "www.example.com", "/", false, {"host", "domain"}},
      {"http", "WWW.EXAMPLE.COM", "/docs/api/x", false, {"deeper", "deep", "host", "domain"}},
      {"http", "www.example.com", "/docs", false, {"deep", "host", "domain"}},
      {"http", "www.example.com", "/docsx", false, {"host", "domain"}},  // "/docs" is no prefix of a segment
      {"http", "a.www.example.com", "/", false, {"domain"}},             // host cookies stay on their host
      {"http", "example.com", "/", false, {"domain"}},
      {"http", "badexample.com", "/", false, {}},
      {"http", "example.org", "/", false, {"other"}},
      {"http", "www.example.com", "", false, {"host", "domain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + "://" + c.host + c.path);
    EXPECT_EQ(names(jar.Select(c.scheme, c.host, c.path, c.httpOnly, 5000)), c.expected);
  }
}

TEST(CookieJar, ReplacesAndRemovesBySameNameDomainAndPath) {
  CookieJar jar;
  jar.Add(cookie("a", "127.0.0.1", true));
  jar.Add(cookie("b", "127.0.0.1", true));
  JarCookie again = cookie("a", "127.0.0.1", true);
  again.value = "中文值";
  jar.Add(again);
  auto selected = jar.Select("http", "127.0.0.1", "/page", true, 0);
  ASSERT_EQ(names(selected), (std::vector<std::string>{"a", "b"}));  // the replacement keeps its place
  EXPECT_EQ(selected[0].value, "中文值");
  // A different path makes this a separate cookie, so the Remove below deletes only the "/" one.
  jar.Add(cookie("a", "127.0.0.1", true, "/other"));
  jar.Remove(cookie("a", "127.0.0.1", true));
  EXPECT_EQ(names(jar.Select("http", "127.0.0.1", "/", true, 0)), (std::vector<std::string>{"b"}));
  // The "/other" cookie sorts before "b" because its path is longer.
  EXPECT_EQ(names(jar.Select("http", "127.0.0.1", "/other", true, 0)), (std::vector<std::string>{"a", "b"}));
  // An IP address never domain-matches a parent.
  jar.Add(cookie("ip", "0.0.1", false));
  EXPECT_EQ(names(jar.Select("http", "127.0.0.1", "/", true, 0)), (std::vector<std::string>{"b"}));
  jar.Clear();
  EXPECT_TRUE(jar.All().empty());
}

}  // namespace
