#pragma once

#include <string>

// The rules' regular expressions: the ECMAScript grammar as far as the rules use it, case-sensitive,
// byte-wise over UTF-8 text, "$" only at the end of the text. Matching runs within fixed step and memory
// limits, so no pattern can hang a request or exhaust the stack: a run that reaches a limit counts as no
// match. Each call compiles the pattern anew.
namespace xregex {

// True when the whole text matches; false for an invalid pattern and for a run past the limits.
bool WholeMatch(const std::string& pattern, const std::string& text);

// Every non-overlapping match replaced by the format, in the ECMAScript replacement syntax ("$&" the match,
// "$1" to "$99" the groups, "$`" the text between the previous match and this one, "$'" the text after it,
// "$$" a dollar). False, with result untouched, for an invalid pattern or a run past the limits.
bool ReplaceAll(const std::string& text, const std::string& pattern, const std::string& format, std::string& result);

}  // namespace xregex
