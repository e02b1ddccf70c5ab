/*
 * Checks how rule documents for request filters and resource providers are read, completed and
 * turned into rules by XResourceManager, watching the log through a BrowserLog fixture.
 * ReadRuleDocument parses text of either kind into a list. CompleteProviderRules fills in provider
 * paths from a base folder. InitRequestFilter, InitResourceProvider and CreateProviders then build
 * rules and log one line per rule with secrets masked. The last test replays every file of a fuzz
 * corpus folder through the fuzz entry point.
 */
#include "requestfixtures.h"
#include "resource/xresourcemanager.h"
#include "resource/xresourceprovider.h"

#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace requesttest;

// A single object is wrapped into a one-element list, and a list keeps every element, non-objects
// such as 3 included. Trailing commas are accepted. Empty text and top-level scalars give an empty
// list, and none of these writes a log line.
TEST(RuleDocument, ReadsListsAndSingleObjects) {
  const BrowserLog log;
  const struct {
    std::string text;
    size_t elements;
  } cases[] = {
      {"", 0},
      {"[]", 0},
      {"\"a rule\"", 0},
      {"3", 0},
      {"true", 0},
      {"null", 0},
      {R"({"type":"File"})", 1},
      {R"([{"type":"File"},3])", 2},
      {R"([{"type":"FileName","key":"cw_.*",},])", 1},
  };
  for (const auto& c : cases) {
    for (RuleDocumentKind kind : {RuleDocumentKind::kFilter, RuleDocumentKind::kProvider}) {
      // GetSize is called on the result directly, so even empty or scalar input has to give a list
      // rather than null, for both kinds.
      EXPECT_EQ(ReadRuleDocument(c.text, kind)->GetSize(), c.elements) << c.text;
    }
  }
  EXPECT_EQ(log.text(), "");
}

// Each malformed text (cut short, single-quoted, 200 levels deep, text after the list) gives an
// empty list and a parse error line named after the init method of its kind. The nesting case pins
// the whole line, column 101 included.
TEST(RuleDocument, MalformedTextsGiveTheLineAndNoRules) {
  const BrowserLog log;
  const struct {
    std::string text;
    const char* filterLine;
  } cases[] = {
      {"[{\"type\":", "XResourceManager::InitRequestFilter Parser Json Error.["},
      {"{'type':'File'}", "XResourceManager::InitRequestFilter Parser Json Error.["},
      {std::string(200, '[') + std::string(200, ']'),
       "XResourceManager::InitRequestFilter Parser Json Error.[5]\"Line: 1, column: 101, Too much nesting.\""},
      {"[1] x", "XResourceManager::InitRequestFilter Parser Json Error.[6]"},
  };
  for (const auto& c : cases) {
    // Clearing per case means has() can only match the lines this case produced.
    log.clear();
    EXPECT_EQ(ReadRuleDocument(c.text, RuleDocumentKind::kFilter)->GetSize(), 0u);
    EXPECT_TRUE(log.has(c.filterLine)) << log.text();
    EXPECT_EQ(ReadRuleDocument(c.text, RuleDocumentKind::kProvider)->GetSize(), 0u);
    EXPECT_TRUE(log.has("XResourceManager::InitResourceProvider Parser Json Error.[")) << log.text();
  }
}

// The view's first filter matches only /stop paths and has break set. For /stop.js it adds its
// header and stops every later filter, the process-wide one too. For /go.js it does not match, so
// view2 and then global run, giving the headers in that order.
TEST(RuleDocument, FiltersOfTheViewRunBeforeTheProcessWideOnes) {
  const BrowserLog log;
  const std::string view =
      R"([{"name":"view","type":"Header","action":"add","key":"X-Order","value":"view","break":true,)"
      R"("selecter":{"type":"Path","key":"/stop.*"}},)"
      R"({"name":"view2","type":"Header","action":"add","key":"X-Order","value":"view2",)"
      R"("selecter":{"type":"Path","key":"/.*"}},])";
  const std::string global =
      R"({"name":"global","type":"Header","action":"add","key":"X-Order","value":"global",)"
      R"("selecter":{"type":"Path","key":"/.*"}})";
  XResourceManager manager;
  // The process-wide text is a single object, not a list, and still becomes one rule.
  manager.InitRequestFilter(view, global);
  const struct {
    const char* url;
    const char* headers;
  } cases[] = {
      {"https://h/stop.js", "X-Order: view"},
      {"https://h/go.js", "X-Order: view2; X-Order: global"},
  };
  for (const auto& c : cases) {
    scoped_refptr<XRequestWrapper> wrapper = makeWrapper(c.url);
    manager.RunRequestFilters(wrapper->GetBrowser(), wrapper->GetFrame(), wrapper->GetRequest());
    EXPECT_EQ(headerText(wrapper->GetRequest()), c.headers) << c.url;
  }
}

