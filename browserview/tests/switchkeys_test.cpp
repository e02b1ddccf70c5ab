/*
 * Checks the table of command-line switch keys and how a switch is looked up first in a view's
 * SwitchStore, then in the process-wide one. LIBRARY_SWITCH_KEYS, IsLibrarySwitchKey and
 * SwitchKeyTable have to agree. FindSwitchKey gives each key's fallback, source and test kind.
 */
#include "switchkeys.h"
#include "switchstore.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Matching is exact, so a leading -- or a different case is no library key, and neither is a key
// outside the list such as locale.
TEST(SwitchKeys, LibraryKeysAreTheNineteenInTheirOrder) {
  const std::vector<std::string> expected = {
      "js-object-name", "render-mode", "config-file", "popup", "background-color",
      "background-transparent-enabled", "opacity", "modal", "show-wait-ready", "quit-on-lastwindow-closed",
      "resource-provider", "file-resource-path", "request-filter", "request-record-path", "http-dns-parse-type",
      "baidu-http-dns-id", "baidu-http-dns-secret-key", "subprocess-switch", "custom-switch"};
  EXPECT_EQ(LIBRARY_SWITCH_KEYS, expected);
  for (const auto& key : expected) EXPECT_TRUE(IsLibrarySwitchKey(key)) << key;
  EXPECT_FALSE(IsLibrarySwitchKey("--js-object-name"));
  EXPECT_FALSE(IsLibrarySwitchKey("JS-OBJECT-NAME"));
  EXPECT_FALSE(IsLibrarySwitchKey("locale"));
}

TEST(SwitchKeys, TableAgreesWithTheLibraryKeysAndGivesDefaults) {
  std::set<std::string> seen;
  // Each table key appears once, and its libraryKey flag matches membership in the library list.
  for (const auto& info : SwitchKeyTable()) {
    EXPECT_TRUE(seen.insert(info.key).second) << "twice: " << info.key;
    EXPECT_EQ(info.libraryKey, IsLibrarySwitchKey(info.key)) << info.key;
  }
  EXPECT_EQ(seen.size(), 31u);
  EXPECT_STREQ(FindSwitchKey("js-object-name")->fallback, "XCefClient");
  EXPECT_STREQ(FindSwitchKey("render-mode")->fallback, "GDI");
  EXPECT_STREQ(FindSwitchKey("opacity")->fallback, "1");
  EXPECT_STREQ(FindSwitchKey("locale")->fallback, "zh-CN");
  // A key without a default has a null fallback, and a key absent from the table, such as
  // disable-gpu, gives a null entry.
  EXPECT_EQ(FindSwitchKey("cache-path")->fallback, nullptr);
  EXPECT_EQ(FindSwitchKey("popup")->source, SwitchSource::ViewOnly);
  EXPECT_EQ(FindSwitchKey("show-wait-ready")->test, SwitchTest::Presence);
  EXPECT_EQ(FindSwitchKey("custom-switch")->test, SwitchTest::CommaList);
  EXPECT_EQ(FindSwitchKey("disable-gpu"), nullptr);
}

struct LookupCase {
  const char* name;
  std::map<std::string, std::string> view;
  std::map<std::string, std::string> processWide;
  bool found;
  std::string value;
};

class ViewThenProcessWide : public testing::TestWithParam<LookupCase> {};

// Whenever the view holds the key, LookupSwitch writes the view's value and returns true, even for
// an empty value. Otherwise it tries the process-wide store. When neither store holds the key, the
// output keeps "untouched".
TEST_P(ViewThenProcessWide, ViewWinsWhenItHoldsTheKey) {
  const auto& c = GetParam();
  scoped_refptr<SwitchStore> view = new SwitchStore();
  scoped_refptr<SwitchStore> process = new SwitchStore();
  for (const auto& [k, v] : c.view) view->Set(k, v);
  for (const auto& [k, v] : c.processWide) process->Set(k, v);
  std::string value = "untouched";
  EXPECT_EQ(LookupSwitch(view.get(), process.get(), "render-mode", &value), c.found);
  EXPECT_EQ(value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, ViewThenProcessWide,
    testing::Values(LookupCase{"viewOnly", {{"render-mode", "Custom"}}, {}, true, "Custom"},
                    LookupCase{"processOnly", {}, {{"render-mode", "OpenGL"}}, true, "OpenGL"},
                    LookupCase{"viewWins", {{"render-mode", "Custom"}}, {{"render-mode", "OpenGL"}}, true, "Custom"},
                    // An empty value in the view is still the view's value.
                    LookupCase{"emptyViewValueWins", {{"render-mode", ""}}, {{"render-mode", "OpenGL"}}, true, ""},
                    LookupCase{"neither", {{"other", "x"}}, {}, false, "untouched"}),
    [](const auto& info) { return std::string(info.param.name); });

// Null stores count as stores without the key.
TEST(ViewThenProcessWide, MissingStoresAreEmpty) {
  std::string value;
  EXPECT_FALSE(LookupSwitch(nullptr, nullptr, "render-mode", &value));
}

}  // namespace
