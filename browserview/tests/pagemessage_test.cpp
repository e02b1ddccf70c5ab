/*
 * Tests MakeTriggerMessage, which turns an XCefEvent into a process message under the given name.
 * The message has three arguments: frame 0 as an int, the event name, and a dictionary of the
 * event's properties with a "name" entry added. dataText writes that dictionary as JSON so whole
 * contents can be compared at once. Bool, int, double and string properties keep their types. A
 * uint, long or pointer property makes the builder return null instead of a message.
 */
#include "pagemessage.h"
#include "xcefevent.h"

#include "cef/json.h"

#include <gtest/gtest.h>

namespace {

// The dictionary is wrapped in a CefValue because CefWriteJSON takes a value. The expected texts
// list the keys in alphabetical order.
std::string dataText(CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetDictionary(message->GetArgumentList()->GetDictionary(2));
  return CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString();
}

// One property of each carried type, used as the base for the other tests.
XCefEvent tickEvent() {
  XCefEvent event("tick");
  event.setBoolProperty("flag", true);
  event.setIntProperty("count", 7);
  event.setDoubleProperty("ratio", 0.5);
  event.setStringProperty("text", "\xE4\xB8\xAD");
  return event;
}

TEST(TriggerMessage, CarriesFrameZeroTheNameAndTheTypedProperties) {
  for (const char* name : {browserview::kTriggerEventNotify, browserview::kTriggerCallbackNotify}) {
    CefRefPtr<CefProcessMessage> message = browserview::MakeTriggerMessage(name, tickEvent());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->GetName(), name);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    ASSERT_EQ(args->GetSize(), 3u);
    EXPECT_EQ(args->GetType(0), VTYPE_INT);
    EXPECT_EQ(args->GetInt(0), 0);
    EXPECT_EQ(args->GetType(1), VTYPE_STRING);
    EXPECT_EQ(args->GetString(1), "tick");
    EXPECT_EQ(args->GetType(2), VTYPE_DICTIONARY);
    CefRefPtr<CefDictionaryValue> data = args->GetDictionary(2);
    EXPECT_EQ(data->GetType("flag"), VTYPE_BOOL);
    EXPECT_EQ(data->GetType("count"), VTYPE_INT);
    EXPECT_EQ(data->GetType("ratio"), VTYPE_DOUBLE);
    EXPECT_EQ(data->GetType("text"), VTYPE_STRING);
    EXPECT_EQ(dataText(message), "{\"count\":7,\"flag\":true,\"name\":\"tick\",\"ratio\":0.5,\"text\":\"\xE4\xB8\xAD\"}");
  }
}

TEST(TriggerMessage, AnEventWithoutPropertiesCarriesItsNameAlone) {
  CefRefPtr<CefProcessMessage> message =
      browserview::MakeTriggerMessage(browserview::kTriggerCallbackNotify, XCefEvent("cb_17"));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->GetArgumentList()->GetString(1), "cb_17");
  EXPECT_EQ(dataText(message), R"({"name":"cb_17"})");
}

// A property called "name" overwrites the added entry in the dictionary, while argument 1 still
// holds the event's own name.
TEST(TriggerMessage, APropertyNamedNameReplacesTheNameEntry) {
  XCefEvent event("tick");
  event.setIntProperty("name", 3);
  CefRefPtr<CefProcessMessage> message = browserview::MakeTriggerMessage(browserview::kTriggerEventNotify, event);
  ASSERT_TRUE(message);
  EXPECT_EQ(dataText(message), R"({"name":3})");
  EXPECT_EQ(message->GetArgumentList()->GetString(1), "tick");
}

class UncarriedProperty : public testing::TestWithParam<int> {};

// The parameter picks which uncarried type is added to an otherwise valid event. That single
// property is enough for no message to be made.
TEST_P(UncarriedProperty, MakesNoMessage) {
  XCefEvent event = tickEvent();
  switch (GetParam()) {
    case XCefViewDataDefine::ARGS_TYPE_UINT: event.setUIntProperty("extra", 1u); break;
    case XCefViewDataDefine::ARGS_TYPE_LONG: event.setLongProperty("extra", 1L); break;
    case XCefViewDataDefine::ARGS_TYPE_POINTER: event.setPtrProperty("extra", &event); break;
  }
  EXPECT_FALSE(browserview::MakeTriggerMessage(browserview::kTriggerEventNotify, event));
}

INSTANTIATE_TEST_SUITE_P(Types, UncarriedProperty,
                         testing::Values(XCefViewDataDefine::ARGS_TYPE_UINT, XCefViewDataDefine::ARGS_TYPE_LONG,
                                         XCefViewDataDefine::ARGS_TYPE_POINTER));

}  // namespace
