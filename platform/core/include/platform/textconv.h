#pragma once

#include <cstddef>
#include <string>

// The one implementation of text conversions for every module. wchar_t holds whole code points here;
// UTF-16 texts (std::u16string) combine surrogate pairs. No conversion throws: malformed input (bad
// UTF-8 bytes, lone surrogates, values beyond U+10FFFF) becomes U+FFFD, one per maximal bad subpart,
// as the Unicode standard recommends. Embedded NUL characters are kept.
namespace platform {

std::wstring utf8ToWide(const std::string& utf8);
std::string wideToUtf8(const std::wstring& wide);

std::u16string utf8ToUtf16(const std::string& utf8);
std::string utf16ToUtf8(const std::u16string& utf16);

std::wstring utf16ToWide(const std::u16string& utf16);
std::u16string wideToUtf16(const std::wstring& wide);

// The local 8-bit code page is UTF-8 on this platform: these repair malformed bytes and keep the rest.
std::string localToUtf8(const std::string& local);
std::string utf8ToLocal(const std::string& utf8);

// Appends the code point as UTF-8 (U+FFFD for a surrogate or a value beyond U+10FFFF).
void appendUtf8(std::string& out, char32_t c);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(const std::string& bytes);

// The length of the well-formed UTF-8 character that starts at bytes[at] (1 to 4), or 0 when the bytes
// there start none (or at is past the end).
size_t wellFormedUtf8Length(const std::string& bytes, size_t at);

// The text up to its first NUL character.
std::string untilNul(const std::string& text);
std::wstring untilNul(const std::wstring& text);

}  // namespace platform
