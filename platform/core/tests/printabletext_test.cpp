#include "platform/printabletext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using platform::kPrintableTextCut;
using platform::printableText;

namespace {

struct PrintableCase {
  const char* name;
  std::string text;
  std::string shown;
  size_t maxBytes = platform::kPrintableTextBytes;
};

void PrintTo(const PrintableCase& c, std::ostream* out) { *out << c.name; }

class PrintableText : public testing::TestWithParam<PrintableCase> {};

// Each case also comes back unchanged once shown: the core and the libraries over it may each make a
// text printable on its way to a log line.
TEST_P(PrintableText, ShowsEveryControlAndBadByteAsAQuestionMark) {
  const PrintableCase& c = GetParam();
  const std::string shown = printableText(c.text, c.maxBytes);
  EXPECT_EQ(shown, c.shown);
  EXPECT_LE(shown.size(), std::max(c.maxBytes, sizeof(kPrintableTextCut) - 1));
  EXPECT_EQ(printableText(shown, c.maxBytes), shown);
}

const std::string kLong(2000, 'a');
const std::string kCut = kPrintableTextCut;

INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableText,
    testing::Values(
        PrintableCase{"empty", "", ""},
        PrintableCase{"timeout", "Timeout", "Timeout"},
        PrintableCase{"reason", "Proxy Authentication Required", "Proxy Authentication Required"},
        PrintableCase{"escapesAndBell", "500 Bad\x1b[2J\x07", "500 Bad?[2J?"},
        PrintableCase{"titleSequence", "5\x1b]0;pwned\x07\x1b[2J", "5?]0;pwned??[2J"},
        PrintableCase{"lineBreaksAndTab", "a\r\nb\tc", "a??b?c"},
        PrintableCase{"nulAndDel", std::string("a\0b\x7f", 4), "a?b?"},
        // C1 controls are two bytes each in UTF-8 and one "?" each; U+00A0 after them is a character.
        PrintableCase{"c1Controls", "a\xC2\x85" "b\xC2\x9B" "c\xC2\x80\xC2\x9F\xC2\xA0", "a?b?c??\xC2\xA0"},
        PrintableCase{"invalidBytes", "\xff\xfe", "??"},
        PrintableCase{"cutCharacter", "a\xE4\xB8", "a??"},
        PrintableCase{"overlongSlash", "\xC0\xAF", "??"},
        PrintableCase{"surrogate", "\xED\xA0\x80", "???"},
        PrintableCase{"beyondUnicode", "\xF4\x90\x80\x80", "????"},
        PrintableCase{"characters", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 \xEF\xBF\xBD",
                      "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 \xEF\xBF\xBD"},
        // A longer text keeps as many whole characters as leave room for the mark.
        PrintableCase{"longest", std::string(1024, 'a'), std::string(1024, 'a')},
        PrintableCase{"oneByteLonger", std::string(1025, 'a'), std::string(1019, 'a') + kCut},
        PrintableCase{"long", kLong, std::string(1019, 'a') + kCut},
        PrintableCase{"longOfControls", std::string(2000, '\x1b'), std::string(1019, '?') + kCut},
        PrintableCase{"fitsInCharacters", "abcd\xE4\xB8\xAD\xE4\xB8\xAD", "abcd\xE4\xB8\xAD\xE4\xB8\xAD", 10},
        PrintableCase{"cutBeforeACharacter", "abcd\xE4\xB8\xAD\xE4\xB8\xAD" "x", "abcd" + kCut, 10},
        PrintableCase{"boundBelowTheMark", "abcdefgh", kCut, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
