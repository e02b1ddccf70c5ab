#pragma once

#include <cstddef>
#include <string>

// The engine's text type: UTF-16 inside, converted on the way in and out through the platform's one
// conversion implementation (malformed input becomes U+FFFD, nothing throws). It converts implicitly to
// and from UTF-8 std::string and wide std::wstring, as the code over the engine expects.
class CefString {
 public:
  CefString() = default;
  CefString(const char* utf8);
  CefString(const std::string& utf8);
  CefString(const wchar_t* wide);
  CefString(const std::wstring& wide);
  CefString(const char16_t* utf16);
  CefString(const std::u16string& utf16) : text_(utf16) {}
  CefString(std::u16string&& utf16) : text_(std::move(utf16)) {}

  std::string ToString() const;
  std::wstring ToWString() const;
  const std::u16string& ToString16() const { return text_; }

  operator std::string() const { return ToString(); }
  operator std::wstring() const { return ToWString(); }

  bool FromString(const std::string& utf8);
  bool FromWString(const std::wstring& wide);

  const char16_t* c_str() const { return text_.c_str(); }
  std::size_t length() const { return text_.length(); }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  void clear() { text_.clear(); }
  // Code-unit order, like the engine's own comparison.
  int compare(const CefString& other) const { return text_.compare(other.text_); }

 private:
  std::u16string text_;
};

inline bool operator==(const CefString& a, const CefString& b) { return a.ToString16() == b.ToString16(); }
inline bool operator!=(const CefString& a, const CefString& b) { return !(a == b); }
inline bool operator<(const CefString& a, const CefString& b) { return a.compare(b) < 0; }
inline bool operator>(const CefString& a, const CefString& b) { return b < a; }
inline bool operator<=(const CefString& a, const CefString& b) { return !(b < a); }
inline bool operator>=(const CefString& a, const CefString& b) { return !(a < b); }
