/*
 * Tests parseJsonObject: which texts give an object, which give null with a reason, and whether
 * members come back sorted by name or in written order. Each parameter case holds a text and the
 * expected start of the reason.
 */
#include "platform/jsonobject.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform;

namespace {

struct ObjectTextCase {
  const char* name;
  std::string text;
  const char* why;  // how the reason begins; null for an object
};

// Lets gtest show a failing case by its name instead of its bytes.
void PrintTo(const ObjectTextCase& c, std::ostream* out) { *out << c.name; }

class JsonObjectText : public testing::TestWithParam<ObjectTextCase> {};

TEST_P(JsonObjectText, GivesTheObjectOrNullWithWhy) {
  const ObjectTextCase& c = GetParam();
  std::string why = "unchanged";
  const Poco::JSON::Object::Ptr object = parseJsonObject(c.text, &why);
  // The call without a reason pointer must agree with the one that has it on success or failure.
  EXPECT_EQ(parseJsonObject(c.text).isNull(), object.isNull());
  if (!c.why) {
    ASSERT_TRUE(object);
    // On success the reason string is left as it was.
    EXPECT_EQ(why, "unchanged");
    return;
  }
  EXPECT_FALSE(object);
  // rfind from position 0 is a prefix test, so only the start of the reason is checked.
  EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
}

// Case names become test names. The nulByte text is built with a length of 7 so its NUL stays
// inside, and tooDeep nests 200 arrays.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonObjectText,
    testing::Values(ObjectTextCase{"object", R"({"a":1,"b":{"c":[1,2]}})", nullptr},
                    ObjectTextCase{"emptyObject", " {} ", nullptr},
                    ObjectTextCase{"array", "[1,2]", "not a JSON object"},
                    // POCO 1.11's parser refuses a value other than an object or array at the top ("not
                    // JSON (...)"); either reason will do.
                    ObjectTextCase{"string", R"("text")", "not "},
                    ObjectTextCase{"number", "42", "not "},
                    ObjectTextCase{"null", "null", "not "},
                    ObjectTextCase{"empty", "", "not JSON ("},
                    ObjectTextCase{"cutShort", R"({"a":)", "not JSON ("},
                    ObjectTextCase{"trailingComma", R"({"a":1,})", "not JSON ("},
                    ObjectTextCase{"nulByte", std::string("{\"a\":\0}", 7), "not JSON ("},
                    ObjectTextCase{"tooDeep", std::string(200, '[') + std::string(200, ']'), "not JSON ("}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> memberNames(const Poco::JSON::Object::Ptr& object) {
  std::vector<std::string> names;
  // Iterating the object yields members in name order, as the test below expects.
  for (const auto& member : *object) names.push_back(member.first);
  return names;
}

// The default order sorts members by name. AsWritten keeps the order of the text, which is read
// here through getNames.
TEST(JsonObjectOrder, ByNameOrAsWritten) {
  const std::string text = R"({"b":1,"a":2,"c":3})";
  const auto byName = parseJsonObject(text);
  const auto asWritten = parseJsonObject(text, nullptr, JsonMemberOrder::AsWritten);
  ASSERT_TRUE(byName && asWritten);
  EXPECT_EQ(memberNames(byName), (std::vector<std::string>{"a", "b", "c"}));
  std::vector<std::string> written;
  asWritten->getNames(written);
  EXPECT_EQ(written, (std::vector<std::string>{"b", "a", "c"}));
}

}  // namespace
