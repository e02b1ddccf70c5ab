/*
 * Checks XRequestFilter's rule handling. Each rule is JSON text turned into a dictionary by
 * parseObject, a filter is built from it, and a request from makeWrapper is run through Filter.
 * The cases then compare four things: the rewritten URL and headers, whether the rule counts as
 * valid, what Filter returns for the break key, and the line written to the browser log. A
 * BrowserLog object points that log at its own file for as long as the object lives.
 */
#include "requestfixtures.h"
#include "resource/xrequestfilter.h"
#include "strutil.h"

#include <gtest/gtest.h>

namespace {

using namespace requesttest;

// A selecter on the path with the pattern ".*" matches every request, so the rewrite cases test
// only the rewrite.
const char* const kAll = R"("selecter":{"type":"Path","key":".*"})";

// Appends the match-all selecter to a rule body: rule("\"a\":1") gives {"a":1,"selecter":{...}}.
std::string rule(const std::string& body) { return "{" + body + "," + kAll + "}"; }

// Expected results, case by case. Header add keeps the old X-A and appends a second one. Update
// leaves one X-A with the new value, and "x-a" stays because names are compared exactly. Remove
// with value "1" drops just one matching X-A. Remove with an empty value drops every X-A. Scheme
// add and Host remove leave the URL unchanged. A Host pattern that does not compile, "(", also
// leaves it unchanged. A Fragment update to "" drops the "#" as well.
TEST(RequestFilter, EachKindRewritesExactlyWhatItNames) {
  const struct {
    std::string rule;
    const char* url;
    CefRequest::HeaderMap headers;
    // For Query rules the pairs come back sorted by key. Add never overwrites an existing key.
    // Update of a missing key is a no-op, and update with an empty value removes the key. Any
    // Query rule rebuilds the query: "a&b=c=d&x=1&x=2" becomes "x=1", because a bare key and a
    // second "=" are dropped and only the first x is kept.
    const char* resultUrl;
    // Path replace takes "$1" for a group, "$&" for the whole match and "$$" for a dollar sign, so
    // "a" in "/aba" becomes "[a$]" each time.
    const char* resultHeaders;
  } cases[] = {
      // Headers.
      {rule(R"("type":"Header","action":"add","key":"X-A","value":"1")"), "https://h/a", {{"X-A", "0"}}, "https://h/a",
       "X-A: 0; X-A: 1"},
      {rule(R"("type":"Header","action":"insert","key":"X-A","value":"1")"), "https://h/a", {}, "https://h/a", "X-A: 1"},
      {rule(R"("type":"Header","action":"update","key":"X-A","value":"2")"), "https://h/a",
       {{"X-A", "0"}, {"X-A", "1"}, {"x-a", "k"}}, "https://h/a", "X-A: 2; x-a: k"},
      {rule(R"("type":"Header","action":"replace","key":"X-A","value":"2")"), "https://h/a", {}, "https://h/a", "X-A: 2"},
      {rule(R"("type":"Header","action":"remove","key":"X-A","value":"1")"), "https://h/a",
       {{"X-A", "1"}, {"X-A", "1"}, {"X-B", "1"}}, "https://h/a", "X-A: 1; X-B: 1"},
      {rule(R"("type":"Header","action":"remove","key":"X-A","value":"")"), "https://h/a",
       {{"X-A", "1"}, {"X-A", "2"}, {"X-B", "1"}}, "https://h/a", "X-B: 1"},
      // Query.
      {rule(R"("type":"Query","action":"add","key":"v","value":"2")"), "https://h/p?v=1&a=0", {}, "https://h/p?a=0&v=1", ""},
      {rule(R"("type":"Query","action":"add","key":"w","value":"2")"), "https://h/p?v=1&a=0", {},
       "https://h/p?a=0&v=1&w=2", ""},
      {rule(R"("type":"Query","action":"update","key":"v","value":"2")"), "https://h/p?v=1&a=0", {},
       "https://h/p?a=0&v=2", ""},
      {rule(R"("type":"Query","action":"update","key":"w","value":"5")"), "https://h/p?v=1&a=0", {},
       "https://h/p?a=0&v=1", ""},
      {rule(R"("type":"Query","action":"add","key":"w","value":"")"), "https://h/p?v=1", {}, "https://h/p?v=1", ""},
      {rule(R"("type":"Query","action":"update","key":"v","value":"")"), "https://h/p?v=1&a=0", {}, "https://h/p?a=0", ""},
      {rule(R"("type":"Query","action":"remove","key":"v","value":"")"), "https://h/p?v=1&a=0#f", {}, "https://h/p?a=0#f",
       ""},
      {rule(R"("type":"Query","action":"remove","key":"zz","value":"")"), "https://h/p?a&b=c=d&x=1&x=2", {},
       "https://h/p?x=1", ""},
      // URL parts.
      {rule(R"("type":"Scheme","action":"update","key":"k","value":"http")"), "https://h/a#f", {}, "http://h/a#f", ""},
      {rule(R"("type":"Scheme","action":"add","key":"k","value":"http")"), "https://h/a", {}, "https://h/a", ""},
      {rule(R"("type":"Host","action":"update","key":"k","value":"other.example")"), "https://h:8080/a?b=1#top", {},
       "https://other.example:8080/a?b=1#top", ""},
      {rule(R"("type":"Host","action":"replace","key":"^cdn[.]","value":"img.")"), "https://cdn.example/a", {},
       "https://img.example/a", ""},
      {rule(R"("type":"Host","action":"replace","key":"(","value":"img.")"), "https://cdn.example/a", {},
       "https://cdn.example/a", ""},
      {rule(R"("type":"Host","action":"remove","key":"k","value":"x")"), "https://cdn.example/a", {},
       "https://cdn.example/a", ""},
      {rule(R"("type":"Path","action":"replace","key":"^/v(\\d+)/","value":"/release-$1/")"), "https://h/v12/app.js", {},
       "https://h/release-12/app.js", ""},
      {rule(R"("type":"Path","action":"replace","key":"a","value":"[$&$$]")"), "https://h/aba", {},
       "https://h/[a$]b[a$]", ""},
      {rule(R"("type":"Path","action":"update","key":"k","value":"/new/path.js")"), "https://h/old.js?x=1", {},
       "https://h/new/path.js?x=1", ""},
      {rule(R"("type":"Fragment","action":"update","key":"k","value":"")"), "https://h/a#top", {}, "https://h/a", ""},
      {rule(R"("type":"Fragment","action":"update","key":"k","value":"end")"), "https://h/a", {}, "https://h/a#end", ""},
      {rule(R"("type":"Fragment","action":"replace","key":"o","value":"0")"), "https://h/a#top", {}, "https://h/a#t0p", ""},
  };
  for (const auto& c : cases) {
    scoped_refptr<XRequestFilter> filter = new XRequestFilter(parseObject(c.rule), nullptr);
    ASSERT_TRUE(filter->IsValid()) << c.rule;
    scoped_refptr<XRequestWrapper> wrapper = makeWrapper(c.url, c.headers);
    // None of these rules sets break, so Filter must return false while still applying the
    // rewrite.
    EXPECT_FALSE(filter->Filter(wrapper)) << c.rule;
    EXPECT_EQ(wrapper->GetRequest()->GetURL().ToString(), c.resultUrl) << c.rule;
    EXPECT_EQ(headerText(wrapper->GetRequest()), c.resultHeaders) << c.rule;
  }
}

// Type and action are compared exactly, so "header" and "Add" fail. Action must be a string. Value
// must be present and a string, though it may be empty. An empty key fails. A selecter of an
// unknown type still leaves the rule valid.
TEST(RequestFilter, Validity) {
  const struct {
    const char* rule;
    bool valid;
  } cases[] = {
      {R"({"type":"Header","action":"add","key":"X","value":"1"})", true},
      {R"({"type":"Header","action":"add","key":"X","value":""})", true},
      {R"({"type":"header","action":"add","key":"X","value":"1"})", false},
      {R"({"type":"Cookie","action":"add","key":"X","value":"1"})", false},
      {R"({"type":"Header","action":"Add","key":"X","value":"1"})", false},
      {R"({"type":"Header","action":3,"key":"X","value":"1"})", false},
      {R"({"type":"Scheme","action":"update","key":"","value":"http"})", false},
      {R"({"type":"Query","action":"remove","key":"v"})", false},
      {R"({"type":"Query","action":"remove","key":"v","value":1})", false},
      {R"({"action":"remove","key":"v","value":""})", false},
      {R"({"type":"Host","action":"update","key":"k","value":"x","selecter":{"type":"Nope"}})", true},
  };
  for (const auto& c : cases) {
    scoped_refptr<XRequestFilter> filter = new XRequestFilter(parseObject(c.rule), nullptr);
    EXPECT_EQ(filter->IsValid(), c.valid) << c.rule;
  }
}

// Filter returns true only when break is the JSON boolean true and the selecter matches; 1 and
// "true" do not count. The log line is written only when the selecter matches. An unknown selecter
// type matches nothing, and a rule with no selecter at all matches.
TEST(RequestFilter, BreakAndTheLogLine) {
  const BrowserLog log;
  const struct {
    std::string rule;
    const char* url;
    bool result;
    bool logged;
  } cases[] = {
      {R"({"name":"b","type":"Scheme","action":"add","key":"k","value":"x","break":true,)" + std::string(kAll) + "}",
       "https://h/a", true, true},
      {R"({"name":"b","type":"Scheme","action":"add","key":"k","value":"x","break":1,)" + std::string(kAll) + "}",
       "https://h/a", false, true},
      {R"({"name":"b","type":"Scheme","action":"add","key":"k","value":"x","break":"true",)" + std::string(kAll) + "}",
       "https://h/a", false, true},
      {R"({"name":"b","type":"Scheme","action":"add","key":"k","value":"x","break":true,)"
       R"("selecter":{"type":"Host","key":"other"}})",
       "https://h/a", false, false},
      {R"({"name":"b","type":"Scheme","action":"add","key":"k","value":"x","break":true,)"
       R"("selecter":{"type":"Nope","key":"h"}})",
       "https://h/a", false, false},
      {R"({"name":"b","type":"Scheme","action":"add","key":"k","value":"x","break":true})", "https://h/a", true, true},
  };
  for (const auto& c : cases) {
    // Removing the file makes each case read only the lines its own call writes.
    log.clear();
    scoped_refptr<XRequestFilter> filter = new XRequestFilter(parseObject(c.rule), nullptr);
    EXPECT_EQ(filter->Filter(makeWrapper(c.url)), c.result) << c.rule;
    EXPECT_EQ(log.has("browser[3]->frame[11]: b Filter Request (https://h/a)"), c.logged) << c.rule << log.text();
  }
}

// A rule without a name gets one: the MD5 hex digest of the rule's JSON with its keys in
// alphabetical order. It is written into the very dictionary the filter was built from. The log
// line shows the URL after the rewrite.
TEST(RequestFilter, UnnamedRuleLogsItsDigestName) {
  const BrowserLog log;
  const std::string text = R"({"type":"Host","action":"update","key":"k","value":"x.example"})";
  CefRefPtr<CefDictionaryValue> object = parseObject(text);
  scoped_refptr<XRequestFilter> filter = new XRequestFilter(object, nullptr);
  const std::string digest = browserview::md5HexDigest(R"({"action":"update","key":"k","type":"Host","value":"x.example"})");
  EXPECT_EQ(object->GetString("name").ToString(), digest);
  filter->Filter(makeWrapper("https://h/a?q=1#f"));
  EXPECT_TRUE(log.has("browser[3]->frame[11]: " + digest + " Filter Request (https://x.example/a?q=1#f)")) << log.text();
}

TEST(RequestFilter, NoLineBelowTheMinimumLevel) {
  const BrowserLog log;
  // Raises the minimum level above INFO after BrowserLog set INFO. The filter's line is then
  // dropped, and a file that never exists reads as "".
  cefstandin::SetLogSettings(testing::TempDir() + "/unused.log", LOGSEVERITY_WARNING);
  scoped_refptr<XRequestFilter> filter =
      new XRequestFilter(parseObject(R"({"type":"Host","action":"update","key":"k","value":"x"})"), nullptr);
  filter->Filter(makeWrapper("https://h/a"));
  EXPECT_EQ(log.text(), "");
}

}  // namespace
