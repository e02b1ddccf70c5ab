/*
 * Wraps PCRE2 for the header's two entry points. Each call builds an Expression, which compiles
 * the pattern and owns the compiled code, the match data and a match context that carries the
 * limits. ReplaceAll walks the text with repeated match calls: it copies the unmatched stretch
 * before each match, then hands the match to appendFormatted, which expands the format's dollar
 * escapes from the match data kept from the last successful match. A compile or allocation failure
 * leaves the Expression invalid, and both entry points then return false.
 */
#include "resource/xregex.h"

// Selects the 8-bit code-unit API so the pcre2_* names are byte-wise; this must come before the
// include.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

namespace xregex {
namespace {

// A few tens of milliseconds of backtracking, and a bound on the memory that backtracking may take.
constexpr uint32_t kMatchLimit = 1'000'000;
// The heap limit is counted in kibibytes, so 32 * 1024 allows 32 MiB.
constexpr uint32_t kHeapLimitKiB = 32 * 1024;

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct ContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

class Expression {
 public:
  explicit Expression(const std::string& pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX | PCRE2_NEVER_BACKSLASH_C, &error, &offset,
                              nullptr));
    if (!code_) return;
    data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
    context_.reset(pcre2_match_context_create(nullptr));
    // Dropping the code on a failed allocation makes valid() the only check that callers need.
    if (!data_ || !context_) {
      code_.reset();
      return;
    }
    pcre2_set_match_limit(context_.get(), kMatchLimit);
    // The same count bounds the backtracking depth as well as the total steps.
    pcre2_set_depth_limit(context_.get(), kMatchLimit);
    pcre2_set_heap_limit(context_.get(), kHeapLimitKiB);
  }

  bool valid() const { return code_ != nullptr; }

  // 1 matched, 0 no match, -1 a limit or another failure.
  int match(const std::string& text, size_t start, uint32_t options) {
    // The match data is reused by every call, so group() always reads the most recent match.
    const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, options,
                               data_.get(), context_.get());
    if (rc >= 0) return 1;
    return rc == PCRE2_ERROR_NOMATCH ? 0 : -1;
  }

  // Start and end of group n of the last match; false when the group took no part.
  bool group(uint32_t n, size_t& begin, size_t& end) const {
    // Group n occupies ovector slots 2n and 2n+1; a group beyond the ovector, or one that is
    // unset, is reported absent.
    if (n >= pcre2_get_ovector_count(data_.get())) return false;
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data_.get());
    if (vector[2 * n] == PCRE2_UNSET) return false;
    begin = vector[2 * n];
    end = vector[2 * n + 1];
    return true;
  }

  uint32_t groupCount() const {
    uint32_t count = 0;
    // The capture count leaves out group 0, so it is the highest valid group number.
    pcre2_pattern_info(code_.get(), PCRE2_INFO_CAPTURECOUNT, &count);
    return count;
  }

 private:
  std::unique_ptr<pcre2_code, CodeDeleter> code_;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data_;
  std::unique_ptr<pcre2_match_context, ContextDeleter> context_;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void appendFormatted(const Expression& expression, const std::string& text, size_t previousEnd,
                     const std::string& format, std::string& out) {
  size_t matchBegin = 0;
  size_t matchEnd = 0;
  // Group 0 spans the current match and supplies $&, $` and $'.
  expression.group(0, matchBegin, matchEnd);
  const uint32_t groups = expression.groupCount();
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    // A lone "$" at the end of the format is copied as it is.
    if (c != '$' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    const char next = format[i + 1];
    if (next == '$') {
      out += '$';
      ++i;
    } else if (next == '&') {
      out.append(text, matchBegin, matchEnd - matchBegin);
      ++i;
    } else if (next == '`') {
      // With text "a1b2" and pattern \d, the second match starts at 3 and previousEnd is 2, so $`
      // appends "b".
      out.append(text, previousEnd, matchBegin - previousEnd);
      ++i;
    } else if (next == '\'') {
      out.append(text, matchEnd, std::string::npos);
      ++i;
    } else if (isDigit(next)) {
      // Up to two digits are read greedily. With two groups, "$12" asks for group 12 and appends
      // nothing, and "$0" also appends nothing.
      uint32_t number = static_cast<uint32_t>(next - '0');
      ++i;
      if (i + 1 < format.size() && isDigit(format[i + 1])) {
        number = number * 10 + static_cast<uint32_t>(format[i + 1] - '0');
        ++i;
      }
      size_t begin = 0;
      size_t end = 0;
      if (number >= 1 && number <= groups && expression.group(number, begin, end)) out.append(text, begin, end - begin);
    } else {
      // An unknown escape such as "$x" keeps the dollar, and the next step copies the x.
      out += c;
    }
  }
}

}  // namespace

bool WholeMatch(const std::string& pattern, const std::string& text) {
  Expression expression(pattern);
  if (!expression.valid()) return false;
  // Anchoring both ends makes the match span the whole text.
  return expression.match(text, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED) == 1;
}

bool ReplaceAll(const std::string& text, const std::string& pattern, const std::string& format, std::string& result) {
  Expression expression(pattern);
  if (!expression.valid()) return false;
  std::string out;
  size_t position = 0;     // where the next search starts
  size_t previousEnd = 0;  // end of the previous match: what has not been copied yet
  bool afterEmpty = false;
  while (position <= text.size()) {
    // After an empty match, the retry is anchored at the same spot and may not be empty there. For
    // example, pattern a* with format X turns "b" into "XbX".
    const uint32_t options = afterEmpty ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
    const int found = expression.match(text, position, options);
    // A limit or error abandons the whole replacement, leaving result untouched.
    if (found < 0) return false;
    if (found == 0) {
      // When no match remains in the rest of the text, the loop ends.
      if (!afterEmpty) break;
      // Nothing but the empty match here: step over one byte and search on.
      afterEmpty = false;
      ++position;
      continue;
    }
    size_t begin = 0;
    size_t end = 0;
    expression.group(0, begin, end);
    // Copies the unmatched stretch between the previous match and this one.
    out.append(text, previousEnd, begin - previousEnd);
    appendFormatted(expression, text, previousEnd, format, out);
    previousEnd = end;
    position = end;
    afterEmpty = begin == end;
  }
  // Copies the tail after the last match, or the whole text when nothing matched.
  out.append(text, previousEnd, std::string::npos);
  result = std::move(out);
  return true;
}

}  // namespace xregex
