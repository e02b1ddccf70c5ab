/*
 * Turns a POCO JSON value tree into the indented text form the header lays out, appending it all
 * into one string as it walks. writeValue picks a branch by the held type and recurses through
 * writeObject and writeArray. Those two hand the layout to the header's appendIndentedObject and
 * appendIndentedArray templates. Every key and string value goes out through
 * appendSlashEscapedJsonString. The public overloads wrap a pointer in a Var and start at the
 * given indent.
 */
#include "platform/pocojson.h"

#include "platform/jsonstring.h"

#include <algorithm>
#include <vector>

namespace platform {
namespace {

// Written straight into one string: the replies of every API call pass through here.
void writeValue(std::string& out, const Poco::Dynamic::Var& value, unsigned indent, unsigned step);

void writeObject(std::string& out, const Poco::JSON::Object& object, unsigned indent, unsigned step) {
  std::vector<const Poco::JSON::Object::ValueType*> members;
  members.reserve(object.size());
  for (const auto& member : object) members.push_back(&member);
  // Sorting by std::string's operator< gives byte order whatever the object's own iteration order:
  // "B" (0x42) lands before "a" (0x61). Only pointers to the members are sorted.
  std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  appendIndentedObject(
      out, members.size(), indent, step, [&](size_t i) -> const std::string& { return members[i]->first; },
      [&](size_t i, unsigned inner) { writeValue(out, members[i]->second, inner, step); });
}

void writeArray(std::string& out, const Poco::JSON::Array& array, unsigned indent, unsigned step) {
  appendIndentedArray(out, array.size(), indent, step, [&](size_t i, unsigned inner) {
    writeValue(out, array.get(static_cast<unsigned>(i)), inner, step);
  });
}

void writeValue(std::string& out, const Poco::Dynamic::Var& value, unsigned indent, unsigned step) {
  const auto& type = value.type();
  // An object or array may be held by Ptr or by value, so both forms are checked. A null Ptr
  // writes null rather than being dereferenced.
  if (type == typeid(Poco::JSON::Object::Ptr)) {
    const auto& object = value.extract<Poco::JSON::Object::Ptr>();
    if (object) writeObject(out, *object, indent, step); else out += "null";
  } else if (type == typeid(Poco::JSON::Object)) {
    writeObject(out, value.extract<Poco::JSON::Object>(), indent, step);
  } else if (type == typeid(Poco::JSON::Array::Ptr)) {
    const auto& array = value.extract<Poco::JSON::Array::Ptr>();
    if (array) writeArray(out, *array, indent, step); else out += "null";
  } else if (type == typeid(Poco::JSON::Array)) {
    writeArray(out, value.extract<Poco::JSON::Array>(), indent, step);
  } else if (value.isEmpty()) {
    out += "null";
  } else if (type == typeid(std::string)) {
    appendIndentedJsonString(out, value.extract<std::string>());
  } else if (type == typeid(char)) {
    appendIndentedJsonString(out, value.convert<std::string>());
  } else if (value.isBoolean() || value.isNumeric()) {
    out += value.convert<std::string>();
  } else if (value.isString() || value.isDate() || value.isTime() || value.isDateTime()) {
    appendIndentedJsonString(out, value.convert<std::string>());
  } else {
    // Any other held type is written raw as its string conversion.
    out += value.convert<std::string>();
  }
}

}  // namespace

std::string indentedJson(const Poco::Dynamic::Var& value, unsigned indent, unsigned step) {
  std::string out;
  writeValue(out, value, indent, step);
  return out;
}

std::string indentedJson(const Poco::JSON::Object::Ptr& object, unsigned indent, unsigned step) {
  return indentedJson(Poco::Dynamic::Var(object), indent, step);
}

std::string indentedJson(const Poco::JSON::Array::Ptr& array, unsigned indent, unsigned step) {
  return indentedJson(Poco::Dynamic::Var(array), indent, step);
}

std::string indentedJsonString(const std::string& text) {
  std::string out;
  appendIndentedJsonString(out, text);
  return out;
}

void appendIndentedJsonString(std::string& out, std::string_view text) { appendSlashEscapedJsonString(out, text); }

}  // namespace platform
