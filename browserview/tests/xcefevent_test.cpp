/*
 * Checks XCefEvent, a named set of typed properties, and its parser for the arguments list of an
 * invoke message. Each property is an ArgsFromJs record whose type says which single value field
 * is set. expectOnly checks that every other field stays zero. The tests cover the setters,
 * replacement, deep copies and ParseFromInvokeJson.
 */
#include "xcefevent.h"

#include <gtest/gtest.h>

namespace {

using namespace XCefViewDataDefine;

// The record holds its value in the field its type names and zero everywhere else.
void expectOnly(const ArgsFromJs& a, int type) {
  // Each value field is checked for zero only when the type does not name it, so one helper serves
  // every type; for ARGS_TYPE_NONE all fields must be zero.
  EXPECT_EQ(a.type, type);
  if (type != ARGS_TYPE_INT) {
    EXPECT_EQ(a.intValue, 0);
  }
  if (type != ARGS_TYPE_UINT) {
    EXPECT_EQ(a.uintValue, 0u);
  }
  if (type != ARGS_TYPE_LONG) {
    EXPECT_EQ(a.longValue, 0);
  }
  if (type != ARGS_TYPE_DOUBLE) {
    EXPECT_EQ(a.doubleValue, 0.0);
  }
  if (type != ARGS_TYPE_STRING) {
    EXPECT_EQ(a.stringValue, "");
  }
  if (type != ARGS_TYPE_BOOL) {
    EXPECT_FALSE(a.boolValue);
  }
  if (type != ARGS_TYPE_POINTER) {
    EXPECT_EQ(a.ptrValue, nullptr);
  }
}

// Seven distinct keys give seven entries. A key that was never set reads as a record of type none
// with every field zero.
TEST(XCefEvent, EachSetterStoresItsTypeAndValue) {
  int target = 0;
  XCefEvent event("MouseEvent");
  event.setIntProperty("i", -4);
  // 4000000000 is beyond int range, so this checks the unsigned field keeps it whole.
  event.setUIntProperty("u", 4000000000u);
  event.setLongProperty("l", -70000L);
  event.setStringProperty("s", "\xE4\xB8\xAD");
  event.setBoolProperty("b", true);
  event.setDoubleProperty("d", 0.5);
  event.setPtrProperty("p", &target);
  EXPECT_EQ(event.GetEventName(), "MouseEvent");
  EXPECT_EQ(event.KeyList().size(), 7u);

  expectOnly(event.Property("i"), ARGS_TYPE_INT);
  EXPECT_EQ(event.Property("i").intValue, -4);
  expectOnly(event.Property("u"), ARGS_TYPE_UINT);
  EXPECT_EQ(event.Property("u").uintValue, 4000000000u);
  expectOnly(event.Property("l"), ARGS_TYPE_LONG);
  EXPECT_EQ(event.Property("l").longValue, -70000L);
  expectOnly(event.Property("s"), ARGS_TYPE_STRING);
  EXPECT_EQ(event.Property("s").stringValue, "\xE4\xB8\xAD");
  expectOnly(event.Property("b"), ARGS_TYPE_BOOL);
  EXPECT_TRUE(event.Property("b").boolValue);
  expectOnly(event.Property("d"), ARGS_TYPE_DOUBLE);
  EXPECT_EQ(event.Property("d").doubleValue, 0.5);
  expectOnly(event.Property("p"), ARGS_TYPE_POINTER);
  EXPECT_EQ(event.Property("p").ptrValue, &target);
  expectOnly(event.Property("never-set"), ARGS_TYPE_NONE);
}

// Setting a key again replaces its record whole, so the int 1 is cleared by the string and KeyList
// holds two keys: k and the empty one.
TEST(XCefEvent, ASetterReplacesWhateverTheKeyHeld) {
  XCefEvent event;
  EXPECT_EQ(event.GetEventName(), "");
  event.setIntProperty("k", 1);
  event.setStringProperty("k", "text");
  event.setIntProperty("", 2);  // the empty key is a key like any other
  ASSERT_EQ(event.KeyList().size(), 2u);
  expectOnly(event.Property("k"), ARGS_TYPE_STRING);
  EXPECT_EQ(event.Property("k").stringValue, "text");
  EXPECT_EQ(event.Property("").intValue, 2);
  event.setEventName("renamed");
  EXPECT_EQ(event.GetEventName(), "renamed");
}

// Changing the copy's property or name leaves the original alone, and later changes to the
// original do not reach the assigned event. Assigning an event to itself keeps its properties.
TEST(XCefEvent, CopiesAreDeep) {
  XCefEvent original("tick");
  original.setIntProperty("n", 1);
  XCefEvent copy(original);
  copy.setIntProperty("n", 2);
  copy.setEventName("tock");
  EXPECT_EQ(original.Property("n").intValue, 1);
  EXPECT_EQ(original.GetEventName(), "tick");

  XCefEvent assigned;
  assigned = original;
  original.setBoolProperty("later", true);
  EXPECT_EQ(assigned.KeyList().size(), 1u);
  const XCefEvent& itself = assigned;  // self-assignment through another name, as a caller's would come
  assigned = itself;
  EXPECT_EQ(assigned.Property("n").intValue, 1);
}

struct InvokeCase {
  const char* name;
  std::string json;
  std::vector<ArgsFromJs> expected;
};

// Builders for expected records. Fields they do not set stay at their defaults, which the field
// comparisons below rely on.
ArgsFromJs intArg(int v) {
  ArgsFromJs a;
  a.type = ARGS_TYPE_INT;
  a.intValue = v;
  return a;
}
ArgsFromJs doubleArg(double v) {
  ArgsFromJs a;
  a.type = ARGS_TYPE_DOUBLE;
  a.doubleValue = v;
  return a;
}
ArgsFromJs stringArg(std::string v) {
  ArgsFromJs a;
  a.type = ARGS_TYPE_STRING;
  a.stringValue = std::move(v);
  return a;
}
ArgsFromJs boolArg(bool v) {
  ArgsFromJs a;
  a.type = ARGS_TYPE_BOOL;
  a.boolValue = v;
  return a;
}

class ParseFromInvokeJson : public testing::TestWithParam<InvokeCase> {};

// Each parsed argument must have the expected type and equal int, double, string and bool fields;
// the uint, long and pointer fields are covered only through expectOnly.
TEST_P(ParseFromInvokeJson, GivesTheTypedArgumentsInOrder) {
  auto result = XCefEvent::ParseFromInvokeJson(GetParam().json);
  const auto& expected = GetParam().expected;
  ASSERT_EQ(result.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    expectOnly(result[i], expected[i].type);
    EXPECT_EQ(result[i].intValue, expected[i].intValue);
    EXPECT_EQ(result[i].doubleValue, expected[i].doubleValue);
    EXPECT_EQ(result[i].stringValue, expected[i].stringValue);
    EXPECT_EQ(result[i].boolValue, expected[i].boolValue);
  }
}

// Only int, double, string and bool elements become arguments; null, objects and nested lists are
// skipped, and trailing commas are accepted. 3000000000 does not fit an int and comes back as a
// double. A non-object root, arguments that are not a list, or text that does not parse give
// nothing. A bad UTF-8 byte becomes the replacement character.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseFromInvokeJson,
    testing::Values(
        InvokeCase{"skipsNullObjectAndListWithTrailingComma",
                   R"({"arguments":[1,2.5,"text",true,null,{"a":1},[2],]})",
                   {intArg(1), doubleArg(2.5), stringArg("text"), boolArg(true)}},
        InvokeCase{"trailingCommaAfterTheList", R"({"arguments":[false,"x"],})", {boolArg(false), stringArg("x")}},
        InvokeCase{"otherKeysIgnored", R"({"method":"m","arguments":["\u4e2d"]})", {stringArg("\xE4\xB8\xAD")}},
        InvokeCase{"largeIntegerIsDouble", R"({"arguments":[3000000000]})", {doubleArg(3000000000.0)}},
        InvokeCase{"listAtTheRoot", "[1,2]", {}},
        InvokeCase{"emptyObject", "{}", {}},
        InvokeCase{"argumentsNotAList", R"({"arguments":{"0":1}})", {}},
        InvokeCase{"notJson", "arguments: 1", {}},
        InvokeCase{"truncated", R"({"arguments":[1,2)", {}},
        InvokeCase{"empty", "", {}},
        InvokeCase{"malformedUtf8", "{\"arguments\":[\"a\xFF\"]}", {stringArg("a\xEF\xBF\xBD")}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
