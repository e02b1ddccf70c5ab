#include "platform/pocojson.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace platform {
namespace {

void writeValue(std::ostream& out, const Poco::Dynamic::Var& value, unsigned indent, unsigned step);

void blanks(std::ostream& out, unsigned count) {
  for (unsigned i = 0; i < count; ++i) out << ' ';
}

void writeString(std::ostream& out, const std::string& text) {
  out << '"';
  for (char c : text) {
    switch (c) {
      case '"': out << "\\\""; break;
      case '\\': out << "\\\\"; break;
      case '/': out << "\\/"; break;
      case '\b': out << "\\b"; break;
      case '\f': out << "\\f"; break;
      case '\n': out << "\\n"; break;
      case '\r': out << "\\r"; break;
      case '\t': out << "\\t"; break;
      default: out << c; break;
    }
  }
  out << '"';
}

void writeObject(std::ostream& out, const Poco::JSON::Object& object, unsigned indent, unsigned step) {
  std::vector<std::string> names;
  object.getNames(names);
  std::sort(names.begin(), names.end());
  out << "{\n";
  for (size_t i = 0; i < names.size(); ++i) {
    blanks(out, indent);
    writeString(out, names[i]);
    out << " : ";
    writeValue(out, object.get(names[i]), indent + step, step);
    if (i + 1 < names.size()) out << ',';
    out << '\n';
  }
  blanks(out, indent >= step ? indent - step : 0);
  out << '}';
}

void writeArray(std::ostream& out, const Poco::JSON::Array& array, unsigned indent, unsigned step) {
  out << "[\n";
  for (size_t i = 0; i < array.size(); ++i) {
    blanks(out, indent);
    writeValue(out, array.get(static_cast<unsigned>(i)), indent + step, step);
    if (i + 1 < array.size()) out << ",\n";
  }
  out << '\n';
  blanks(out, indent >= step ? indent - step : 0);
  out << ']';
}

void writeValue(std::ostream& out, const Poco::Dynamic::Var& value, unsigned indent, unsigned step) {
  const auto& type = value.type();
  if (type == typeid(Poco::JSON::Object::Ptr)) {
    auto object = value.extract<Poco::JSON::Object::Ptr>();
    if (object) writeObject(out, *object, indent, step); else out << "null";
  } else if (type == typeid(Poco::JSON::Object)) {
    writeObject(out, value.extract<Poco::JSON::Object>(), indent, step);
  } else if (type == typeid(Poco::JSON::Array::Ptr)) {
    auto array = value.extract<Poco::JSON::Array::Ptr>();
    if (array) writeArray(out, *array, indent, step); else out << "null";
  } else if (type == typeid(Poco::JSON::Array)) {
    writeArray(out, value.extract<Poco::JSON::Array>(), indent, step);
  } else if (value.isEmpty()) {
    out << "null";
  } else if (type == typeid(char)) {
    writeString(out, value.convert<std::string>());
  } else if (value.isBoolean() || value.isNumeric()) {
    out << value.convert<std::string>();
  } else if (value.isString() || value.isDate() || value.isTime() || value.isDateTime()) {
    writeString(out, value.convert<std::string>());
  } else {
    out << value.convert<std::string>();
  }
}

}  // namespace

std::string indentedJson(const Poco::Dynamic::Var& value, unsigned indent, unsigned step) {
  std::ostringstream out;
  writeValue(out, value, indent, step);
  return out.str();
}

std::string indentedJson(const Poco::JSON::Object::Ptr& object, unsigned indent, unsigned step) {
  return indentedJson(Poco::Dynamic::Var(object), indent, step);
}

std::string indentedJson(const Poco::JSON::Array::Ptr& array, unsigned indent, unsigned step) {
  return indentedJson(Poco::Dynamic::Var(array), indent, step);
}

std::string indentedJsonString(const std::string& text) {
  std::ostringstream out;
  writeString(out, text);
  return out.str();
}

}  // namespace platform
