#include "platform/outsidejson.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

struct Case {
  const char* text;
  bool accepted;
};

TEST(OutsideJson, RefusesTextsThatRepeatAKeyAndReadsTheRest) {
  const Case cases[] = {
      {R"({"a":1,"b":{"c":[1,2]}})", true},
      {R"([{"a":1},{"a":2}])", true},  // the same key in two objects is no repeat
      {R"({"a":{"x":1},"b":{"x":2}})", true},
      {R"({"a":1,"a":2})", false},
      {R"({"a":{"x":1},"a":{"y":2}})", false},  // the replaced object is what Qt leaks
      {R"({"list":[{"k":[1],"k":[2]}]})", false},
      {R"({"a":1)", false},
      {"", false},
      {"not json", false},
  };
  for (const Case& c : cases) {
    QJsonParseError error{};
    const QJsonDocument document = platform::readOutsideJson(QByteArray(c.text), &error);
    EXPECT_EQ(!document.isNull(), c.accepted) << c.text;
    EXPECT_EQ(error.error == QJsonParseError::NoError, c.accepted) << c.text;
  }
}

TEST(OutsideJson, KeepsWhatQtReads) {
  const QJsonDocument document = platform::readOutsideJson(QByteArray(R"({"n":9007199254740993,"s":"中文"})"));
  ASSERT_TRUE(document.isObject());
  EXPECT_EQ(document.object().value("s").toString(), QString::fromUtf8("中文"));
  EXPECT_EQ(platform::readOutsideJson(QByteArray("[1,2,3]")).array().size(), 3);
}

}  // namespace
