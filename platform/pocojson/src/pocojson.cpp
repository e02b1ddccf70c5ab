#include "platform/pocojson.h"

#include <algorithm>
#include <vector>

namespace platform {
namespace {

// Written straight into one string: the replies of every API call pass through here.
void writeValue(std::string& out, const Poco::Dynamic::Var& value, unsigned indent, unsigned step);

void blanks(std::string& out, unsigned count) { out.append(count, ' '); }

void writeString(std::string& out, const std::string& text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c; break;
    }
  }
  out += '"';
}

void writeObject(std::string& out, const Poco::JSON::Object& object, unsigned indent, unsigned step) {
  std::vector<const Poco::JSON::Object::ValueType*> members;
  members.reserve(object.size());
  for (const auto& member : object) members.push_back(&member);
  std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  out += "{\n";
  for (size_t i = 0; i < members.size(); ++i) {
    blanks(out, indent);
    writeString(out, members[i]->first);
    out += " : ";
    writeValue(out, members[i]->second, indent + step, step);
    if (i + 1 < members.size()) out += ',';
    out += '\n';
  }
  blanks(out, indent >= step ? indent - step : 0);
  out += '}';
}

void writeArray(std::string& out, const Poco::JSON::Array& array, unsigned indent, unsigned step) {
  out += "[\n";
  for (size_t i = 0; i < array.size(); ++i) {
    blanks(out, indent);
    writeValue(out, array.get(static_cast<unsigned>(i)), indent + step, step);
    if (i + 1 < array.size()) out += ",\n";
  }
  out += '\n';
  blanks(out, indent >= step ? indent - step : 0);
  out += ']';
}

void writeValue(std::string& out, const Poco::Dynamic::Var& value, unsigned indent, unsigned step) {
  const auto& type = value.type();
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
    writeString(out, value.extract<std::string>());
  } else if (type == typeid(char)) {
    writeString(out, value.convert<std::string>());
  } else if (value.isBoolean() || value.isNumeric()) {
    out += value.convert<std::string>();
  } else if (value.isString() || value.isDate() || value.isTime() || value.isDateTime()) {
    writeString(out, value.convert<std::string>());
  } else {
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
  writeString(out, text);
  return out;
}

}  // namespace platform
