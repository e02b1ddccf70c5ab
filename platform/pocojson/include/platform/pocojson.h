#pragma once

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

#include <string>

// The indented JSON text form that the tracking logger, httpagent's task events and pushchannel write,
// and that their readers (the uploader, the launcher) take byte for byte:
// - an object is "{", a line feed, then per member: indent blanks, the key, " : ", the value, "," after
//   all but the last, a line feed; then "}" after (indent - step) blanks; members in byte order of names;
// - an array is "[", a line feed, the elements after indent blanks separated by "," and a line feed, a
//   line feed after the last (also when empty), then "]" after (indent - step) blanks;
// - strings escape '"', '\\' and '/' with a backslash, and backspace, form feed, line feed, carriage
//   return and tab as \b \f \n \r \t; every other byte is written as it is;
// - no line end after the outermost closing bracket.
// POCO 1.11's own stringifier writes a different form, hence this writer.
namespace platform {

std::string indentedJson(const Poco::Dynamic::Var& value, unsigned indent = 2, unsigned step = 2);
std::string indentedJson(const Poco::JSON::Object::Ptr& object, unsigned indent = 2, unsigned step = 2);
std::string indentedJson(const Poco::JSON::Array::Ptr& array, unsigned indent = 2, unsigned step = 2);

// A string in that form's quoting.
std::string indentedJsonString(const std::string& text);

}  // namespace platform
