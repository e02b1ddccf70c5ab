#pragma once

#include <cstddef>
#include <string>

// A peer's text (a status reason, a header field, an exception's text built from either) as a failure
// text or a log line shows it: nothing of it moves a terminal's cursor, sets its title, rings its bell or
// starts a line of its own, and a peer's long field makes no long line.
namespace platform {

// How long a text printableText gives may be unless told: a failure text names what went wrong, never a
// whole field.
constexpr size_t kPrintableTextBytes = 1024;

// What a text printableText cut ends with.
inline constexpr char kPrintableTextCut[] = "[...]";

// The text with its well-formed UTF-8 kept, and each C0 control byte (tab and line breaks too), DEL, C1
// control character (U+0080 to U+009F) and byte of no well-formed UTF-8 character shown as "?". A result
// longer than maxBytes (never less than the cut's mark) keeps its first whole characters and ends with
// kPrintableTextCut, the whole at most maxBytes long; only that much of the text is read. A text it gave
// comes back unchanged under the same bound or a larger one.
std::string printableText(const std::string& text, size_t maxBytes = kPrintableTextBytes);

}  // namespace platform
