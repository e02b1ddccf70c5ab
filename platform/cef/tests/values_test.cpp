#include "cef/json.h"
#include "cef/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

std::string json(CefRefPtr<CefDictionaryValue> dict) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetDictionary(dict);
  return CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString();
}

TEST(CefValue, StartsNullAndReadsEachTypeBack) {
  CefRefPtr<CefValue> v = CefValue::Create();
  EXPECT_EQ(v->GetType(), VTYPE_NULL);
  v->SetBool(true);
  EXPECT_EQ(v->GetType(), VTYPE_BOOL);
  EXPECT_TRUE(v->GetBool());
  EXPECT_EQ(v->GetInt(), 0);  // another type reads as its zero
  v->SetInt(-3);
  EXPECT_EQ(v->GetInt(), -3);
  EXPECT_EQ(v->GetDouble(), -3.0);  // an int reads as a double too
  v->SetDouble(0.25);
  EXPECT_EQ(v->GetInt(), 0);
  EXPECT_EQ(v->GetDouble(), 0.25);
  v->SetString("\xE4\xB8\xAD");
  EXPECT_EQ(v->GetString().ToString(), "\xE4\xB8\xAD");
  EXPECT_FALSE(v->GetDictionary());
  EXPECT_FALSE(v->SetDictionary(nullptr));
  EXPECT_EQ(v->GetType(), VTYPE_STRING);
}

TEST(CefValue, NonFiniteDoublesAreStoredAsZero) {
  CefRefPtr<CefValue> v = CefValue::Create();
  v->SetDouble(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(v->GetDouble(), 0.0);
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetDouble(0, std::numeric_limits<double>::infinity());
  EXPECT_EQ(list->GetDouble(0), 0.0);
}

TEST(CefDictionaryValue, KeysComeInByteOrderAndMissingKeysAreInvalid) {
  CefRefPtr<CefDictionaryValue> d = CefDictionaryValue::Create();
  d->SetInt("b", 1);
  d->SetString("a", "x");
  d->SetBool("B", true);
  d->SetNull("\xE4\xB8\xAD");
  CefDictionaryValue::KeyList keys;
  d->GetKeys(keys);
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0], "B");
  EXPECT_EQ(keys[1], "a");
  EXPECT_EQ(keys[2], "b");
  EXPECT_EQ(keys[3], "\xE4\xB8\xAD");
  EXPECT_EQ(d->GetType("missing"), VTYPE_INVALID);
  EXPECT_FALSE(d->GetValue("missing"));
  EXPECT_FALSE(d->HasKey("missing"));
  EXPECT_EQ(d->GetType("\xE4\xB8\xAD"), VTYPE_NULL);
  d->SetString("b", "replaced");
  EXPECT_EQ(d->GetType("b"), VTYPE_STRING);
  EXPECT_TRUE(d->Remove("b"));
  EXPECT_FALSE(d->Remove("b"));
  EXPECT_EQ(d->GetSize(), 3u);
  d->Clear();
  EXPECT_EQ(d->GetSize(), 0u);
}

TEST(CefDictionaryValue, ChildrenAreReadByReference) {
  CefRefPtr<CefDictionaryValue> root = CefDictionaryValue::Create();
  CefRefPtr<CefDictionaryValue> child = CefDictionaryValue::Create();
  child->SetInt("x", 1);
  root->SetDictionary("child", child);
  EXPECT_TRUE(child->IsOwned());
  // A change through the child read back from the root shows in the root.
  root->GetDictionary("child")->SetString("name", "n");
  EXPECT_EQ(json(root), R"({"child":{"name":"n","x":1}})");
  EXPECT_TRUE(root->GetDictionary("child")->IsSame(child));
  // A value read from the root refers to the same child; plain values are copies.
  CefRefPtr<CefValue> value = root->GetValue("child");
  EXPECT_TRUE(value->GetDictionary()->IsSame(child));
}

TEST(CefDictionaryValue, AHeldChildStoredElsewhereIsCopied) {
  CefRefPtr<CefDictionaryValue> first = CefDictionaryValue::Create();
  CefRefPtr<CefDictionaryValue> second = CefDictionaryValue::Create();
  first->SetDictionary("a", CefDictionaryValue::Create());
  second->SetDictionary("b", first->GetDictionary("a"));
  second->GetDictionary("b")->SetInt("only", 2);
  EXPECT_EQ(json(first), R"({"a":{}})");
  EXPECT_EQ(json(second), R"({"b":{"only":2}})");
}

