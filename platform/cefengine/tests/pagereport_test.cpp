// Reading the transport's reports: what a well-formed one gives, and that anything malformed is refused.
#include "pagereport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cefstandin {
namespace {

// Each argument is an object whose "t" names its kind and "v" its value where the kind has one: s
// string, d double, b bool, i int, o object, u undefined, n null, f function.
TEST(PageReport, CallArgumentsKeepTheirKinds) {
  auto report = ParsePageReport(
      R"({"k":"call","f":2,"d":"t","o":"QCefClient","m":"invokeMethod","a":[{"t":"s","v":"m"},{"t":"d","v":1.5},)"
      R"({"t":"b","v":true},{"t":"i","v":-7},{"t":"d","v":"-Infinity"},{"t":"o"},{"t":"u"},{"t":"n"},{"t":"f","v":4}]})");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->kind, PageReport::Kind::Call);
  EXPECT_EQ(report->frame, 2);
  EXPECT_EQ(report->object, "QCefClient");
  EXPECT_EQ(report->function, "invokeMethod");
  const CefV8ValueList& a = report->arguments;
  ASSERT_EQ(a.size(), 9u);
  EXPECT_EQ(a[0]->GetStringValue().ToString(), "m");
  // 1.5 marked "d" stays a double and is not turned into an int.
  EXPECT_TRUE(a[1]->IsDouble() && !a[1]->IsInt());
  EXPECT_EQ(a[1]->GetDoubleValue(), 1.5);
  EXPECT_TRUE(a[2]->IsBool() && a[2]->GetBoolValue());
  EXPECT_TRUE(a[3]->IsInt());
  EXPECT_EQ(a[3]->GetIntValue(), -7);
  // JSON has no infinity literal, so "d" also takes the string "-Infinity" and gives negative
  // infinity.
  EXPECT_TRUE(std::isinf(a[4]->GetDoubleValue()) && a[4]->GetDoubleValue() < 0);
  EXPECT_TRUE(a[5]->IsObject() && !a[5]->IsFunction());
  EXPECT_TRUE(a[6]->IsUndefined());
  EXPECT_TRUE(a[7]->IsNull());
  // An "f" argument carries a number, here 4, that comes back from GetPageHandle.
  EXPECT_TRUE(a[8]->IsFunction());
  EXPECT_EQ(a[8]->GetPageHandle(), 4);
}

TEST(PageReport, FramesErrorsAndRefusals) {
  // The top frame has parent -1 and may have an empty name.
  auto top = ParsePageReport(R"({"k":"frame","f":0,"d":"a","p":-1,"n":"","u":"http://h/"})");
  ASSERT_TRUE(top);
  EXPECT_EQ(top->parent, -1);
  auto sub = ParsePageReport(R"({"k":"frame","f":3,"d":"b","p":1,"n":"x","u":"http://o/c"})");
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->name, "x");
  EXPECT_EQ(sub->url, "http://o/c");
  auto error = ParsePageReport(R"({"k":"error","f":0,"d":"a","msg":"Script error.","src":"","line":0,"col":0})");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "Script error.");
  // A "refused" report has frame -1 and names the frame it came from.
  auto refused = ParsePageReport(R"({"k":"refused","f":-1,"from":2})");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->from, 2);
  auto errorPage = ParsePageReport(R"({"k":"errorpage","f":0,"d":"a","e":"ERR_FILE_NOT_FOUND"})");
  ASSERT_TRUE(errorPage);
  EXPECT_EQ(errorPage->kind, PageReport::Kind::ErrorPage);
  EXPECT_EQ(errorPage->shown, "ERR_FILE_NOT_FOUND");
}

TEST(PageReport, MalformedReportsAreRefused) {
  // Each case breaks one rule: frame 0 alone has parent -1; frame numbers are whole, non-negative
  // and in range; "d" is a string; "i" values are whole and fit a 32-bit int (2147483648 is one
  // past the largest); "nan" is no double though "-Infinity" is; a handle of -1 is refused;
  // argument kinds are known and arguments are objects; "a" is required; "line" is a number; "k"
  // is a known kind; an error page is in the top frame and names its error as a string.
  const char* cases[] = {
      "",
      "[]",
      "{",
      R"({"k":"frame","f":0,"d":"a","p":2,"n":"","u":""})",           // the top frame has no parent
      R"({"k":"frame","f":2,"d":"a","p":-1,"n":"","u":""})",          // only the top frame lacks one
      R"({"k":"frame","f":-1,"d":"a","p":-1,"n":"","u":""})",
      R"({"k":"frame","f":1.5,"d":"a","p":0,"n":"","u":""})",
      R"({"k":"frame","f":1e300,"d":"a","p":0,"n":"","u":""})",
      R"({"k":"frame","f":1,"d":7,"p":0,"n":"","u":""})",
      R"({"k":"call","f":0,"d":"a","o":"x","m":"y","a":[{"t":"i","v":2147483648}]})",
      R"({"k":"call","f":0,"d":"a","o":"x","m":"y","a":[{"t":"i","v":0.5}]})",
      R"({"k":"call","f":0,"d":"a","o":"x","m":"y","a":[{"t":"d","v":"nan"}]})",
      R"({"k":"call","f":0,"d":"a","o":"x","m":"y","a":[{"t":"f","v":-1}]})",
      R"({"k":"call","f":0,"d":"a","o":"x","m":"y","a":[{"t":"q"}]})",
      R"({"k":"call","f":0,"d":"a","o":"x","m":"y","a":[1]})",
      R"({"k":"call","f":0,"d":"a","o":"x","m":"y"})",
      R"({"k":"error","f":0,"d":"a","msg":"e","src":"","line":"3","col":0})",
      R"({"k":"other","f":0,"d":"a"})",
      R"({"k":"errorpage","f":1,"d":"a","e":"ERR_FAILED"})",  // only the top frame shows the error page
      R"({"k":"errorpage","f":0,"d":"a"})",
      R"({"k":"errorpage","f":0,"d":"a","e":-6})",
      // A repeated key is never ours (and Qt's reader would leak the value it replaces).
      R"({"k":"call","f":0,"d":"a","o":"x","m":"y","a":[{"t":"s","v":{"k":1},"v":"s"}]})",
      R"({"k":"frame","k":"frame","f":1,"d":"a","p":0,"n":"","u":""})",
  };
  for (const char* text : cases) {
    // SCOPED_TRACE prints the text with any failure, so a case that parses is named.
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParsePageReport(text));
  }
}

}  // namespace
}  // namespace cefstandin
