/*
 * Serializes a ValueSlot tree to compact JSON by recursing through dictionaries and lists, with
 * strings escaped by the platform helper and doubles laid out by formatJsonDouble. Binary data
 * anywhere makes the whole write fail, and CefWriteJSON then returns an empty string.
 */
#include "jsontext.h"

#include "platform/jsonstring.h"

#include <charconv>
#include <cstdlib>

namespace cefstandin {

namespace {

bool write(const ValueSlot& value, std::string& out) {
  switch (ValueAccess::typeOf(value)) {
    case VTYPE_INVALID:
    // An invalid value is written as null, the same as a null value.
    case VTYPE_NULL:
      out += "null";
      return true;
    case VTYPE_BOOL:
      out += std::get<bool>(value) ? "true" : "false";
      return true;
    case VTYPE_INT:
      out += std::to_string(std::get<int>(value));
      return true;
    case VTYPE_DOUBLE:
      out += formatJsonDouble(std::get<double>(value));
      return true;
    case VTYPE_STRING:
      platform::appendScriptJsonString(out, std::get<std::string>(value));
      return true;
    case VTYPE_BINARY:
      return false;
    case VTYPE_DICTIONARY: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, child] : ValueAccess::entries(*std::get<CefRefPtr<CefDictionaryValue>>(value))) {
        if (!first) out.push_back(',');
        first = false;
        platform::appendScriptJsonString(out, key);
        out.push_back(':');
        // A failure deep inside stops at once; out keeps the partial text, which CefWriteJSON
        // discards.
        if (!write(child, out)) return false;
      }
      out.push_back('}');
      return true;
    }
    case VTYPE_LIST: {
      out.push_back('[');
      bool first = true;
      for (const auto& child : ValueAccess::items(*std::get<CefRefPtr<CefListValue>>(value))) {
        if (!first) out.push_back(',');
        first = false;
        if (!write(child, out)) return false;
      }
      out.push_back(']');
      return true;
    }
  }
  return false;
}

}  // namespace

std::string formatJsonDouble(double value) {
  // Also catches -0.0, which compares equal to 0.
  if (value == 0) return "0.0";
  std::string sign;
  if (value < 0) {
    sign = "-";
    value = -value;
  }
  // Shortest round-trip digits in scientific form, e.g. "1.2345e-07".
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string scientific(buffer, result.ptr);
  size_t e = scientific.find('e');
  std::string digits = scientific.substr(0, e);
  if (digits.size() > 1) digits.erase(1, 1);  // the decimal point
  // E.g. 1234.5 gives "1.2345e+03", so digits is "12345" and exponent 3.
  int exponent = std::stoi(scientific.substr(e + 1));

  // Placed as a script engine prints numbers: plain decimals from 1e-6 up to below 1e21.
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // digits before the decimal point
  std::string text;
  // With k digits and n before the point: 100 has k 1 and n 3 and becomes "100"; 1234.5 has n 4
  // and becomes "1234.5"; 0.000001 has n -5 and becomes "0.000001"; 1.2345e-7 has n -6 and falls
  // to exponent form "1.2345e-7".
  if (k <= n && n <= 21) {
    text = digits + std::string(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    text = digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    text = "0." + std::string(static_cast<size_t>(-n), '0') + digits;
  } else {
    text = digits.substr(0, 1);
    if (k > 1) text += "." + digits.substr(1);
    text += n - 1 < 0 ? "e-" : "e+";
    text += std::to_string(std::abs(n - 1));
  }
  // Only plain whole numbers get ".0", e.g. "100.0"; "1e+21" keeps its exponent unchanged.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return sign + text;
}

bool writeJsonUtf8(const ValueSlot& value, std::string& out) { return write(value, out); }

}  // namespace cefstandin

CefString CefWriteJSON(CefRefPtr<CefValue> node, cef_json_writer_options_t options) {
  if (!node) return CefString();
  std::string text;
  if (!cefstandin::writeJsonUtf8(cefstandin::ValueAccess::slotOf(*node), text)) return CefString();
  return CefString(text);
}
