#pragma once

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

#include <cstddef>
#include <string>
#include <string_view>

// The indented JSON text form that the tracking logger, httpagent's task events and pushchannel write,
// and that their readers (the uploader, the launcher) take byte for byte:
// - an object is "{", a line feed, then per member: indent blanks, the key, " : ", the value, "," after
//   all but the last, a line feed; then "}" after (indent - step) blanks; members in byte order of names;
// - an array is "[", a line feed, the elements after indent blanks separated by "," and a line feed, a
//   line feed after the last (also when empty), then "]" after (indent - step) blanks;
// - strings escape '"', '\\' and '/' with a backslash, and backspace, form feed, line feed, carriage
//   return and tab as \b \f \n \r \t; every other byte below 0x20 as \u00xx (lower-case hex, as
//   platform/jsonstring.h writes it: POCO 1.7 wrote these bytes raw, which made a text no JSON that a
//   reader refuses, a tracking batch file among them); every other byte is written as it is;
// - no line end after the outermost closing bracket.
// POCO 1.11's own stringifier writes a different form, hence this writer.
namespace platform {

std::string indentedJson(const Poco::Dynamic::Var& value, unsigned indent = 2, unsigned step = 2);
std::string indentedJson(const Poco::JSON::Object::Ptr& object, unsigned indent = 2, unsigned step = 2);
std::string indentedJson(const Poco::JSON::Array::Ptr& array, unsigned indent = 2, unsigned step = 2);

// A string in that form's quoting.
std::string indentedJsonString(const std::string& text);
void appendIndentedJsonString(std::string& out, std::string_view text);

// The form's layout of one object or array, for the writers of any document: name(i) gives the i-th
// member's name (members in byte order of names), value(i, indent) appends the i-th value at that indent.
template <class Name, class Value>
void appendIndentedObject(std::string& out, size_t count, unsigned indent, unsigned step, Name&& name, Value&& value) {
  out += "{\n";
  for (size_t i = 0; i < count; ++i) {
    out.append(indent, ' ');
    appendIndentedJsonString(out, name(i));
    out += " : ";
    value(i, indent + step);
    if (i + 1 < count) out += ',';
    out += '\n';
  }
  out.append(indent >= step ? indent - step : 0, ' ');
  out += '}';
}

template <class Value>
void appendIndentedArray(std::string& out, size_t count, unsigned indent, unsigned step, Value&& value) {
  out += "[\n";
  for (size_t i = 0; i < count; ++i) {
    out.append(indent, ' ');
    value(i, indent + step);
    if (i + 1 < count) out += ",\n";
  }
  out += '\n';
  out.append(indent >= step ? indent - step : 0, ' ');
  out += ']';
}

}  // namespace platform
