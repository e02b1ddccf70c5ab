#include "commonreply.h"

#include "platform/pocojson.h"
#include "platform/textconv.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace httpagent {
namespace {

constexpr int kMaxDepth = 64;
constexpr size_t kMaxDigits = 18;  // every such integer fits the library's 64-bit integers
// The library reads a negative integer through a double, which holds every integer of up to 15 digits.
constexpr size_t kMaxNegativeDigits = 15;

// A value of a plain JSON text, pointing into the text.
struct PlainValue {
  enum class Kind { Object, Array, String, Token };
  Kind kind = Kind::Token;
  std::string_view text;  // String: its bytes, as they stand; Token: a number or literal, as written
  std::vector<std::pair<std::string_view, PlainValue>> members;  // Object: in byte order of names
  std::vector<PlainValue> items;                                 // Array
};

// Reads one plain JSON object (see the header); false at the first thing outside that form.
class PlainJsonReader {
 public:
  explicit PlainJsonReader(std::string_view text) : text_(text) {}

  bool readObjectDocument(PlainValue& root) {
    skipBlanks();
    if (!peek('{') || !readValue(root, 0)) return false;
    skipBlanks();
    return pos_ == text_.size();
  }

 private:
  bool readValue(PlainValue& value, int depth) {
    skipBlanks();
    if (pos_ >= text_.size()) return false;
    switch (text_[pos_]) {
      case '{': return depth < kMaxDepth && readObject(value, depth + 1);
      case '[': return depth < kMaxDepth && readArray(value, depth + 1);
      case '"': value.kind = PlainValue::Kind::String; return readString(value.text);
      case 't': return readLiteral("true", value);
      case 'f': return readLiteral("false", value);
      case 'n': return readLiteral("null", value);
      default: return readInteger(value);
    }
  }

  bool readObject(PlainValue& value, int depth) {
    value.kind = PlainValue::Kind::Object;
    ++pos_;
    skipBlanks();
    if (take('}')) return true;
    for (;;) {
      skipBlanks();
      std::pair<std::string_view, PlainValue> member;
      if (!peek('"') || !readString(member.first)) return false;
      skipBlanks();
      if (!take(':') || !readValue(member.second, depth)) return false;
      value.members.push_back(std::move(member));
      skipBlanks();
      if (take('}')) break;
      if (!take(',')) return false;
    }
    auto& members = value.members;
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A name twice: the library keeps one of them, which this reader does not try to foretell.
    return std::adjacent_find(members.begin(), members.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }) == members.end();
  }

  bool readArray(PlainValue& value, int depth) {
    value.kind = PlainValue::Kind::Array;
    ++pos_;
    skipBlanks();
    if (take(']')) return true;
    for (;;) {
      value.items.emplace_back();
      if (!readValue(value.items.back(), depth)) return false;
      skipBlanks();
      if (take(']')) return true;
      if (!take(',')) return false;
    }
  }

  // Bytes up to the closing quote; an escape or a control byte is outside the form.
  bool readString(std::string_view& out) {
    const size_t start = ++pos_;
    for (; pos_ < text_.size(); ++pos_) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        out = text_.substr(start, pos_ - start);
        ++pos_;
        return true;
      }
      if (c == '\\' || c < 0x20) return false;
    }
    return false;
  }

  bool readLiteral(std::string_view literal, PlainValue& value) {
    if (text_.compare(pos_, literal.size(), literal) != 0) return false;
    value.text = text_.substr(pos_, literal.size());
    pos_ += literal.size();
    return true;
  }

  // -?(0|[1-9][0-9]*) of up to kMaxDigits digits (kMaxNegativeDigits with a minus), but "-0", which the
  // library writes as "0". A fraction or an exponent fails at the next structural character.
  bool readInteger(PlainValue& value) {
    const size_t start = pos_;
    const bool negative = take('-');
    if (negative && peek('0')) return false;
    const size_t digits = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    const size_t count = pos_ - digits;
    if (count == 0 || count > (negative ? kMaxNegativeDigits : kMaxDigits) || (count > 1 && text_[digits] == '0')) {
      return false;
    }
    value.text = text_.substr(start, pos_ - start);
    return true;
  }

  void skipBlanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

void writeIndented(std::string& out, const PlainValue& value, unsigned indent, unsigned step) {
  switch (value.kind) {
    case PlainValue::Kind::Object:
      platform::appendIndentedObject(
          out, value.members.size(), indent, step, [&](size_t i) { return value.members[i].first; },
          [&](size_t i, unsigned inner) { writeIndented(out, value.members[i].second, inner, step); });
      break;
    case PlainValue::Kind::Array:
      platform::appendIndentedArray(out, value.items.size(), indent, step, [&](size_t i, unsigned inner) {
        writeIndented(out, value.items[i], inner, step);
      });
      break;
    case PlainValue::Kind::String:
      platform::appendIndentedJsonString(out, value.text);
      break;
    case PlainValue::Kind::Token:
      out.append(value.text);
      break;
  }
}

// Where the member of that name is, or would go.
auto memberPlace(PlainValue& object, std::string_view name) {
  return std::lower_bound(object.members.begin(), object.members.end(), name,
                          [](const auto& m, std::string_view n) { return m.first < n; });
}

PlainValue* member(PlainValue& object, std::string_view name) {
  auto it = memberPlace(object, name);
  return it != object.members.end() && it->first == name ? &it->second : nullptr;
}

// Sets the member, in its place by name, to a string.
void setString(PlainValue& object, std::string_view name, std::string_view text) {
  PlainValue value;
  value.kind = PlainValue::Kind::String;
  value.text = text;
  auto& members = object.members;
  auto it = memberPlace(object, name);
  if (it != members.end() && it->first == name) {
    it->second = std::move(value);
  } else {
    members.emplace(it, name, std::move(value));
  }
}

}  // namespace

bool shapeCommonReply(const std::string& url, const std::string& body, int64_t elapsedMs, std::string& data) {
  const bool ascii =
      std::all_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii && !platform::isValidUtf8(body)) return false;
  PlainValue root;
  if (!PlainJsonReader(body).readObjectDocument(root)) return false;
  const PlainValue* errNo = member(root, "errNo");
  if (!errNo || errNo->kind != PlainValue::Kind::Token || errNo->text != "0") return false;
  PlainValue* object = member(root, "data");
  if (!object || object->kind != PlainValue::Kind::Object) return false;
  const std::string elapsed = std::to_string(elapsedMs);
  setString(*object, "apiTimes", elapsed);
  setString(*object, "apiUrl", url);
  std::string text;
  text.reserve(body.size() + url.size() + 64);
  writeIndented(text, *object, 2, 2);
  data = std::move(text);
  return true;
}

}  // namespace httpagent
