#pragma once

#include "cef/cefstring.h"
#include "cef/values.h"

// The engine's JSON reader and writer, in the engine's text form.
//
// Reading is RFC 8259 JSON (any value at the root, a UTF-8 byte order mark skipped, at most 100 levels of
// nesting), optionally with trailing commas in lists and objects. Raw control characters inside strings
// are taken as they are, as the engine's reader takes them. A later duplicate key replaces an earlier one.
// Numbers without fraction or exponent that fit an int are ints, all others doubles.
//
// Writing is compact (no white space), object keys in byte order of their UTF-8 form, doubles in their
// shortest round-trip form with ".0" added to whole numbers, and strings escaped as the engine escapes
// them: \" \\ \b \f \n \r \t, other control characters and "<" as \u00XX, U+2028 and U+2029 as \u2028 and
// \u2029, everything else as plain UTF-8 ("/" is not escaped).

enum cef_json_parser_options_t {
  JSON_PARSER_RFC = 0,
  JSON_PARSER_ALLOW_TRAILING_COMMAS = 1 << 0,
};

enum cef_json_parser_error_t {
  JSON_NO_ERROR = 0,
  JSON_INVALID_ESCAPE,
  JSON_SYNTAX_ERROR,
  JSON_UNEXPECTED_TOKEN,
  JSON_TRAILING_COMMA,
  JSON_TOO_MUCH_NESTING,
  JSON_UNEXPECTED_DATA_AFTER_ROOT,
  JSON_UNSUPPORTED_ENCODING,
  JSON_UNQUOTED_DICTIONARY_KEY,
  JSON_PARSE_ERROR_COUNT
};

enum cef_json_writer_options_t {
  JSON_WRITER_DEFAULT = 0,
};

// The parsed value, or none when the text is not JSON.
CefRefPtr<CefValue> CefParseJSON(const CefString& json_string, cef_json_parser_options_t options);

// As CefParseJSON; on failure also the error code and a message such as
// "Line: 1, column: 5, Syntax error.". Both are cleared on success.
CefRefPtr<CefValue> CefParseJSONAndReturnError(const CefString& json_string, cef_json_parser_options_t options,
                                               cef_json_parser_error_t& error_code_out, CefString& error_msg_out);

// The JSON text of the value; empty for no value or a value that holds binary data anywhere.
CefString CefWriteJSON(CefRefPtr<CefValue> node, cef_json_writer_options_t options);
