/*
 * Builds script values as tagged objects: each factory sets a kind and fills the one field that
 * kind uses. Objects keep keyed members in insertion order, and arrays keep a vector of elements.
 * Functions come in two forms: one is backed by a native handler, and the other stands for a page
 * function known by a number, which IsSame uses to match it. Writes to keys or indexes create
 * entries on demand.
 */
#include "cef/v8.h"

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() { return new CefV8Value(Kind::Undefined); }

CefRefPtr<CefV8Value> CefV8Value::CreateNull() { return new CefV8Value(Kind::Null); }

CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  CefRefPtr<CefV8Value> result(new CefV8Value(Kind::Bool));
  result->bool_ = value;
  return result;
}

CefRefPtr<CefV8Value> CefV8Value::CreateInt(int value) {
  CefRefPtr<CefV8Value> result(new CefV8Value(Kind::Int));
  result->int_ = value;
  return result;
}

CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  CefRefPtr<CefV8Value> result(new CefV8Value(Kind::Double));
  result->double_ = value;
  return result;
}

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  CefRefPtr<CefV8Value> result(new CefV8Value(Kind::String));
  result->string_ = value;
  return result;
}

CefRefPtr<CefV8Value> CefV8Value::CreateObject() { return new CefV8Value(Kind::Object); }

CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  CefRefPtr<CefV8Value> result(new CefV8Value(Kind::Array));
  // A length of zero or below gives an empty array, and each slot gets its own undefined value.
  for (int i = 0; i < length; ++i) result->elements_.push_back(CreateUndefined());
  return result;
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  // A function value is never built without a handler; the caller gets null instead.
  if (!handler) return nullptr;
  CefRefPtr<CefV8Value> result(new CefV8Value(Kind::Function));
  result->string_ = name;
  result->handler_ = handler;
  return result;
}

CefRefPtr<CefV8Value> CefV8Value::CreatePageFunction(long long pageHandle) {
  // Only the page handle is set; with no handler, IsSame compares these values by that handle
  // alone.
  CefRefPtr<CefV8Value> result(new CefV8Value(Kind::Function));
  result->pageHandle_ = pageHandle;
  return result;
}

bool CefV8Value::IsSame(CefRefPtr<CefV8Value> that) const {
  if (!that) return false;
  if (that.get() == this) return true;
  // Page functions are the same when the page knows them under the same number.
  return kind_ == Kind::Function && that->kind_ == Kind::Function && !handler_ && !that->handler_ &&
         pageHandle_ == that->pageHandle_;
}

bool CefV8Value::HasValue(const CefString& key) const {
  // Lookups scan the members in order and do not check the kind, so a value with no members
  // reports every key as absent.
  for (const Member& member : members_) {
    if (member.key == key) return true;
  }
  return false;
}

CefRefPtr<CefV8Value> CefV8Value::GetValue(const CefString& key) const {
  for (const Member& member : members_) {
    if (member.key == key) return member.value;
  }
  return nullptr;
}

bool CefV8Value::SetValue(const CefString& key, CefRefPtr<CefV8Value> value, cef_v8_propertyattribute_t attribute) {
  if (!IsObject() || !value) return false;
  for (Member& member : members_) {
    if (member.key != key) continue;
    // A read-only member refuses the write and keeps its old value and attribute; otherwise the
    // new attribute replaces the old one.
    if (member.attribute & V8_PROPERTY_ATTRIBUTE_READONLY) return false;
    member.value = value;
    member.attribute = attribute;
    return true;
  }
  // New keys go to the end, so GetKeys reports keys in the order they were first set.
  members_.push_back(Member{key, value, attribute});
  return true;
}

bool CefV8Value::GetKeys(std::vector<CefString>& keys) const {
  // The output is emptied even when false is returned for a non-object.
  keys.clear();
  if (!IsObject()) return false;
  for (const Member& member : members_) keys.push_back(member.key);
  return true;
}

CefRefPtr<CefV8Value> CefV8Value::GetValue(int index) const {
  if (index < 0 || index >= static_cast<int>(elements_.size())) return nullptr;
  return elements_[static_cast<size_t>(index)];
}

bool CefV8Value::SetValue(int index, CefRefPtr<CefV8Value> value) {
  if (kind_ != Kind::Array || index < 0 || !value) return false;
  while (static_cast<int>(elements_.size()) <= index) elements_.push_back(CreateUndefined());
  elements_[static_cast<size_t>(index)] = value;
  return true;
}
