/*
 * Tests the platform's conversions among UTF-8, wide strings and UTF-16. Round-trip cases check
 * that each valid text converts every way and back unchanged, including an embedded NUL, an astral
 * character and U+10FFFF. Malformed-UTF-8 cases check that each input is reported invalid and
 * decoded to replacement characters without throwing, and that localToUtf8 then gives valid UTF-8.
 * Separate tests cover surrogate pairs, wide values that are no code point, and cutting at the
 * first NUL.
 */
#include "platform/textconv.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Utf8Case {
  const char* name;
  std::string utf8;
  // One wchar_t per code point, so these expectations need a 32-bit wchar_t.
  std::wstring wide;
};

class Utf8RoundTrip : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8RoundTrip, WideAndUtf16AgreeBothWays) {
  const auto& c = GetParam();
  EXPECT_EQ(utf8ToWide(c.utf8), c.wide);
  EXPECT_EQ(wideToUtf8(c.wide), c.utf8);
  std::u16string utf16 = utf8ToUtf16(c.utf8);
  EXPECT_EQ(utf16ToUtf8(utf16), c.utf8);
  EXPECT_EQ(utf16ToWide(utf16), c.wide);
  EXPECT_EQ(wideToUtf16(c.wide), utf16);
  EXPECT_TRUE(isValidUtf8(c.utf8));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8RoundTrip,
    testing::Values(Utf8Case{"empty", "", L""}, Utf8Case{"ascii", "abc", L"abc"},
                    Utf8Case{"latin", "\xC3\xA9", L"\u00E9"}, Utf8Case{"cjk", "\xE4\xB8\xAD", L"\u4E2D"},
                    Utf8Case{"astral", "\xF0\x9F\x98\x80", L"\U0001F600"},
                    Utf8Case{"mixed", "a\xE4\xB8\xAD\xF0\x9F\x98\x80z", L"a\u4E2D\U0001F600z"},
                    Utf8Case{"embeddedNul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
                    Utf8Case{"maxCodePoint", "\xF4\x8F\xBF\xBF", L"\U0010FFFF"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextConversion, AstralCharacterIsOneWideCharAndOneSurrogatePair) {
  EXPECT_EQ(utf8ToWide("\xF0\x9F\x98\x80").size(), 1u);
  EXPECT_EQ(utf8ToUtf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
  // The old code-unit-at-a-time encoding wrote a surrogate pair as two three-byte sequences.
  EXPECT_EQ(utf16ToUtf8({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
}

struct MalformedCase {
  const char* name;
  std::string bytes;
  std::wstring expected;
};

class MalformedUtf8 : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedUtf8, BecomesReplacementCharactersWithoutThrowing) {
  const auto& c = GetParam();
  EXPECT_FALSE(isValidUtf8(c.bytes));
  EXPECT_EQ(utf8ToWide(c.bytes), c.expected);
  EXPECT_EQ(localToUtf8(c.bytes), wideToUtf8(c.expected));
  EXPECT_TRUE(isValidUtf8(localToUtf8(c.bytes)));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, MalformedUtf8,
    testing::Values(MalformedCase{"loneContinuation", "a\x80z", L"a\uFFFDz"},
                    MalformedCase{"truncatedThreeByte", "\xE4\xB8", L"\uFFFD"},
                    MalformedCase{"truncatedThenAscii", "\xE4\xB8z", L"\uFFFDz"},
                    MalformedCase{"overlongSlash", "\xC0\xAF", L"\uFFFD\uFFFD"},
                    MalformedCase{"encodedSurrogate", "\xED\xA0\xBD", L"\uFFFD\uFFFD\uFFFD"},
                    MalformedCase{"beyondMax", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    MalformedCase{"invalidLead", "\xFF", L"\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextConversion, InvalidWideValuesBecomeReplacementCharacters) {
  std::wstring wide;
  wide.push_back(static_cast<wchar_t>(0xD800));
  // 0xD800 is a lone surrogate and 0x110000 lies beyond U+10FFFF; each becomes one U+FFFD, which
  // is EF BF BD in UTF-8.
  wide.push_back(static_cast<wchar_t>(0x110000));
  EXPECT_EQ(wideToUtf8(wide), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // A low surrogate without a high one before it becomes U+FFFD, and the following 'a' is kept.
  EXPECT_EQ(utf16ToUtf8({0xDC00, u'a'}), "\xEF\xBF\xBD" "a");
}

TEST(TextConversion, RealReplacementCharacterIsValid) {
  // U+FFFD written as bytes is ordinary valid UTF-8, not a sign of a decoding error.
  EXPECT_TRUE(isValidUtf8("\xEF\xBF\xBD"));
}

TEST(TextConversion, UntilNulCutsAtFirstNul) {
  EXPECT_EQ(untilNul(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(untilNul(std::wstring(L"x\0y", 3)), L"x");
  EXPECT_EQ(untilNul(std::string("plain")), "plain");
}

}  // namespace