TEST(CefDictionaryValue, StoringAContainerInsideItselfStoresACopy) {
  CefRefPtr<CefDictionaryValue> root = CefDictionaryValue::Create();
  root->SetInt("n", 1);
  root->SetDictionary("self", root);
  EXPECT_EQ(json(root), R"({"n":1,"self":{"n":1}})");

  CefRefPtr<CefListValue> list = CefListValue::Create();
  root->SetList("list", list);
  list->SetDictionary(0, root);  // the root holds the list
  EXPECT_EQ(json(root), R"({"list":[{"list":[],"n":1,"self":{"n":1}}],"n":1,"self":{"n":1}})");
}

TEST(CefDictionaryValue, RemovedChildrenStandAlone) {
  CefRefPtr<CefDictionaryValue> root = CefDictionaryValue::Create();
  CefRefPtr<CefListValue> list = CefListValue::Create();
  root->SetList("l", list);
  root->Remove("l");
  EXPECT_FALSE(list->IsOwned());
  CefRefPtr<CefDictionaryValue> other = CefDictionaryValue::Create();
  other->SetList("l", list);
  list->SetInt(0, 5);
  EXPECT_EQ(json(other), R"({"l":[5]})");
}

TEST(CefDictionaryValue, CopyCanLeaveOutEmptyChildren) {
  CefRefPtr<CefValue> parsed =
      CefParseJSON(R"({"a":{},"b":[],"c":{"d":[]},"e":[{}],"f":1,"g":{"h":0}})", JSON_PARSER_RFC);
  ASSERT_TRUE(parsed);
  CefRefPtr<CefDictionaryValue> dict = parsed->GetDictionary();
  EXPECT_EQ(json(dict->Copy(true)), R"({"f":1,"g":{"h":0}})");
  CefRefPtr<CefDictionaryValue> full = dict->Copy(false);
  EXPECT_TRUE(full->IsEqual(dict));
  EXPECT_FALSE(full->IsSame(dict));
}

TEST(CefListValue, GrowsWithNullsAndShiftsOnRemove) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetInt(2, 7);
  ASSERT_EQ(list->GetSize(), 3u);
  EXPECT_EQ(list->GetType(0), VTYPE_NULL);
  EXPECT_EQ(list->GetType(3), VTYPE_INVALID);
  EXPECT_FALSE(list->GetValue(3));
  EXPECT_TRUE(list->Remove(0));
  EXPECT_EQ(list->GetInt(1), 7);
  EXPECT_FALSE(list->Remove(5));
  CefRefPtr<CefDictionaryValue> child = CefDictionaryValue::Create();
  list->SetDictionary(0, child);
  list->SetSize(0);
  EXPECT_FALSE(child->IsOwned());
}

TEST(CefValue, WrappingKeepsOwnershipAndEqualityIsDeep) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetDouble("d", 1.5);
  CefRefPtr<CefValue> wrapper = CefValue::Create();
  wrapper->SetDictionary(dict);
  EXPECT_FALSE(dict->IsOwned());
  dict->SetInt("later", 1);  // still the same dictionary
  EXPECT_EQ(wrapper->GetDictionary()->GetInt("later"), 1);

  CefRefPtr<CefValue> copy = wrapper->Copy();
  EXPECT_TRUE(copy->IsEqual(wrapper));
  EXPECT_FALSE(copy->IsSame(wrapper));
  copy->GetDictionary()->SetInt("later", 2);
  EXPECT_FALSE(copy->IsEqual(wrapper));

  CefRefPtr<CefValue> one = CefValue::Create();
  CefRefPtr<CefValue> oneDouble = CefValue::Create();
  one->SetInt(1);
  oneDouble->SetDouble(1.0);
  EXPECT_FALSE(one->IsEqual(oneDouble));
}

TEST(CefBinaryValue, CopiesItsBytesAndReadsWithOffsets) {
  EXPECT_FALSE(CefBinaryValue::Create(nullptr, 3));
  const char bytes[] = {'a', '\0', 'b', 'c'};
  EXPECT_FALSE(CefBinaryValue::Create(bytes, 0));
  CefRefPtr<CefBinaryValue> binary = CefBinaryValue::Create(bytes, sizeof bytes);
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary->GetSize(), 4u);
  char out[8] = {};
  EXPECT_EQ(binary->GetData(out, sizeof out, 1), 3u);
  EXPECT_EQ(std::string(out, 3), std::string("\0bc", 3));
  EXPECT_EQ(binary->GetData(out, sizeof out, 4), 0u);
  EXPECT_EQ(binary->GetData(out, 2, 0), 2u);
  EXPECT_TRUE(binary->Copy()->IsEqual(binary));
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetBinary("b", binary);
  EXPECT_EQ(dict->GetType("b"), VTYPE_BINARY);
  // JSON cannot carry binary data: the writer refuses the whole value.
  EXPECT_EQ(json(dict), "");
}

}  // namespace
