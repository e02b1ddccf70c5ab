#include "cef/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseCase {
  const char* input;
  bool valid;
  const char* full_url;
  const char* scheme;
  const char* host;
  const char* port;
  const char* path;
  const char* query;
};

TEST(EngineUrl, ParsesIntoCanonicalParts) {
  const ParseCase cases[] = {
      {"http://example.com", true, "http://example.com/", "http", "example.com", "", "/", ""},
      {"HTTP://Example.COM:80/a/b.js?v=2#top", true, "http://example.com/a/b.js?v=2#top", "http", "example.com", "",
       "/a/b.js", "v=2"},
      {"https://h:8443/x?", true, "https://h:8443/x?", "https", "h", "8443", "/x", ""},
      {"https://h:443/", true, "https://h/", "https", "h", "", "/", ""},
      {"http://h:0080/", true, "http://h/", "http", "h", "", "/", ""},
      {"  http://h/a b\t\n  ", true, "http://h/a%20b", "http", "h", "", "/a%20b", ""},
      {"http://h/a/./b/../c", true, "http://h/a/c", "http", "h", "", "/a/c", ""},
      {"http://h/a/%2E%2e/c/.", true, "http://h/c/", "http", "h", "", "/c/", ""},
      {"http://h/../../x", true, "http://h/x", "http", "h", "", "/x", ""},
      {"http:\\\\h\\a\\b", true, "http://h/a/b", "http", "h", "", "/a/b", ""},
      {"http://h/%41%2f\"<>`{}", true, "http://h/A%2f%22%3C%3E%60%7B%7D", "http", "h", "", "/A%2f%22%3C%3E%60%7B%7D",
       ""},
      {"http://h/?q=a b'\"", true, "http://h/?q=a%20b%27%22", "http", "h", "", "/", "q=a%20b%27%22"},
      {"http://h/\xe4\xb8\xad", true, "http://h/%E4%B8%AD", "http", "h", "", "/%E4%B8%AD", ""},
      {"http://\xe4\xb8\xad\xe6\x96\x87.com/", true, "http://xn--fiq228c.com/", "http", "xn--fiq228c.com", "", "/", ""},
      {"http://0x7f.1/", true, "http://127.0.0.1/", "http", "127.0.0.1", "", "/", ""},
      {"http://192.168.0.1:8080/", true, "http://192.168.0.1:8080/", "http", "192.168.0.1", "8080", "/", ""},
      {"http://[::1]:99/", true, "http://[::1]:99/", "http", "[::1]", "99", "/", ""},
      {"http://user:pw@h/", true, "http://user:pw@h/", "http", "h", "", "/", ""},
      {"file:///C:/dir/a.txt", true, "file:///C:/dir/a.txt", "file", "", "", "/C:/dir/a.txt", ""},
      {"data:text/html,<b>hi</b>", true, "data:text/html,<b>hi</b>", "data", "", "", "text/html,<b>hi</b>", ""},
      {"about:blank", true, "about:blank", "about", "", "", "blank", ""},
      {"", false, "", "", "", "", "", ""},
      {"/relative/path", false, "", "", "", "", "", ""},
      {"http://", false, "", "", "", "", "", ""},
      {"http://h:99999/", false, "", "", "", "", "", ""},
      {"http://h:8x/", false, "", "", "", "", "", ""},
      {"http://a b/", false, "", "", "", "", "", ""},
      {"http://256.1.1.1/", false, "", "", "", "", "", ""},
      {"1http://h/", false, "", "", "", "", "", ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.input);
    CefURLParts parts;
    ASSERT_EQ(CefParseURL(c.input, parts), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(parts.full_url.ToString(), c.full_url);
    EXPECT_EQ(parts.scheme.ToString(), c.scheme);
    EXPECT_EQ(parts.host.ToString(), c.host);
    EXPECT_EQ(parts.port.ToString(), c.port);
    EXPECT_EQ(parts.path.ToString(), c.path);
    EXPECT_EQ(parts.query.ToString(), c.query);
  }
}

TEST(EngineUrl, KeepsUserPasswordAndOrigin) {
  CefURLParts parts;
  ASSERT_TRUE(CefParseURL("https://me:secret@Host.example:8443/p?q#f", parts));
  EXPECT_EQ(parts.username.ToString(), "me");
  EXPECT_EQ(parts.password.ToString(), "secret");
  EXPECT_EQ(parts.origin.ToString(), "https://host.example:8443/");
}

TEST(EngineUrl, CreatesFromSpecOrFromParts) {
  CefURLParts parts;
  ASSERT_TRUE(CefParseURL("http://u:p@h:8080/a/b?x=1#frag", parts));
  CefString url;
  ASSERT_TRUE(CefCreateURL(parts, url));
  EXPECT_EQ(url.ToString(), "http://u:p@h:8080/a/b?x=1#frag");

  parts.full_url.clear();
  parts.host = "Other";
  ASSERT_TRUE(CefCreateURL(parts, url));
  EXPECT_EQ(url.ToString(), "http://u:p@other:8080/a/b?x=1");

  parts.query.clear();
  ASSERT_TRUE(CefCreateURL(parts, url));
  EXPECT_EQ(url.ToString(), "http://u:p@other:8080/a/b");

  CefURLParts noHost;
  noHost.scheme = "http";
  noHost.path = "/a";
  EXPECT_FALSE(CefCreateURL(noHost, url));

  CefURLParts badHost = parts;
  badHost.host = "a b";
  EXPECT_FALSE(CefCreateURL(badHost, url));
}

TEST(EngineUrl, MegabyteDataUrlParsesInOnePass) {
  const std::string url = "data:text/plain;base64," + std::string(1 << 20, 'A');
  CefURLParts parts;
  ASSERT_TRUE(CefParseURL(url, parts));
  EXPECT_EQ(parts.path.length(), url.size() - 5);
}

}  // namespace
