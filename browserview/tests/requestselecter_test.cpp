/*
 * Checks XRequestSelecter by parsing JSON rule text into a dictionary, wrapping it in a
 * reference-counted selecter and asking Match or IsValid against wrappers built by the request
 * fixtures. Tables cover each rule kind, the url-type word, nested selecters, Array rules and
 * validity. Later tests show that a nested provider can stand in for a failing nested selecter,
 * that unnamed rules get a digest name, and that runaway expressions on a very long URL end as no
 * match.
 */
#include "requestfixtures.h"
#include "resource/xrequestselecter.h"

#include "cef/json.h"
#include "platform/paths.h"
#include "strutil.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace {

using namespace requesttest;

// Builds a fresh selecter for each call and returns its Match answer; the holder releases it on
// return.
bool matches(const std::string& selecter, const scoped_refptr<XRequestWrapper>& wrapper) {
  scoped_refptr<XRequestSelecter> holder = new XRequestSelecter(parseObject(selecter));
  return holder->Match(wrapper);
}

// Patterns must cover the whole text: "cw_.*" rejects "a_cw_2.js" and "png" rejects "a.png". Query
// rules compare against the sorted query, so "b=2&a=1" matches "a=1&b=2", and in "a=1&b=2&a=5"
// only the first a counts. FileType derives a MIME type from the file name, text/html when there
// is no extension. Header names match case-sensitively. An Array matches when any member does, yet
// a nested selecter on it must match too; a non-object selecter is ignored, and an unknown type or
// a broken pattern never matches.
TEST(RequestSelecter, EachKindMatchesAndDoesNot) {
  const struct {
    const char* selecter;
    const char* url;
    // Expected result; with url-type "frame" or "browser" the rule tests page.example's or
    // main.example's URL instead of the resource's, so "main" URL rows can match while the
    // resource host fails.
    bool match;
  } cases[] = {
      {R"({"type":"FileName","key":".*"})", "https://h/a/", true},
      {R"({"type":"FileName","key":"cw_.*"})", "https://h/x/cw_2.js", true},
      {R"({"type":"FileName","key":"cw_.*"})", "https://h/x/a_cw_2.js", false},
      {R"({"type":"FileName","key":"png"})", "https://h/a.png", false},
      {R"({"type":"Scheme","key":"https?"})", "http://h/a", true},
      {R"({"type":"Scheme","key":"https"})", "http://h/a", false},
      {R"({"type":"Host","key":"cdn\\..*"})", "https://cdn.example/a", true},
      {R"({"type":"Host","key":"cdn\\..*"})", "https://img.example/a", false},
      {R"({"type":"Path","key":"/static/.*"})", "https://h/static/a.js", true},
      {R"({"type":"Path","key":"/static/.*"})", "https://h/other/a.js", false},
      {R"({"type":"Query","key":"a=1&b=2"})", "https://h/p?b=2&a=1", true},
      {R"({"type":"Query","key":"a=1&b=2"})", "https://h/p?a=1&b=2&a=5", true},
      {R"({"type":"Query","key":"a=1"})", "https://h/p?a=2", false},
      {R"({"type":"Fragment","key":"x#y"})", "https://h/p#x#y", true},
      {R"({"type":"Fragment","key":"x"})", "https://h/p", false},
      {R"({"type":"FileType","key":"application/x-javascript|application/javascript|text/css"})", "https://h/a.js",
       true},
      {R"({"type":"FileType","key":"application/x-javascript|application/javascript|text/css"})", "https://h/a.png",
       false},
      {R"({"type":"FileType","key":"text/html"})", "https://h/api/data", true},
      {R"({"type":"FileType","key":"text/html","url-type":"browser"})", "https://h/a.js", false},
      {R"({"type":"FrameName","key":"chi.*"})", "https://h/a", true},
      {R"({"type":"FrameName","key":"main"})", "https://h/a", false},
      {R"({"type":"Header","key":"cw"})", "https://h/a", true},
      {R"({"type":"Header","key":"Cw"})", "https://h/a", false},
      {R"({"type":"Host","key":"page\\.example","url-type":"frame"})", "https://res.example/a", true},
      {R"({"type":"Host","key":"main\\.example","url-type":"browser"})", "https://res.example/a", true},
      {R"({"type":"Host","key":"res\\.example","url-type":"frame"})", "https://res.example/a", false},
      {R"({"type":"Host","key":"("})", "https://h/a", false},
      {R"({"type":"Array","array":[{"type":"Host","key":"x"},{"type":"Path","key":"/a"}]})", "https://h/a", true},
      {R"({"type":"Array","array":[{"type":"Host","key":"x"},{"type":"Path","key":"/b"}]})", "https://h/a", false},
      {R"({"type":"Array","array":[{"type":"Path","key":"/a"}],"selecter":{"type":"Host","key":"x"}})",
       "https://h/a", false},
      {R"({"type":"Path","key":"/a","selecter":{"type":"Host","key":"h"}})", "https://h/a", true},
      {R"({"type":"Path","key":"/a","selecter":{"type":"Host","key":"x"}})", "https://h/a", false},
      {R"({"type":"Path","key":"/a","selecter":"not an object"})", "https://h/a", true},
      {R"({"type":"Hosts","key":"h"})", "https://h/a", false},
  };
  // Every wrapper carries one header, cw with value 1, which the Header rows rely on.
  for (const auto& c : cases) {
    EXPECT_EQ(matches(c.selecter, makeWrapper(c.url, {{"cw", "1"}})), c.match) << c.selecter << " on " << c.url;
  }
}

// Validity needs an exactly spelled type word and a non-empty string key; a pattern that does not
// compile still counts as valid and only fails to match. A nested selecter must be valid, a
// provider needs a path, and an Array needs a valid object member, with non-object entries
// skipped.
TEST(RequestSelecter, Validity) {
  const struct {
    const char* selecter;
    bool valid;
  } cases[] = {
      {R"({"type":"Path","key":"/a"})", true},
      {R"({"type":"Path","key":""})", false},
      {R"({"type":"Path"})", false},
      {R"({"type":"Path","key":3})", false},
      {R"({"type":"Path","key":"("})", true},
      {R"({"type":"path","key":"/a"})", false},
      {R"({"key":"/a"})", false},
      {R"({"type":7,"key":"/a"})", false},
      {R"({"type":"Path","key":"/a","selecter":{"type":"Hosts","key":"h"}})", false},
      {R"({"type":"Path","key":"/a","selecter":{"type":"Host","key":"h"}})", true},
      {R"({"type":"Path","key":"/a","provider":{"type":"File"}})", false},
      {R"({"type":"Path","key":"/a","provider":{"type":"File","path":"/tmp/x"}})", true},
      {R"({"type":"Array","array":[]})", false},
      {R"({"type":"Array"})", false},
      {R"({"type":"Array","array":[{"type":"Path","key":""}]})", false},
      {R"({"type":"Array","array":[{"type":"Path","key":"/a"},3,"x"]})", true},
      {R"({"type":"Array","array":[3]})", false},
  };
  for (const auto& c : cases) {
    scoped_refptr<XRequestSelecter> holder = new XRequestSelecter(parseObject(c.selecter));
    EXPECT_EQ(holder->IsValid(), c.valid) << c.selecter;
  }
}

// Without a key the pattern is empty and matches only empty text: path "/a" fails, while the
// absent fragment and a header with an empty name match.
TEST(RequestSelecter, AskedWithoutKeyAnEmptyPatternMatchesOnlyEmptyText) {
  EXPECT_FALSE(matches(R"({"type":"Path"})", makeWrapper("https://h/a")));
  EXPECT_TRUE(matches(R"({"type":"Fragment"})", makeWrapper("https://h/a")));
  EXPECT_TRUE(matches(R"({"type":"Header"})", makeWrapper("https://h/a", {{"", "x"}})));
}

// The Path rule matches and its nested Host selecter fails, so the result rests on the File
// provider, which succeeds only when the folder holds the URL's file name.
TEST(RequestSelecter, NestedProviderIsTheAlternativeToTheNestedSelecter) {
  const std::string folder = lumtest::tempHome() + "/selecter_provider";
  ASSERT_TRUE(platform::makeDirectories(folder));
  std::ofstream(folder + "/there.js") << "x";
  const std::string rule = R"({"type":"Path","key":"/.*","selecter":{"type":"Host","key":"nowhere"},)"
                           R"("provider":{"type":"File","path":")" + folder + R"("}})";
  EXPECT_TRUE(matches(rule, makeWrapper("https://h/there.js")));
  EXPECT_FALSE(matches(rule, makeWrapper("https://h/missing.js")));
  const std::string onlyProvider = R"({"type":"Path","key":"/.*","provider":{"type":"File","path":")" + folder + R"("}})";
  EXPECT_TRUE(matches(onlyProvider, makeWrapper("https://h/there.js")));
  EXPECT_FALSE(matches(onlyProvider, makeWrapper("https://h/missing.js")));
  std::remove((folder + "/there.js").c_str());
}

// The constructor writes "name" into the given dictionary when it is missing or not a string: the
// 32-character MD5 hex digest of the object's JSON text, keys in alphabetical order and no spaces.
// A numeric name stays in that text; a string name is kept.
TEST(RequestSelecter, UnnamedObjectsAreNamedByTheDigestOfTheirText) {
  const struct {
    const char* selecter;
    const char* text;
  } cases[] = {
      {R"({"type":"Path","key":"/a"})", R"({"key":"/a","type":"Path"})"},
      {R"({"type":"Path","key":"/a","name":5})", R"({"key":"/a","name":5,"type":"Path"})"},
  };
  for (const auto& c : cases) {
    CefRefPtr<CefDictionaryValue> object = parseObject(c.selecter);
    scoped_refptr<XRequestSelecter> holder = new XRequestSelecter(object);
    EXPECT_EQ(object->GetString("name").ToString(), browserview::md5HexDigest(c.text)) << c.selecter;
    EXPECT_EQ(object->GetString("name").length(), 32u);
  }
  CefRefPtr<CefDictionaryValue> named = parseObject(R"({"type":"Path","key":"/a","name":"mine"})");
  scoped_refptr<XRequestSelecter> holder = new XRequestSelecter(named);
  EXPECT_EQ(named->GetString("name").ToString(), "mine");
}

// Each pattern repeats overlapping groups, so backtracking over the run of a's grows steeply; the
// rule stays valid and Match must give up with no match.
TEST(RequestSelecter, CatastrophicExpressionEndsAsNoMatchOnAMegabyteUrl) {
  // 1 << 20 is 1,048,576 a's after the "data:text/plain," prefix, closed by "!".
  const std::string url = "data:text/plain," + std::string(1 << 20, 'a') + "!";
  const char* patterns[] = {R"((a+)+$)", R"((a|a)*b)", R"(.*.*.*=.*)", R"((a*)*[^a])"};
  for (const char* pattern : patterns) {
    CefRefPtr<CefDictionaryValue> object = CefDictionaryValue::Create();
    object->SetString("type", "Path");
    object->SetString("key", pattern);
    scoped_refptr<XRequestSelecter> holder = new XRequestSelecter(object);
    EXPECT_TRUE(holder->IsValid());
    EXPECT_FALSE(holder->Match(makeWrapper(url))) << pattern;
  }
  // A simple expression over the same text still works: it is the steps that are bounded, not the length.
  EXPECT_TRUE(matches(R"({"type":"Scheme","key":"data"})", makeWrapper(url)));
}

}  // namespace