// The token header value is logged as tok-****. The cookie value, the provider's secret and the
// signature inside the selecter key never reach the log. Keys and ordinary values such as
// visible-value are logged as written.
TEST(RuleDocument, RulesAreLoggedWithTheirSecretsMasked) {
  const BrowserLog log;
  XResourceManager manager;
  manager.InitRequestFilter(
      R"([{"name":"auth","type":"Header","action":"add","key":"X-Auth-Token","value":"tok-0123456789abcdef",)"
      R"("selecter":{"type":"Path","key":".*"}},)"
      R"({"name":"cookie","type":"Header","action":"update","key":"Cookie","value":"lumuss=cookie0123456789abc; a=1"},)"
      R"({"name":"plain","type":"Header","action":"add","key":"X-Order","value":"visible-value"}])",
      "");
  manager.InitResourceProvider(
      "", "", "/tmp/",
      R"([{"name":"signed","type":"Url","path":"BASE:x/","secret":"provider-secret-0123456789",)"
      R"("selecter":{"type":"Url","key":"https://cdn.example/a.js\\?sign=sig0123456789abcdef"}}])");
  const std::string text = log.text();
  for (const char* secret : {"0123456789abcdef", "cookie0123456789abc", "provider-secret-0123456789",
                             "sig0123456789abcdef"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
  }
  EXPECT_NE(text.find("\"key\":\"X-Auth-Token\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"value\":\"tok-****\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"value\":\"visible-value\""), std::string::npos) << text;
}

// A non-string type, an unknown type, a list as action and an object as value each fail with an
// error line holding the rule (keys in sorted order). None becomes a filter, so running the
// filters adds no header and logs no Filter Request line.
TEST(RuleDocument, WrongTypesAndUnknownKindsGiveALineAndNoRule) {
  const BrowserLog log;
  XResourceManager manager;
  manager.InitRequestFilter(
      R"([{"type":3,"action":"add","key":"X","value":"1"},{"type":"Cookie","action":"add","key":"X","value":"1"},)"
      R"({"type":"Header","action":["add"],"key":"X","value":"1"},{"type":"Header","action":"add","key":"X","value":{}}])",
      "");
  EXPECT_TRUE(log.has("XResourceManager::InitRequestFilter Create Filter Error.\"{\"action\":\"add\",\"key\":\"X\",")) << log.text();
  scoped_refptr<XRequestWrapper> wrapper = makeWrapper("https://h/a");
  manager.RunRequestFilters(wrapper->GetBrowser(), wrapper->GetFrame(), wrapper->GetRequest());
  EXPECT_EQ(headerText(wrapper->GetRequest()), "");
  EXPECT_FALSE(log.has("Filter Request")) << log.text();
}

// A missing path becomes the base folder as given. A BASE: prefix is replaced by the base with
// slashes and a trailing slash, so courseware/x/ lands under D:/data/. Absolute, empty, non-string
// and BASE:a:b paths stay unchanged. The elements 3 and "x" are dropped, leaving 6 of 8.
TEST(RuleDocument, ProviderPathsAreCompletedFromTheBaseFolder) {
  CefRefPtr<CefListValue> rules = ReadRuleDocument(
      R"([{"type":"File"},{"type":"File","path":"BASE:courseware/x/"},{"type":"File","path":"C:/cache/"},)"
      R"({"type":"File","path":"BASE:a:b"},{"type":"File","path":""},{"type":"File","path":5},3,"x"])",
      RuleDocumentKind::kProvider);
  CefRefPtr<CefListValue> completed = CompleteProviderRules(rules, "D:\\data");
  ASSERT_EQ(completed->GetSize(), 6u);
  EXPECT_EQ(completed->GetDictionary(0)->GetString("path").ToString(), "D:\\data");
  EXPECT_EQ(completed->GetDictionary(1)->GetString("path").ToString(), "D:/data/courseware/x/");
  EXPECT_EQ(completed->GetDictionary(2)->GetString("path").ToString(), "C:/cache/");
  EXPECT_EQ(completed->GetDictionary(3)->GetString("path").ToString(), "BASE:a:b");
  EXPECT_EQ(completed->GetDictionary(4)->GetString("path").ToString(), "");
  EXPECT_EQ(completed->GetDictionary(5)->GetInt("path"), 5);

  // With an empty base folder, both the missing path and the BASE: path end up empty.
  CefRefPtr<CefListValue> noBase = CompleteProviderRules(
      ReadRuleDocument(R"([{"type":"File"},{"type":"File","path":"BASE:cw/"}])", RuleDocumentKind::kProvider), "");
  EXPECT_EQ(noBase->GetDictionary(0)->GetString("path").ToString(), "");
  EXPECT_EQ(noBase->GetDictionary(1)->GetString("path").ToString(), "");
}

// The file rule's path is emptied after completion, so its provider fails to build and only the
// Url rule becomes a provider. Both outcomes are logged with the rule, whose keys are sorted and
// include a name the document never gave.
TEST(RuleDocument, ProvidersAreKeptOrDroppedWithTheirLine) {
  const BrowserLog log;
  XResourceManager manager;
  CefRefPtr<CefListValue> rules = CompleteProviderRules(
      ReadRuleDocument(R"([{"type":"File"},{"type":"Url","selecter":{"type":"FileType","key":"text/css",},"save":true,"md5":true,},])",
                       RuleDocumentKind::kProvider),
      "/cache");
  rules->GetDictionary(0)->SetString("path", "");
  auto providers = manager.CreateProviders(rules);
  ASSERT_EQ(providers.size(), 1u);
  EXPECT_TRUE(log.has("XResourceManager::InitResourceProvider Create Provider Error.\"{\"name\":\"")) << log.text();
  EXPECT_TRUE(log.has("\"path\":\"\",\"type\":\"File\"}\"")) << log.text();
  EXPECT_TRUE(log.has("XResourceManager::InitResourceProvider Create Provider Successed.\"{\"md5\":true,\"name\":\"")) << log.text();
}

// ReplaceAll does not rescan what it inserted, so aaa gives six a's. NormalizeFolder turns
// backslashes into slashes and adds a trailing slash only when one is missing. CreateFolders takes
// either separator and returns -1 for an over-long component or a file in the way. GetFileSize
// gives 0 for a missing file.
TEST(RuleDocument, FileFunctions) {
  EXPECT_EQ(ReplaceAll("a\\b\\c", "\\", "/"), "a/b/c");
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(NormalizeFolder("D:\\a\\b"), "D:/a/b/");
  EXPECT_EQ(NormalizeFolder("D:/a/"), "D:/a/");
  EXPECT_EQ(NormalizeFolder(""), "");
  // The process id keeps concurrent runs out of each other's folder.
  const std::string base = testing::TempDir() + "/folders_" + std::to_string(getpid());
  EXPECT_EQ(CreateFolders(base + "\\x\\y"), 0);
  EXPECT_EQ(CreateFolders(base + "/x/y/z/"), 0);
  std::ofstream(base + "/x/y/z/f") << "12345";
  EXPECT_EQ(GetFileSize(base + "/x/y/z/f"), 5);
  EXPECT_EQ(GetFileSize(base + "/x/y/z/none"), 0);
  EXPECT_EQ(CreateFolders(base + "/" + std::string(300, 'n')), -1);
  EXPECT_EQ(CreateFolders(base + "/x/y/z/f/sub"), -1);
  std::system(("rm -rf '" + base + "'").c_str());
}

}  // namespace

// Declared with C linkage so the replay test can call the fuzz entry point with each file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Every input the fuzzer has been seeded with, or has found, keeps passing its checks.
TEST(RuleDocument, CorpusReplaysThroughTheFuzzTarget) {
  // The corpus folder comes from LUM_RULES_CORPUS, which must be set. Beyond what the fuzz target
  // checks itself, the test only asserts that at least one file was replayed.
  const char* folder = std::getenv("LUM_RULES_CORPUS");
  ASSERT_NE(folder, nullptr);
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
