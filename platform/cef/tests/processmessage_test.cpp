/*
 * Checks that a process message keeps its name, starts with an empty argument list that it owns,
 * and that `Copy` gives a message whose arguments change apart from the original's.
 */
#include "cef/processmessage.h"

#include <gtest/gtest.h>

namespace {

TEST(CefProcessMessage, CarriesItsNameAndOneArgumentList) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("ToRender#TriggerEventNotify");
  EXPECT_EQ(message->GetName(), "ToRender#TriggerEventNotify");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  ASSERT_TRUE(args);
  EXPECT_EQ(args->GetSize(), 0u);
  args->SetInt(0, 4);
  EXPECT_EQ(message->GetArgumentList()->GetInt(0), 4);

  // Setting index 0 on the copy leaves the original at 4, so the copy has its own argument list.
  CefRefPtr<CefProcessMessage> copy = message->Copy();
  copy->GetArgumentList()->SetInt(0, 5);
  EXPECT_EQ(copy->GetName(), message->GetName());
  EXPECT_EQ(message->GetArgumentList()->GetInt(0), 4);
}

}  // namespace
