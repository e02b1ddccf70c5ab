#pragma once

#include <cstdarg>
#include <string>

// Small helpers on 8-bit texts shared by the platform's readers of files, key paths and C interfaces.
namespace platform {

// The text of a C string that may be null (empty then).
std::string textOrEmpty(const char* text);

// True when the texts are equal but for the case of ASCII letters (key paths, program names).
bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b);

// The text without the spaces, tabs and line ends around it.
std::string trimmed(const std::string& text);

// The text printf's rules make of the format and the arguments, however long (C interfaces that log
// printf-style). The arguments are read once; the caller ends them.
std::string formatText(const char* format, std::va_list arguments);

}  // namespace platform
