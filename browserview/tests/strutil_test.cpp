#include "strutil.h"
#include "sysutil.h"

#include <gtest/gtest.h>

namespace {

struct ConversionCase {
  const char* name;
  std::string utf8;
  std::wstring wide;
};

class BrowserViewConversions : public testing::TestWithParam<ConversionCase> {};

TEST_P(BrowserViewConversions, RoundTrip) {
  EXPECT_EQ(browserview::utf8ToWide(GetParam().utf8), GetParam().wide);
  EXPECT_EQ(browserview::wideToUtf8(GetParam().wide), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BrowserViewConversions,
    testing::Values(ConversionCase{"empty", "", L""}, ConversionCase{"ascii", "config.ini", L"config.ini"},
                    ConversionCase{"eAcute", "\xC3\xA9", L"\u00E9"}, ConversionCase{"cjk", "\xE4\xB8\xAD", L"\u4E2D"},
                    // Beyond U+FFFF a wide character holds the whole code point, and UTF-8 gets 4 bytes
                    // rather than two 3-byte halves.
                    ConversionCase{"astral", "\xF0\x9F\x98\x80", L"\U0001F600"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MalformedCase {
  const char* name;
  std::string bytes;
  std::wstring wide;
};

class BrowserViewMalformedUtf8 : public testing::TestWithParam<MalformedCase> {};

// A settings-file path or a provider's file name with bad bytes must not take the host down.
TEST_P(BrowserViewMalformedUtf8, IsMendedWithoutThrowing) {
  std::wstring wide;
  EXPECT_NO_THROW(wide = browserview::utf8ToWide(GetParam().bytes));
  EXPECT_EQ(wide, GetParam().wide);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, BrowserViewMalformedUtf8,
    testing::Values(MalformedCase{"loneContinuation", "a\x80" "b", L"a\uFFFDb"},
                    MalformedCase{"truncated", "\xE4\xB8", L"\uFFFD"},
                    MalformedCase{"encodedSurrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
                    MalformedCase{"beyondMax", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DigestCase {
  const char* name;
  std::string text;
  const char* digest;
};

class Md5HexDigest : public testing::TestWithParam<DigestCase> {};

TEST_P(Md5HexDigest, MatchesTheReferenceValues) { EXPECT_EQ(browserview::md5HexDigest(GetParam().text), GetParam().digest); }

// The test suite of RFC 1321, and texts with zero bytes, which count like any other byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, Md5HexDigest,
    testing::Values(
        DigestCase{"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        DigestCase{"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
        DigestCase{"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        DigestCase{"messageDigest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        DigestCase{"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        DigestCase{"alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                   "d174ab98d277d9f5a5611c2c9f419d9f"},
        DigestCase{"eightyDigits",
                   "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                   "57edf4a22be3c955ac49da2e2107b67a"},
        DigestCase{"embeddedZero", std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
        DigestCase{"onlyZero", std::string("\0", 1), "93b885adfe0da089cdf634904fd59f71"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BrowserViewHelpers, LiveBesideTheClassroomConversionsOfTheSameNames) {
  // Both sets in one program: each call reaches its own implementation.
  EXPECT_EQ(browserview::utf8ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
  EXPECT_EQ(sysutil::utf8ToWide(std::string("a\0b", 3)), L"a");  // the classroom's stops at a zero byte
}

}  // namespace
