#include "platform/printabletext.h"

#include "platform/textconv.h"

#include <algorithm>

namespace platform {
namespace {

constexpr size_t kCutMarkBytes = sizeof(kPrintableTextCut) - 1;

// The bytes of the character at text[at] as shown, and how many bytes of the text it takes.
struct ShownCharacter {
  bool kept;      // shown as it stands; else as one "?"
  size_t length;  // bytes of the text
};

ShownCharacter characterAt(const std::string& text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x20 || lead == 0x7F) return {false, 1};
  if (lead < 0x80) return {true, 1};
  const size_t length = wellFormedUtf8Length(text, at);
  if (length == 0) return {false, 1};
  // U+0080 to U+009F: C2 80 to C2 9F.
  if (lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) return {false, length};
  return {true, length};
}

}  // namespace

std::string printableText(const std::string& text, size_t maxBytes) {
  maxBytes = std::max(maxBytes, kCutMarkBytes);
  std::string shown;
  shown.reserve(std::min(text.size(), maxBytes));
  size_t beforeMark = 0;  // the longest start of what is shown, in whole characters, that leaves room for the mark
  for (size_t at = 0; at < text.size();) {
    const ShownCharacter c = characterAt(text, at);
    const size_t bytes = c.kept ? c.length : 1;
    if (shown.size() + bytes > maxBytes) {
      shown.resize(beforeMark);
      return shown + kPrintableTextCut;
    }
    if (c.kept) {
      shown.append(text, at, c.length);
    } else {
      shown += '?';
    }
    at += c.length;
    if (shown.size() + kCutMarkBytes <= maxBytes) beforeMark = shown.size();
  }
  return shown;
}

}  // namespace platform
