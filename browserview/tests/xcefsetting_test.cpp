/*
 * Tests the settings object: the switch and action stores, the sharing of its record between
 * assigned objects, and the reading of settings files named by "config-file". Each test builds its
 * own FreshSetting so that values never leak through the process instance. File tests write into a
 * per-test folder and compare the whole switch map. This catches lines that are parsed wrongly,
 * nested files read in the wrong order, and loops that run without end.
 */
#include "switchstore.h"
#include "xcefsetting.h"

#include "testenvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using Switches = std::map<std::string, std::string>;

// A settings object of its own per test; the process-wide one is shared by the whole program.
class FreshSetting : public XCefSetting {};

// Gives each test an empty folder of its own, named after the test, under the test home.
class SettingsFolder : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(lumtest::tempHome()) /
              (std::string("settings-") + testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removing first drops files left by an earlier run of the same test, which would otherwise be
    // read as settings.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }

  // Writes the content byte for byte (binary, so CR LF stays as written) and returns the full path
  // for "config-file".
  std::string file(const std::string& name, const std::string& content) {
    fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  // Only builds the path; the file may not exist, which the missing-file and loop tests rely on.
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

// A key set twice keeps its last value, and a flag and an absent key both read as "".
TEST(XCefSettingStore, FlagsValuesAndReplacement) {
  FreshSetting setting;
  setting.AppendSwitch(std::string("disable-gpu"), std::string());
  EXPECT_TRUE(setting.HasSwitch("disable-gpu"));
  EXPECT_EQ(setting.GetSwitchValue("disable-gpu"), "");
  EXPECT_FALSE(setting.HasSwitch("absent"));
  EXPECT_EQ(setting.GetSwitchValue("absent"), "");

  setting.AppendSwitch(std::string("locale"), std::string("en-US"));
  setting.AppendSwitch(std::string("locale"), std::string("zh-CN"));
  EXPECT_EQ(setting.GetSwitchValue("locale"), "zh-CN");

  // Keys are neither folded nor stripped.
  setting.AppendSwitch(std::string("--Locale"), std::string("x"));
  EXPECT_FALSE(setting.HasSwitch("locale-x"));
  EXPECT_EQ(setting.GetSwitchValue("--Locale"), "x");

  // The wide overload converts to UTF-8, so U+4E2D is stored as its three bytes E4 B8 AD.
  setting.AppendSwitch(std::wstring(L"js-object-name"), std::wstring(L"QCef\u4E2D"));
  EXPECT_EQ(setting.GetSwitchValue("js-object-name"), "QCef\xE4\xB8\xAD");

  // GetParams copies into a std::map, so the comparison sees the keys in sorted order, with
  // "--Locale" first.
  Switches expected{{"--Locale", "x"}, {"disable-gpu", ""}, {"js-object-name", "QCef\xE4\xB8\xAD"}, {"locale", "zh-CN"}};
  EXPECT_EQ(setting.GetParams(), expected);
}

// IniStance hands out one object that is never destroyed, so the key set here stays for the rest
// of the process.
TEST(XCefSettingStore, TheProcessInstanceIsOne) {
  EXPECT_EQ(XCefSetting::IniStance(), XCefSetting::IniStance());
  XCefSetting::IniStance()->AppendSwitch(std::string("process-wide-test-key"), std::string("1"));
  EXPECT_TRUE(XCefSetting::IniStance()->Switches()->Has("process-wide-test-key"));
}

// Assignment shares the record rather than copying it, so "only-second" is gone and later changes
// through either object show in both.
TEST(XCefSettingStore, AssignedObjectsShareOneStoreAndBothDieCleanly) {
  auto first = std::make_unique<FreshSetting>();
  auto second = std::make_unique<FreshSetting>();
  second->AppendSwitch(std::string("only-second"), std::string());
  *second = *first;
  EXPECT_FALSE(second->HasSwitch("only-second"));
  first->AppendSwitch(std::string("shared"), std::string("v"));
  EXPECT_EQ(second->GetSwitchValue("shared"), "v");
  // The record is held by shared ownership, so it outlives the first object.
  first.reset();
  EXPECT_EQ(second->GetSwitchValue("shared"), "v");
}

// Adding under a taken name replaces the action, and removing an absent name does nothing.
TEST(XCefSettingActions, RegisterReplaceRemove) {
  FreshSetting setting;
  EXPECT_FALSE(setting.HasAction("request-record-action"));
  EXPECT_FALSE(setting.GetAction("request-record-action"));
  setting.RemoveAction("request-record-action");  // nothing to remove

  std::string got;
  setting.AddAction("request-record-action", [&](const std::string& text) { got = "first:" + text; });
  setting.AddAction("request-record-action", [&](const std::string& text) { got = "second:" + text; });
  EXPECT_TRUE(setting.HasAction("request-record-action"));
  auto action = setting.GetAction("request-record-action");
  ASSERT_TRUE(action);
  action("{}");
  EXPECT_EQ(got, "second:{}");

  setting.RemoveAction("request-record-action");
  EXPECT_FALSE(setting.HasAction("request-record-action"));
  action("still a copy");  // a copy taken before removal stays usable
  EXPECT_EQ(got, "second:still a copy");
}

// One settings file text and the switches it must yield.
struct FileCase {
  const char* name;
  std::string content;
  Switches expected;  // besides "config-file" itself
};

class SettingsFile : public SettingsFolder, public testing::WithParamInterface<FileCase> {};

// AppendSwitch stores "config-file" before the file is read, so the path always appears in the
// result.
TEST_P(SettingsFile, ReadsLinesAsTheFormatSays) {
  const auto& c = GetParam();
  std::string settings = file("settings.ini", c.content);
  FreshSetting setting;
  setting.AppendSwitch(std::string("config-file"), settings);
  Switches expected = c.expected;
  expected.emplace("config-file", settings);
  EXPECT_EQ(setting.GetParams(), expected);
}

// Only blanks are trimmed and only a leading '#' or ';' marks a comment. For example " locale =
// en-US " gives "locale" = "en-US", "\tkey=v\t" keeps both tabs, and "=x" is dropped for its empty
// key.
INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsFile,
    testing::Values(
        FileCase{"commentValueWithEqualsBareWordAndEmptyKey", "   # a comment\nkey=a=b\nbareword\n=x\n",
                 {{"key", "a=b"}, {"bareword", ""}}},
        FileCase{"blanksAroundKeyAndValue", " locale = en-US \n", {{"locale", "en-US"}}},
        FileCase{"tabStaysInKey", "\tkey=v\t\n", {{"\tkey", "v\t"}}},
        FileCase{"semicolonComment", ";disable-gpu\nx=1 # not a comment\n", {{"x", "1 # not a comment"}}},
        FileCase{"crlfLineEnds", "a=1\r\nb\r\n\r\n", {{"a", "1"}, {"b", ""}}},
        FileCase{"lastLineWithoutLineFeed", "a=1\nb=2", {{"a", "1"}, {"b", "2"}}},
        FileCase{"blankLinesSkipped", "\n   \n\na=1\n", {{"a", "1"}}},
        FileCase{"blanksInsideKey", "cache path = /tmp/x y\n", {{"cache path", "/tmp/x y"}}},
        FileCase{"emptyValue", "k=\nj =   \n", {{"k", ""}, {"j", ""}}},
        FileCase{"laterLineWins", "a=1\na=2\n", {{"a", "2"}}},
        FileCase{"bytesTakenAsTheyAre", "name=\xE4\xB8\xAD\"quoted\"\\n\n", {{"name", "\xE4\xB8\xAD\"quoted\"\\n"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each "config-file" is stored even when reading fails. A missing file fails at open, and a folder
// fails the regular-file check, so the folder's path stays as the value.
TEST_F(SettingsFolder, AFileThatCannotBeReadChangesNothingElse) {
  FreshSetting setting;
  setting.AppendSwitch(std::string("a"), std::string("1"));
  setting.AppendSwitch(std::string("config-file"), path("missing.ini"));
  setting.AppendSwitch(std::string("config-file"), folder_.string());  // a folder is no settings file
  EXPECT_EQ(setting.GetParams(), (Switches{{"a", "1"}, {"config-file", folder_.string()}}));
}

// A line with no '=' only sets the key to "", which overwrites the outer path and starts no read.
TEST_F(SettingsFolder, ABareConfigFileLineReadsNothing) {
  file("other.ini", "from-other=1\n");
  std::string outer = file("outer.ini", "config-file\n");
  FreshSetting setting;
  setting.AppendSwitch(std::string("config-file"), outer);
  EXPECT_EQ(setting.GetParams(), (Switches{{"config-file", ""}}));
}

// The nested file is read in the middle of the outer one. a=outer, then a,b,c=inner, then b=outer
// gives a=inner, b=outer, c=inner.
TEST_F(SettingsFolder, NestedFileIsReadAtOnceAndLaterOuterLinesWin) {
  std::string inner = file("inner.ini", "a=inner\nb=inner\nc=inner\n");
  std::string outer = file("outer.ini", "a=outer\nconfig-file=" + inner + "\nb=outer\n");
  FreshSetting setting;
  setting.AppendSwitch(std::string("config-file"), outer);
  EXPECT_EQ(setting.GetParams(),
            (Switches{{"a", "inner"}, {"b", "outer"}, {"c", "inner"}, {"config-file", inner}}));
}

// The second read finds the file's device and inode already on the stack of files being read and
// stops, so only x and y are set.
TEST_F(SettingsFolder, AFileIncludingItselfIsReadOnce) {
  std::string self = path("self.ini");
  file("self.ini", "x=1\nconfig-file=" + self + "\ny=2\n");
  FreshSetting setting;
  setting.AppendSwitch(std::string("config-file"), self);
  EXPECT_EQ(setting.GetParams(), (Switches{{"x", "1"}, {"y", "2"}, {"config-file", self}}));
}

// The symlink and the "/./" path lead to first.ini's own inode, so the loop stops there.
// "config-file" keeps the alias path, because the switch is stored before the read is refused.
TEST_F(SettingsFolder, AnIncludeLoopThroughOtherFilesAndOtherNamesEnds) {
  std::string first = path("first.ini");
  std::string second = path("second.ini");
  file("first.ini", "a=1\nconfig-file=" + second + "\nc=3\n");
  // The loop back names the first file by another path: the same file all the same.
  fs::create_symlink(first, path("alias.ini"));
  file("second.ini", "b=2\nconfig-file=" + folder_.string() + "/./alias.ini\nb=after-loop\n");
  FreshSetting setting;
  setting.AppendSwitch(std::string("config-file"), first);
  EXPECT_EQ(setting.GetParams(), (Switches{{"a", "1"}, {"b", "after-loop"}, {"c", "3"},
                                           {"config-file", folder_.string() + "/./alias.ini"}}));
}

// The inner file leaves the stack when its read ends, so it can be read again; its second read
// comes last and sets k back to "inner".
TEST_F(SettingsFolder, TheSameFileTwiceInARowIsReadTwice) {
  std::string inner = file("inner.ini", "k=inner\n");
  std::string outer = file("outer.ini", "config-file=" + inner + "\nk=outer\nconfig-file=" + inner + "\n");
  FreshSetting setting;
  setting.AppendSwitch(std::string("config-file"), outer);
  EXPECT_EQ(setting.GetSwitchValue("k"), "inner");
}

}  // namespace
