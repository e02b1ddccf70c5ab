#pragma once

#include "cef/values.h"

#include <map>
#include <string>
#include <vector>

namespace cefstandin {

// The value classes' insides, for their own implementation and for the JSON reader and writer.
class ValueAccess {
 public:
  static CefValueType typeOf(const ValueSlot& slot);
  static ValueSlot deepCopy(const ValueSlot& slot, bool excludeEmptyChildren = false);
  static bool equal(const ValueSlot& a, const ValueSlot& b);

  // Makes the slot's dictionary or list a child of parent: one that another container holds, or that
  // is parent itself or holds parent, is replaced by a deep copy first.
  static void adopt(ContainerNode* parent, ValueSlot& slot);
  // The slot's dictionary or list is no longer held by a container.
  static void release(ValueSlot& slot);

  static const ValueSlot& slotOf(const CefValue& value) { return value.slot_; }
  static ValueSlot& slotOf(CefValue& value) { return value.slot_; }
  static const std::map<std::string, ValueSlot>& entries(const CefDictionaryValue& dict) { return dict.entries_; }
  static const std::vector<ValueSlot>& items(const CefListValue& list) { return list.items_; }
  static const std::vector<unsigned char>& bytes(const CefBinaryValue& binary) { return binary.bytes_; }

  // Building from parsed text: the children are fresh and held by nobody.
  static void put(CefDictionaryValue& dict, std::string key, ValueSlot slot);
  static void append(CefListValue& list, ValueSlot slot);

  static ContainerNode* node(CefDictionaryValue* dict) { return dict; }
  static ContainerNode* node(CefListValue* list) { return list; }
};

}  // namespace cefstandin
