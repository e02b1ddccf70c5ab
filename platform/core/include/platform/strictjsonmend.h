#pragma once

#include <optional>
#include <string>
#include <string_view>

// POCO's JSON reader is strict where JavaScript services are not: it refuses a text that begins with a
// byte-order mark, and a \uD800-\uDFFF escape without its other half (what JSON.stringify writes for a
// text cut inside an emoji). Its readers of outside text (service answers, the long connection's frames)
// hand it the text mended first. Nothing else is mended: whatever else the reader refuses (integers
// beyond 64 bits, raw control bytes, bad UTF-8) stays refused. No Qt here: the network core needs it too.
namespace platform {

// The text with one leading byte-order mark dropped and every unpaired surrogate escape in its strings
// (in keys as in values) written as \ufffd, U+FFFD, the character that stands for what cannot be read;
// an escaped pair, high then low, stays as it is. Nothing when the text holds neither: it stands as it is.
// Only a text with a mark gets shorter (by the mark's three bytes); a rewritten escape keeps its length.
std::optional<std::string> mendedForStrictJson(std::string_view text);

// True when the mending above makes two keys of one object one key for POCO's reader, which would keep
// the last of their members and drop the other without a word: keys that differ only in unpaired
// surrogates (two different ones, or one and U+FFFD itself), or hold the same one. POCO's reader refused
// such a text before it was mended, and its readers refuse it still, as the Qt side does. A key the text
// repeats as it stands is POCO's to merge, as it always was. Asked of a text that was mended and that
// POCO's reader reads so; looks at its first value alone, as that reader reads no other; in time linear
// in the text.
bool mendingJoinsKeys(std::string_view text);

}  // namespace platform
