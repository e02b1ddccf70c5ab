#pragma once

#include <string>

// Text conversions and the MD5 digest shared by the browser library's units. The conversions are the
// platform's own (platform/textconv.h): wide text holds whole code points, and malformed input becomes
// U+FFFD instead of failing. They live in this namespace so that they never meet the classroom's
// functions of the same names.
namespace browserview {

std::wstring utf8ToWide(const std::string& text);
std::string wideToUtf8(const std::wstring& text);

// 32 lower-case hexadecimal digits of the MD5 digest of every byte of the text, zero bytes included.
std::string md5HexDigest(std::string text);

}  // namespace browserview
