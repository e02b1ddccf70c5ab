#pragma once

#include <string>
#include <string_view>

// The one writer of texts as JSON strings for the JSON this code base builds by hand (parameter texts,
// speech engine set-ups, decoded frames, masked log lines). The form is the one Qt's JSON writer uses, so
// hand-built and Qt-built texts read alike: '"' and '\\' behind a backslash; backspace, form feed, line
// feed, carriage return and tab as \b \f \n \r \t; every other byte below 0x20 as \u00xx (lower-case
// hex); every other byte as it is, so UTF-8 passes unchanged and a byte that is no UTF-8 is not mended.
namespace platform {

// The text as a JSON string's content, without the quotes around it.
void appendJsonStringContent(std::string& out, std::string_view text);
std::string jsonStringContent(std::string_view text);

// The text as a JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view text);
std::string jsonString(std::string_view text);

// The browser engine's form of a JSON string, quotes included, for text that goes into script source or a
// page: as above, but also "<" as \u003C (the text may stand inside a script element), U+2028 and U+2029
// as \u2028 and \u2029 (they end a line in script source), and the other control bytes in upper-case
// hex (\u001F), as the engine's own JSON writer spells them.
void appendScriptJsonString(std::string& out, std::string_view text);
std::string scriptJsonString(std::string_view text);

// The text as a JSON string, quotes included, with "/" also written as "\/" (as POCO 1.7 wrote it): the
// strings of the indented JSON form (platform/pocojson.h) that the tracking logger, httpagent and
// pushchannel write.
void appendSlashEscapedJsonString(std::string& out, std::string_view text);

}  // namespace platform
