/*
 * Keeps each string as UTF-16 in text_ and converts on the way in and out through the platform
 * text helpers, so UTF-8, wide and UTF-16 callers share one representation.
 */
#include "cef/cefstring.h"

#include "platform/textconv.h"

// A null pointer skips the conversion and leaves text_ default-constructed, so the result reads as
// empty.
CefString::CefString(const char* utf8) {
  if (utf8) text_ = platform::utf8ToUtf16(utf8);
}

CefString::CefString(const std::string& utf8) : text_(platform::utf8ToUtf16(utf8)) {}

CefString::CefString(const wchar_t* wide) {
  if (wide) text_ = platform::wideToUtf16(wide);
}

CefString::CefString(const std::wstring& wide) : text_(platform::wideToUtf16(wide)) {}

CefString::CefString(const char16_t* utf16) {
  if (utf16) text_ = utf16;
}

std::string CefString::ToString() const { return platform::utf16ToUtf8(text_); }

std::wstring CefString::ToWString() const { return platform::utf16ToWide(text_); }

// No conversion failure is reported here; the result is always true.
bool CefString::FromString(const std::string& utf8) {
  text_ = platform::utf8ToUtf16(utf8);
  return true;
}

bool CefString::FromWString(const std::wstring& wide) {
  text_ = platform::wideToUtf16(wide);
  return true;
}
