/*
 * Parses UTF-8 JSON text into a CefValue tree by recursive descent. Reader walks text_ with one
 * position pos_; each read method either consumes its token and fills a ValueSlot or calls
 * setError, which records code_ and returns false so failures unwind to run. run then turns code_
 * into a JsonError with a 1-based line and byte column, and the Cef entry points convert CefString
 * input to UTF-8 before calling parseJsonUtf8.
 */
#include "jsontext.h"

#include "platform/textconv.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

namespace cefstandin {

namespace {

const char* describe(cef_json_parser_error_t code) {
  switch (code) {
    case JSON_NO_ERROR: return "";
    case JSON_INVALID_ESCAPE: return "Invalid escape sequence.";
    case JSON_SYNTAX_ERROR: return "Syntax error.";
    case JSON_UNEXPECTED_TOKEN: return "Unexpected token.";
    case JSON_TRAILING_COMMA: return "Trailing comma not allowed.";
    case JSON_TOO_MUCH_NESTING: return "Too much nesting.";
    case JSON_UNEXPECTED_DATA_AFTER_ROOT: return "Unexpected data after root element.";
    case JSON_UNSUPPORTED_ENCODING: return "Unsupported encoding. JSON must be UTF-8.";
    case JSON_UNQUOTED_DICTIONARY_KEY: return "Dictionary keys must be quoted.";
    case JSON_PARSE_ERROR_COUNT: break;
  }
  return "";
}

// Numbers are read in the "C" locale whatever the process's locale says about decimal points.
locale_t cLocale() {
  // Created once on first use and shared by every later parse.
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

class Reader {
 public:
  Reader(const std::string& text, int options) : text_(text), options_(options) {}

  CefRefPtr<CefValue> run(JsonError* error) {
    // Invalid UTF-8 is reported before any parsing and without a position, so its JsonError has
    // line and column 0.
    if (!platform::isValidUtf8(text_)) return fail(JSON_UNSUPPORTED_ENCODING, error, false);
    // A leading UTF-8 byte order mark is skipped rather than read as a token.
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
    ValueSlot root;
    if (!readValue(root, 0)) return fail(code_, error, true);
    skipWhitespace();
    if (pos_ != text_.size()) {
      code_ = JSON_UNEXPECTED_DATA_AFTER_ROOT;
      return fail(code_, error, true);
    }
    if (error) *error = JsonError();
    CefRefPtr<CefValue> value = CefValue::Create();
    ValueAccess::slotOf(*value) = std::move(root);
    return value;
  }

 private:
  CefRefPtr<CefValue> fail(cef_json_parser_error_t code, JsonError* error, bool withPosition) {
    // Without an error out-parameter nothing is recorded; the caller sees only null.
    if (!error) return nullptr;
    error->code = code;
    error->line = 0;
    error->column = 0;
    if (withPosition) {
      size_t at = std::min(pos_, text_.size());
      size_t lineStart = 0;
      error->line = 1;
      for (size_t i = 0; i < at; ++i) {
        if (text_[i] == '\n') {
          ++error->line;
          lineStart = i + 1;
        }
      }
      error->column = static_cast<int>(at - lineStart) + 1;
    }
    return nullptr;
  }

  bool setError(cef_json_parser_error_t code) {
    code_ = code;
    return false;
  }

  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }

  void skipWhitespace() {
    while (!atEnd()) {
      char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool allowTrailingCommas() const { return (options_ & JSON_PARSER_ALLOW_TRAILING_COMMAS) != 0; }

  bool readValue(ValueSlot& out, int depth) {
    skipWhitespace();
    if (atEnd()) return setError(JSON_UNEXPECTED_TOKEN);
    char c = peek();
    switch (c) {
      // Only objects and lists raise depth, so the outermost '[' is depth 1 and scalars never fail
      // the nesting check.
      case '{': return readObject(out, depth + 1);
      case '[': return readList(out, depth + 1);
      case '"': {
        std::string text;
        if (!readString(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't': return readLiteral("true", true, out);
      case 'f': return readLiteral("false", false, out);
      case 'n': return readLiteral("null", std::monostate(), out);
    }
    if (c == '-' || isDecimalDigit(c)) return readNumber(out);
    return setError(JSON_UNEXPECTED_TOKEN);
  }

  template <typename T>
  bool readLiteral(const char* word, T value, ValueSlot& out) {
    std::string_view expected(word);
    // Only the word's letters are compared, so "tru" is a syntax error while "truex" passes here
    // and fails later at the check of what follows the value.
    if (text_.compare(pos_, expected.size(), expected) != 0) return setError(JSON_SYNTAX_ERROR);
    pos_ += expected.size();
    out = value;
    return true;
  }

  bool readObject(ValueSlot& out, int depth) {
    // With kMaxJsonDepth of 100, 100 nested containers are accepted and the 101st gives
    // JSON_TOO_MUCH_NESTING.
    if (depth > kMaxJsonDepth) return setError(JSON_TOO_MUCH_NESTING);
    ++pos_;  // '{'
    CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
    skipWhitespace();
    if (peek() == '}') {
      ++pos_;
      out = dict;
      return true;
    }
    for (;;) {
      skipWhitespace();
      // Reaching the end where a key is due is a syntax error rather than an unquoted key.
      if (atEnd()) return setError(JSON_SYNTAX_ERROR);
      if (peek() != '"') return setError(JSON_UNQUOTED_DICTIONARY_KEY);
      std::string key;
      if (!readString(key)) return false;
      skipWhitespace();
      // peek returns '\0' at the end, so truncated input fails at this and the other punctuation
      // checks instead of reading past the text.
      if (peek() != ':') return setError(JSON_SYNTAX_ERROR);
      ++pos_;
      ValueSlot value;
      if (!readValue(value, depth)) return false;
      ValueAccess::put(*dict, std::move(key), std::move(value));
      skipWhitespace();
      if (peek() == '}') {
        ++pos_;
        break;
      }
      if (peek() != ',') return setError(JSON_SYNTAX_ERROR);
      ++pos_;
      skipWhitespace();
      // A comma followed by the closing brace is a trailing comma, allowed only with
      // JSON_PARSER_ALLOW_TRAILING_COMMAS.
      if (peek() == '}') {
        if (!allowTrailingCommas()) return setError(JSON_TRAILING_COMMA);
        ++pos_;
        break;
      }
    }
    out = dict;
    return true;
  }

  bool readList(ValueSlot& out, int depth) {
    if (depth > kMaxJsonDepth) return setError(JSON_TOO_MUCH_NESTING);
    ++pos_;  // '['
    CefRefPtr<CefListValue> list = CefListValue::Create();
    skipWhitespace();
    if (peek() == ']') {
      ++pos_;
      out = list;
      return true;
    }
    for (;;) {
      ValueSlot value;
      if (!readValue(value, depth)) return false;
      ValueAccess::append(*list, std::move(value));
      skipWhitespace();
      if (peek() == ']') {
        ++pos_;
        break;
      }
      if (peek() != ',') return setError(JSON_SYNTAX_ERROR);
      ++pos_;
      skipWhitespace();
      if (peek() == ']') {
        if (!allowTrailingCommas()) return setError(JSON_TRAILING_COMMA);
        ++pos_;
        break;
      }
    }
    out = list;
    return true;
  }

  bool readHex4(unsigned& unit) {
    // pos_ never passes the text's size here, so the subtraction cannot wrap; on failure pos_
    // stays at the first hex digit.
    if (text_.size() - pos_ < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = hexDigit(text_[pos_ + i]);
      if (digit < 0) return false;
      unit = unit * 16 + static_cast<unsigned>(digit);
    }
    pos_ += 4;
    return true;
  }

  // After "\u": one escaped character, a surrogate pair taking two escapes.
  bool readUnicodeEscape(std::string& out) {
    unsigned unit = 0;
    if (!readHex4(unit)) return setError(JSON_INVALID_ESCAPE);
    char32_t codePoint = unit;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return setError(JSON_INVALID_ESCAPE);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      unsigned low = 0;
      if (text_.compare(pos_, 2, "\\u") != 0) return setError(JSON_INVALID_ESCAPE);
      pos_ += 2;
      if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF) return setError(JSON_INVALID_ESCAPE);
      codePoint = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    out += platform::wideToUtf8(std::wstring(1, static_cast<wchar_t>(codePoint)));
    return true;
  }

  bool readString(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      if (atEnd()) return setError(JSON_SYNTAX_ERROR);
      char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\') {
        // The whole text was checked as UTF-8, so multi-byte characters pass through byte by byte.
        out.push_back(c);
        ++pos_;
        continue;
      }
      ++pos_;
      if (atEnd()) return setError(JSON_INVALID_ESCAPE);
      char e = text_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u':
          if (!readUnicodeEscape(out)) return false;
          break;
        default:
          // Stepping back leaves pos_ on the unknown escape letter, so the reported column points
          // at it.
          --pos_;
          return setError(JSON_INVALID_ESCAPE);
      }
    }
  }

  bool readDigits() {
    size_t start = pos_;
    while (!atEnd() && isDecimalDigit(text_[pos_])) ++pos_;
    return pos_ > start;
  }

  bool readNumber(ValueSlot& out) {
    size_t start = pos_;
    if (peek() == '-') ++pos_;
    // A leading zero must stand alone: "0.5" is read but "01" is a syntax error, and "-" with no
    // digit fails in readDigits.
    if (peek() == '0') {
      ++pos_;
      if (isDecimalDigit(peek())) return setError(JSON_SYNTAX_ERROR);
    } else if (!readDigits()) {
      return setError(JSON_SYNTAX_ERROR);
    }
    bool integral = true;
    if (peek() == '.') {
      ++pos_;
      integral = false;
      if (!readDigits()) return setError(JSON_SYNTAX_ERROR);
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      integral = false;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!readDigits()) return setError(JSON_SYNTAX_ERROR);
    }
    // A number runs up to a separator, a closing bracket or the end.
    size_t end = pos_;
    // Whitespace is skipped only to look at the next character; pos_ is restored so the caller
    // resumes just after the number. If the check fails, pos_ stays on the offending character for
    // the error position.
    skipWhitespace();
    char next = peek();
    if (!atEnd() && next != ',' && next != ']' && next != '}') return setError(JSON_SYNTAX_ERROR);
    pos_ = end;

    std::string token = text_.substr(start, end - start);
    if (integral) {
      errno = 0;
      char* stop = nullptr;
      long long whole = std::strtoll(token.c_str(), &stop, 10);
      // Integral text in int range becomes an int; anything larger, like "3000000000", or with a
      // fraction or exponent, like "1.0", becomes a double.
      if (errno == 0 && whole >= INT32_MIN && whole <= INT32_MAX) {
        out = static_cast<int>(whole);
        return true;
      }
    }
    double real = strtod_l(token.c_str(), nullptr, cLocale());
    if (!std::isfinite(real)) {
      // A value too large for a double, e.g. "1e999", is rejected with the position moved back to
      // the number's start.
      pos_ = start;
      return setError(JSON_SYNTAX_ERROR);
    }
    out = real;
    return true;
  }

  // Reader keeps only a reference, so the text must outlive it; parseJsonUtf8 uses it within one
  // expression.
  const std::string& text_;
  const int options_;
  size_t pos_ = 0;
  cef_json_parser_error_t code_ = JSON_NO_ERROR;
};

}  // namespace

std::string JsonError::message() const {
  if (code == JSON_NO_ERROR) return std::string();
  // Errors without a position, such as bad encoding, get the bare description; others read like
  // "Line: 2, column: 2, Unexpected token."
  if (line == 0 && column == 0) return describe(code);
  return "Line: " + std::to_string(line) + ", column: " + std::to_string(column) + ", " + describe(code);
}

CefRefPtr<CefValue> parseJsonUtf8(const std::string& text, int options, JsonError* error) {
  return Reader(text, options).run(error);
}

}  // namespace cefstandin

CefRefPtr<CefValue> CefParseJSON(const CefString& json_string, cef_json_parser_options_t options) {
  // Passing no JsonError means a failure gives only a null result, with no code or message.
  return cefstandin::parseJsonUtf8(json_string.ToString(), options, nullptr);
}

CefRefPtr<CefValue> CefParseJSONAndReturnError(const CefString& json_string, cef_json_parser_options_t options,
                                               cef_json_parser_error_t& error_code_out, CefString& error_msg_out) {
  cefstandin::JsonError error;
  CefRefPtr<CefValue> value = cefstandin::parseJsonUtf8(json_string.ToString(), options, &error);
  // After a successful parse the error was reset, so the code is JSON_NO_ERROR and the message
  // empty.
  error_code_out = error.code;
  error_msg_out = error.message();
  return value;
}
