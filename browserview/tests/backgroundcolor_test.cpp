// The "background-color" setting as the client handler reads it: "rgb(r, g, b)" in any letter case with
// three numbers from 0 to 255, blanks allowed around each number; anything else is none (-1) with a line
// in the browser log. Settings files are outside text, so long values are read in one pass.
#include "browser/client_handler.h"
#include "requestfixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

struct ColourCase {
  std::string text;
  int32_t colour;
  bool refused;  // opaque white is -1 too: a refusal is known by its log line
};

std::string shown(const std::string& text) { return text.size() > 60 ? text.substr(0, 60) + "..." : text; }

TEST(BackgroundColor, TheRgbFormGivesAnOpaqueColourAndEverythingElseNone) {
  const std::string blanks(50000, ' ');
  const std::vector<ColourCase> cases = {
      {"rgb(0,0,0)", static_cast<int32_t>(0xFF000000u), false},
      {"rgb(255,255,255)", -1, false},  // 0xFFFFFFFF, the same number as none
      {"RGB(18, 52, 86)", static_cast<int32_t>(0xFF123456u), false},
      {"rGb( 1 ,2 , 3 )", static_cast<int32_t>(0xFF010203u), false},
      {"Rgb(\t200,\n249,\r250\f)", static_cast<int32_t>(0xFFC8F9FAu), false},
      {"rgb(\v099,100,199)", static_cast<int32_t>(0xFF6364C7u), false},
      {"rgb(000,09,9)", static_cast<int32_t>(0xFF000909u), false},
      {"rgb(" + blanks + "1,2,3" + blanks + ")", static_cast<int32_t>(0xFF010203u), false},
      // Refused: a number above 255 or of four digits, an alpha part, other notations, a blank before
      // the parenthesis, anything before or after, missing parts.
      {"rgb(256,0,0)", -1, true},
      {"rgb(0,300,0)", -1, true},
      {"rgb(0,0,0255)", -1, true},
      {"rgb(1000,0,0)", -1, true},
      {"rgb(1,2,3,4)", -1, true},
      {"rgba(1,2,3)", -1, true},
      {"rgba(1,2,3,0.5)", -1, true},
      {"#FFFFFF", -1, true},
      {"white", -1, true},
      {"rgb (1,2,3)", -1, true},
      {" rgb(1,2,3)", -1, true},
      {"rgb(1,2,3) ", -1, true},
      {"rgb(1,2,3)\n", -1, true},
      {"rgb(1,2,3)x", -1, true},
      {"rgb(1,2)", -1, true},
      {"rgb(1,,2,3)", -1, true},
      {"rgb(,1,2,3)", -1, true},
      {"rgb(1 2,3)", -1, true},
      {"rgb(-1,2,3)", -1, true},
      {"rgb(+1,2,3)", -1, true},
      {"rgb(1.0,2,3)", -1, true},
      {"rgb(1,2,3", -1, true},
      {"rgb1,2,3)", -1, true},
      {"rgb(", -1, true},
      {"rgb", -1, true},
      {"", -1, true},
      {std::string("rgb(1,2,3)\0", 11), -1, true},
      {"rgb(1,2,3\xC2\xA0)", -1, true},
      {"rgb(" + blanks, -1, true},
      {blanks, -1, true},
      {"rgb(" + blanks + "1" + blanks + "," + blanks + "2" + blanks + "," + blanks, -1, true},
      {"neterror ERR_" + std::string(50000, 'A'), -1, true},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(shown(item.text));
    requesttest::BrowserLog log;
    EXPECT_EQ(client::ParseBackgroundColor(item.text), item.colour);
    const std::string line = "background-color(" + item.text + ") is not supported.";
    EXPECT_EQ(log.has(line), item.refused);
  }
}

// Texts built from the pieces of the form, each read as the setting's regular expression reads it.
TEST(BackgroundColor, ShortTextsAreReadAsTheRegularExpressionOfTheFormReadsThem) {
  const std::regex form(
      "^[rR][gG][Bb]\\([\\s]*(2[0-4][0-9]|25[0-5]|[01]?[0-9][0-9]?)[\\s]*,[\\s]*(2[0-4][0-9]|25[0-5]|[01]?[0-9][0-9]?)"
      "[\\s]*,[\\s]*(2[0-4][0-9]|25[0-5]|[01]?[0-9][0-9]?)[\\s]*\\)$");
  const std::vector<std::string> pieces = {"r", "R", "g", "G", "b", "B", "rgb(", "RGB(", "(", ")", ",", " ", "\t",
                                           "\n", "\v", "\f", "\r", "\xA0", "0", "1", "2", "5", "9", "09", "25",
                                           "199", "249", "255", "256", "260", "300", "0255", "a", "#", "-", "."};
  std::mt19937 random(20240611);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  requesttest::BrowserLog log;  // the refusals' lines
  int accepted = 0;
  for (int i = 0; i < 6000; ++i) {
    std::string text;
    // Most texts follow the form's outline, so that both answers come up often.
    if (pick(4) != 0) {
      text = pick(8) == 0 ? pieces[pick(pieces.size())] : std::string(pick(2) ? "rgb(" : "RgB(");
      // Now and then a piece out of place.
      auto some = [&](size_t from, size_t count) {
        return pieces[pick(20) == 0 ? pick(pieces.size()) : from + pick(count)];
      };
      for (int part = 0; part < 3; ++part) {
        for (size_t n = pick(3); n > 0; --n) text += some(11, 6);
        text += some(18, 14);
        for (size_t n = pick(3); n > 0; --n) text += some(11, 6);
        text += part < 2 ? some(10, 1) : some(9, 1);
      }
      if (pick(10) == 0) text += pieces[pick(pieces.size())];
    } else {
      for (size_t n = 1 + pick(12); n > 0; --n) text += pieces[pick(pieces.size())];
    }
    std::smatch match;
    int32_t expected = -1;
    if (std::regex_match(text, match, form)) {
      expected = static_cast<int32_t>(0xFF000000u | (std::stoul(match[1].str()) << 16) |
                                      (std::stoul(match[2].str()) << 8) | std::stoul(match[3].str()));
      ++accepted;
    }
    ASSERT_EQ(client::ParseBackgroundColor(text), expected) << shown(text);
  }
  EXPECT_GT(accepted, 300) << "too few texts of the form";
  EXPECT_LT(accepted, 5700) << "too few other texts";
}

}  // namespace
