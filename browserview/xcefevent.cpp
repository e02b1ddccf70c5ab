/*
 * Holds a named event whose properties are typed records keyed by name, behind a pointer to a
 * private record. Copies and assignments duplicate that record. Each setter builds a record
 * through one helper that sets the type code and the one matching field. A separate static
 * function turns the "arguments" list of a page call's JSON into records of the same kind.
 */
#include "xcefevent.h"

#include "cef/json.h"

#include <unordered_map>
#include <utility>

using XCefViewDataDefine::ArgsFromJs;

// The private record; a key maps to one record, so setting a key again replaces it.
struct XCefEventData {
  std::string name;
  std::unordered_map<std::string, ArgsFromJs> properties;
};

namespace {

// Sets one field through a member pointer. makeArgs(ARGS_TYPE_INT, &ArgsFromJs::intValue, 5) gives
// type 1 and intValue 5, with every other field left at its default.
template <typename Field, typename Value>
ArgsFromJs makeArgs(int type, Field ArgsFromJs::*field, Value value) {
  ArgsFromJs args;
  args.type = type;
  args.*field = std::move(value);
  return args;
}

}  // namespace

XCefEvent::XCefEvent() : d(new XCefEventData()) {}

XCefEvent::XCefEvent(std::string name) : d(new XCefEventData{std::move(name), {}}) {}

XCefEvent::XCefEvent(const XCefEvent& other) : d(new XCefEventData(*other.d)) {}

// The copy is made before the old record is deleted, so if the allocation throws, the object still
// holds its old data.
XCefEvent& XCefEvent::operator=(const XCefEvent& other) {
  if (this != &other) {
    XCefEventData* copy = new XCefEventData(*other.d);
    delete d;
    d = copy;
  }
  return *this;
}

XCefEvent::~XCefEvent() { delete d; }

void XCefEvent::setEventName(std::string name) { d->name = std::move(name); }

void XCefEvent::setIntProperty(std::string key, int value) {
  d->properties[std::move(key)] = makeArgs(XCefViewDataDefine::ARGS_TYPE_INT, &ArgsFromJs::intValue, value);
}

void XCefEvent::setUIntProperty(std::string key, unsigned int value) {
  d->properties[std::move(key)] = makeArgs(XCefViewDataDefine::ARGS_TYPE_UINT, &ArgsFromJs::uintValue, value);
}

void XCefEvent::setLongProperty(std::string key, long value) {
  d->properties[std::move(key)] = makeArgs(XCefViewDataDefine::ARGS_TYPE_LONG, &ArgsFromJs::longValue, value);
}

void XCefEvent::setStringProperty(std::string key, std::string value) {
  d->properties[std::move(key)] =
      makeArgs(XCefViewDataDefine::ARGS_TYPE_STRING, &ArgsFromJs::stringValue, std::move(value));
}

void XCefEvent::setBoolProperty(std::string key, bool value) {
  d->properties[std::move(key)] = makeArgs(XCefViewDataDefine::ARGS_TYPE_BOOL, &ArgsFromJs::boolValue, value);
}

void XCefEvent::setDoubleProperty(std::string key, double value) {
  d->properties[std::move(key)] =
      makeArgs(XCefViewDataDefine::ARGS_TYPE_DOUBLE, &ArgsFromJs::doubleValue, value);
}

void XCefEvent::setPtrProperty(std::string key, void* value) {
  d->properties[std::move(key)] = makeArgs(XCefViewDataDefine::ARGS_TYPE_POINTER, &ArgsFromJs::ptrValue, value);
}

std::string XCefEvent::GetEventName() const { return d->name; }

// The order follows the unordered map, so it can differ between calls after the map changes.
std::vector<std::string> XCefEvent::KeyList() const {
  std::vector<std::string> keys;
  keys.reserve(d->properties.size());
  for (const auto& entry : d->properties) keys.push_back(entry.first);
  return keys;
}

// Returns a copy, so a change to the result leaves the event untouched.
ArgsFromJs XCefEvent::Property(const std::string& key) const {
  auto it = d->properties.find(key);
  return it == d->properties.end() ? ArgsFromJs() : it->second;
}

std::vector<ArgsFromJs> XCefEvent::ParseFromInvokeJson(const std::string& json) {
  std::vector<ArgsFromJs> result;
  CefRefPtr<CefValue> root = CefParseJSON(json, JSON_PARSER_ALLOW_TRAILING_COMMAS);
  if (!root || root->GetType() != VTYPE_DICTIONARY) return result;
  CefRefPtr<CefDictionaryValue> dict = root->GetDictionary();
  // An "arguments" key that is missing or not a list gives an empty result.
  if (dict->GetType("arguments") != VTYPE_LIST) return result;
  CefRefPtr<CefListValue> arguments = dict->GetList("arguments");
  // Each element is taken by its JSON type. {"arguments":[1,"a",null]} gives an INT record holding
  // 1 and a STRING record holding "a"; null yields nothing, so positions can shift.
  for (size_t i = 0; i < arguments->GetSize(); ++i) {
    switch (arguments->GetType(i)) {
      case VTYPE_BOOL:
        result.push_back(makeArgs(XCefViewDataDefine::ARGS_TYPE_BOOL, &ArgsFromJs::boolValue, arguments->GetBool(i)));
        break;
      case VTYPE_INT:
        result.push_back(makeArgs(XCefViewDataDefine::ARGS_TYPE_INT, &ArgsFromJs::intValue, arguments->GetInt(i)));
        break;
      case VTYPE_DOUBLE:
        result.push_back(
            makeArgs(XCefViewDataDefine::ARGS_TYPE_DOUBLE, &ArgsFromJs::doubleValue, arguments->GetDouble(i)));
        break;
      case VTYPE_STRING:
        result.push_back(makeArgs(XCefViewDataDefine::ARGS_TYPE_STRING, &ArgsFromJs::stringValue,
                                  arguments->GetString(i).ToString()));
        break;
      default:
        break;  // null, objects, lists and binary data have no record type
    }
  }
  return result;
}
