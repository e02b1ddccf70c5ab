/*
 * Tests CefString conversions between UTF-8, UTF-16 and wide strings, its handling of malformed
 * input, and its equality and ordering as used for map keys.
 */
#include "cef/cefstring.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct TextCase {
  const char* name;
  std::string utf8;
  std::u16string utf16;
  std::wstring wide;
};

class CefStringText : public testing::TestWithParam<TextCase> {};

// Each case holds the same text in three encodings, and every direction of conversion, including
// the implicit ones to std::string and std::wstring, must give the matching form.
TEST_P(CefStringText, ConvertsAllWays) {
  const auto& c = GetParam();
  EXPECT_EQ(CefString(c.utf8).ToString16(), c.utf16);
  EXPECT_EQ(CefString(c.wide).ToString16(), c.utf16);
  EXPECT_EQ(CefString(c.utf16).ToString(), c.utf8);
  EXPECT_EQ(CefString(c.utf16).ToWString(), c.wide);
  std::string implicitUtf8 = CefString(c.utf16);
  std::wstring implicitWide = CefString(c.utf16);
  EXPECT_EQ(implicitUtf8, c.utf8);
  EXPECT_EQ(implicitWide, c.wide);
}

// The embedded NUL case is built with explicit lengths so the NUL is part of each string, and
// conversion must keep it.
INSTANTIATE_TEST_SUITE_P(
    Texts, CefStringText,
    testing::Values(TextCase{"empty", "", u"", L""}, TextCase{"ascii", "abc", u"abc", L"abc"},
                    TextCase{"cjk", "\xE4\xB8\xAD", u"\u4E2D", L"\u4E2D"},
                    TextCase{"astral", "\xF0\x9F\x98\x80", u"\U0001F600", L"\U0001F600"},
                    TextCase{"embeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3),
                             std::wstring(L"a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CefStringText, MalformedInputIsMendedNotThrown) {
  // Input that is invalid in its encoding is replaced in the output instead of raising an
  // exception, and a null character pointer gives an empty string.
  EXPECT_EQ(CefString(std::string("a\xFFz")).ToString16(), u"a\uFFFDz");
  EXPECT_EQ(CefString(std::u16string{0xD800}).ToString(), "\xEF\xBF\xBD");
  EXPECT_TRUE(CefString(static_cast<const char*>(nullptr)).empty());
}

TEST(CefStringText, ComparesByCodeUnitsAndServesAsMapKey) {
  EXPECT_TRUE(CefString("abc") == "abc");
  EXPECT_TRUE(CefString("abc") != CefString("abd"));
  // Ordering is by code units, so an uppercase letter sorts before every lowercase one.
  EXPECT_TRUE(CefString("B") < CefString("a"));
  std::map<CefString, int> byName{{"b", 2}, {"a", 1}};
  EXPECT_EQ(byName.begin()->first, "a");
  EXPECT_EQ(byName[CefString(std::string("b"))], 2);
}

}  // namespace
