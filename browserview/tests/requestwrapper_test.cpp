/*
 * Covers the URL helpers behind request wrappers: getters that split a URL into parts, file name
 * and MIME type, a canonical sorted query, cache names built from mode letters, and setters that
 * rewrite one part of a CefRequest's URL. BrowserLog captures log output so tests can check the
 * lines written for empty, unparsable and token-bearing URLs. The last tests check which URL an
 * XRequestWrapper reports for a word and how its value store behaves.
 */
#include "requestfixtures.h"
#include "resource/xrequestwrapper.h"

#include <gtest/gtest.h>

namespace {

using namespace requesttest;

// Scheme and host come back lower-case, the host without its port, while the path keeps its case.
// The fragment is everything after the first '#', so "p#x#y" gives "x#y". The file name is the
// last path segment, or index.html when the path ends in '/' or the URL does not parse; the MIME
// type follows its extension in any case, else text/html, so the dot in folder "a.b" does not
// count.
TEST(RequestWrapperUrl, PartsOfUrls) {
  const struct {
    const char* url;
    const char* scheme;
    const char* host;
    const char* path;
    const char* query;
    const char* fragment;
    const char* fileName;
    const char* mimeType;
  } cases[] = {
      {"https://h/a/b.js?v=2", "https", "h", "/a/b.js", "v=2", "", "b.js", "application/javascript"},
      {"HTTP://CDN.Example:8080/x/Style.CSS?b=1#top", "http", "cdn.example", "/x/Style.CSS", "b=1", "top",
       "Style.CSS", "text/css"},
      {"https://h/a/", "https", "h", "/a/", "", "", "index.html", "text/html"},
      {"https://h", "https", "h", "/", "", "", "index.html", "text/html"},
      {"https://h/api/data", "https", "h", "/api/data", "", "", "data", "text/html"},
      {"https://h/a.b/file", "https", "h", "/a.b/file", "", "", "file", "text/html"},
      {"https://h/p#x#y", "https", "h", "/p", "", "x#y", "p", "text/html"},
      {"https://h/img.PNG", "https", "h", "/img.PNG", "", "", "img.PNG", "image/png"},
      {"not a url", "", "", "", "", "", "index.html", "text/html"},
      {"", "", "", "", "", "", "index.html", "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(GetSchemeFromUrl(c.url), c.scheme);
    EXPECT_EQ(GetHostFromUrl(c.url), c.host);
    EXPECT_EQ(GetPathFromUrl(c.url), c.path);
    EXPECT_EQ(GetQueryFromUrl(c.url), c.query);
    EXPECT_EQ(GetFragmentFromUrl(c.url), c.fragment);
    EXPECT_EQ(GetFileNameFromUrl(c.url), c.fileName);
    EXPECT_EQ(GetMimeTypeFromUrl(c.url), c.mimeType);
  }
}

// Each getter answers "" for both inputs and logs one line for each; the query getter's failure
// line carries a different name from its empty-input line, so both are listed exactly.
TEST(RequestWrapperUrl, GettersLogEmptyAndUnparsableUrls) {
  const BrowserLog log;
  const struct {
    std::string (*getter)(const std::string&);
    const char* emptyLine;
    const char* failureLine;
  } cases[] = {
      {GetSchemeFromUrl, "GetSchemeFromUrl from empty url.", "GetSchemeFromUrl CefParseURL failed.bad url"},
      {GetHostFromUrl, "GetHostFromUrl from empty url.", "GetHostFromUrl CefParseURL failed.bad url"},
      {GetPathFromUrl, "GetPathFromUrl from empty url.", "GetPathFromUrl CefParseURL failed.bad url"},
      {GetQueryFromUrl, "GetQueryFromUrl from empty url.", "GetQueryStringFromUrl CefParseURL failed.bad url"},
  };
  for (const auto& c : cases) {
    // Clearing between rows means each row sees only the lines its own getter wrote.
    log.clear();
    EXPECT_EQ(c.getter(""), "");
    EXPECT_EQ(c.getter("bad url"), "");
    EXPECT_TRUE(log.has(c.emptyLine)) << log.text();
    EXPECT_TRUE(log.has(c.failureLine)) << log.text();
  }
}

// A pair survives only when splitting it on '=' with empty pieces dropped leaves a key and a
// value: "c", "a=", "=b" and "a=b=c" go, while "a==b" becomes "a=b". The first value of a repeated
// key wins, and keys sort by byte value, so "B" (0x42) precedes "_" (0x5F), which precedes "a"
// (0x61).
TEST(RequestWrapperUrl, CanonicalQueries) {
  const struct {
    const char* query;
    const char* sorted;
  } cases[] = {
      {"", ""},
      {"b=2&a=1&&c", "a=1&b=2"},
      {"b=2&a=1&a=3", "a=1&b=2"},
      {"a=&=b&a=b=c&x=1", "x=1"},
      {"a==b", "a=b"},
      {"B=1&a=2&_=3", "B=1&_=3&a=2"},
  };
  for (const auto& c : cases) {
    const std::string url = std::string("https://h/p") + (*c.query ? "?" : "") + c.query;
    EXPECT_EQ(GetSortedQueryFromUrl(url), c.sorted) << c.query;
  }
  // With false, empty pieces stay, including the one after a trailing comma; with true they are
  // dropped; empty input gives no pieces.
  EXPECT_EQ(SplitString("", ',', false).size(), 0u);
  EXPECT_EQ(SplitString("a,,b,", ',', false), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(SplitString("a,,b,", ',', true), (std::vector<std::string>{"a", "b"}));
}

// Letters s, h, p, q and f pick scheme with "://", host, path, sorted query with '?' and fragment
// with '#', in any order or case. An empty mode, unknown letters, or parts that yield nothing give
// the whole URL, as "q" without a query shows. Mode "url", in any case, takes urlNameMode from the
// query and, with includeQueryKey=v, keeps only v's pair, so "pq" gives "/a/b.js?v=3"; without
// urlNameMode the whole URL is used.
TEST(RequestWrapperUrl, CacheNames) {
  const std::string plain = "https://h/a/b.js?v=2";
  const std::string chosen = "https://h/a/b.js?urlNameMode=p&includeQueryKey=v&v=3&t=9";
  const std::string chosenPq = "https://h/a/b.js?urlNameMode=pq&includeQueryKey=v&v=3&t=9";
  const struct {
    std::string url;
    const char* mode;
    std::string name;
  } cases[] = {
      {plain, "hp", "h/a/b.js"},
      {plain, "SHPQ", plain},
      {plain, "qphs", plain},
      {plain, "", plain},
      {plain, "xyz", plain},
      {plain, "s", "https://"},
      {"https://h/a/b.js", "q", "https://h/a/b.js"},
      {"https://h/a/b.js#frag", "pf", "/a/b.js#frag"},
      {"https://h/a/b.js?b=2&a=1", "pq", "/a/b.js?a=1&b=2"},
      {chosen, "url", "/a/b.js"},
      {chosen, "URL", "/a/b.js"},
      {chosenPq, "url", "/a/b.js?v=3"},
      {plain, "url", plain},
      {"https://h/a/b.js?urlNameMode=q&v=3", "url", "?urlNameMode=q&v=3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetNameFromUrl(c.url, c.mode), c.name) << c.url << " mode " << c.mode;
  }
}

// Each setter replaces one component and keeps user, password, port and the rest; an empty query
// or fragment drops its '?' or '#' too.
TEST(RequestWrapperUrl, SettersRewriteOnePartAndKeepTheRest) {
  const std::string url = "http://user:pw@h.example:8080/a/b.js?b=1#top";
  const struct {
    void (*setter)(const std::string&, CefRefPtr<CefRequest>);
    const char* value;
    const char* result;
  } cases[] = {
      {SetHost, "img.example", "http://user:pw@img.example:8080/a/b.js?b=1#top"},
      {SetHost, "10.0.0.1", "http://user:pw@10.0.0.1:8080/a/b.js?b=1#top"},
      {SetScheme, "https", "https://user:pw@h.example:8080/a/b.js?b=1#top"},
      {SetPath, "/c/d.css", "http://user:pw@h.example:8080/c/d.css?b=1#top"},
      {SetQuery, "x=9&a=1", "http://user:pw@h.example:8080/a/b.js?x=9&a=1#top"},
      {SetQuery, "", "http://user:pw@h.example:8080/a/b.js#top"},
      {SetFragment, "end", "http://user:pw@h.example:8080/a/b.js?b=1#end"},
      {SetFragment, "", "http://user:pw@h.example:8080/a/b.js?b=1"},
  };
  for (const auto& c : cases) {
    CefRefPtr<CefRequest> request = makeRequest(url);
    c.setter(c.value, request);
    EXPECT_EQ(request->GetURL().ToString(), c.result) << c.value;
  }
}

// On an empty or unparsable URL each setter leaves the request as it was and logs its own name
// with the reason. A host with a space gets past parsing but fails when the URL is rebuilt, so
// SetHost logs the CefCreateURL failure and keeps the original.
TEST(RequestWrapperUrl, SettersLogAndLeaveTheUrlOnFailure) {
  const BrowserLog log;
  const struct {
    void (*setter)(const std::string&, CefRefPtr<CefRequest>);
    const char* name;
  } cases[] = {{SetScheme, "SetScheme"}, {SetHost, "SetHost"}, {SetPath, "SetPath"}, {SetQuery, "SetQuery"},
               {SetFragment, "SetFragment"}};
  for (const auto& c : cases) {
    log.clear();
    CefRefPtr<CefRequest> empty = makeRequest("");
    c.setter("x", empty);
    EXPECT_EQ(empty->GetURL().ToString(), "");
    EXPECT_TRUE(log.has(std::string(c.name) + " to empty url.")) << log.text();

    CefRefPtr<CefRequest> bad = makeRequest("no url");
    c.setter("x", bad);
    EXPECT_EQ(bad->GetURL().ToString(), "no url");
    EXPECT_TRUE(log.has(std::string(c.name) + " CefParseURL failed.no url")) << log.text();
  }
  CefRefPtr<CefRequest> request = makeRequest("https://h/a?q=1#f");
  SetHost("bad host", request);
  EXPECT_EQ(request->GetURL().ToString(), "https://h/a?q=1#f");
  EXPECT_TRUE(log.has("SetHost CefCreateURL failed.https://h/a?q=1#f")) << log.text();
}

// "browser" and "frame" select the main frame's and the request frame's URL; any other word,
// including "Frame" and "", gives the request URL with no log line.
TEST(RequestWrapper, ChoosesItsUrlByTheWordAndKeepsValues) {
  const BrowserLog log;
  scoped_refptr<XRequestWrapper> wrapper = makeWrapper("https://res.example/a.js");
  EXPECT_EQ(wrapper->GetUrl("browser"), "https://main.example/index.html");
  EXPECT_EQ(wrapper->GetUrl("frame"), "https://page.example/frame.html");
  EXPECT_EQ(wrapper->GetUrl("Frame"), "https://res.example/a.js");
  EXPECT_EQ(wrapper->GetUrl(""), "https://res.example/a.js");
  EXPECT_EQ(log.text(), "");

  // A browser with no main frame and a wrapper with no frame make both words fall back to the
  // request URL, each with its own log line.
  CefRefPtr<CefBrowser> noMain = new FakeBrowser(4, nullptr);
  scoped_refptr<XRequestWrapper> orphan = new XRequestWrapper(makeRequest("https://res.example/b.js"), noMain, nullptr);
  EXPECT_EQ(orphan->GetUrl("browser"), "https://res.example/b.js");
  EXPECT_TRUE(log.has("get browser url is empty, use request url.")) << log.text();
  EXPECT_EQ(orphan->GetUrl("frame"), "https://res.example/b.js");
  EXPECT_TRUE(log.has("get frame url is empty, use request url.")) << log.text();

  EXPECT_EQ(wrapper->GetValue("request_begin_time"), "");
  wrapper->SetValue("request_begin_time", "100");
  wrapper->SetValue("request_begin_time", "101");
  EXPECT_EQ(wrapper->GetValue("request_begin_time"), "101");
}

// The logged URL keeps the text up to "token=" but not the value after it, so the line still shows
// which URL failed.
TEST(RequestWrapper, LogLinesMaskSecretsOfTheUrl) {
  const BrowserLog log;
  GetHostFromUrl("no url?token=abcdefghijklmnopqrstuvwxyz");
  EXPECT_FALSE(log.has("abcdefghijklmnopqrstuvwxyz")) << log.text();
  EXPECT_TRUE(log.has("GetHostFromUrl CefParseURL failed.no url?token=")) << log.text();
}

}  // namespace
