#pragma once

// For the fuzz targets (and the table test) of readers that mend outside texts for POCO's reader
// (platform/strictjsonmend.h): whether the mending made two keys of one object one, told by POCO's reader
// itself, apart from platform::mendingJoinsKeys. It reads the mended text, and the same text with each escape the mending
// rewrote written instead as a text of its own (\u0001, its number, \u0001), where two keys can only meet
// as the text wrote them: where the first keeps fewer members than the second, the mending made keys one.
#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumtest {

// The members POCO's reader keeps of every object of a text; nothing when it refuses the text.
inline std::optional<size_t> membersKeptByPoco(const std::string& text) {
  Poco::Dynamic::Var root;
  try {
    root = Poco::JSON::Parser().parse(text);
  } catch (const Poco::Exception&) {
    return std::nullopt;
  }
  size_t members = 0;
  std::vector<Poco::Dynamic::Var> open = {root};
  while (!open.empty()) {
    const Poco::Dynamic::Var value = open.back();
    open.pop_back();
    if (value.type() == typeid(Poco::JSON::Object::Ptr)) {
      const Poco::JSON::Object::Ptr object = value.extract<Poco::JSON::Object::Ptr>();
      members += object->size();
      for (const auto& member : *object) open.push_back(member.second);
    } else if (value.type() == typeid(Poco::JSON::Array::Ptr)) {
      for (const auto& element : *value.extract<Poco::JSON::Array::Ptr>()) open.push_back(element);
    }
  }
  return members;
}

// Whether mending `text` into `mended` made two keys of one object one; nothing where this cannot tell:
// POCO's reader refuses the mended text, or the text writes \u0001 itself.
inline std::optional<bool> mendingJoinedKeys(const std::string& text, const std::string& mended) {
  constexpr std::string_view kReplacement = "\\ufffd";
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (text.find("\\u0001") != std::string::npos) return std::nullopt;
  const size_t shift = text.compare(0, kMark.size(), kMark) == 0 ? kMark.size() : 0;
  std::string apart;
  size_t copied = 0;
  size_t rewritten = 0;
  for (size_t at = mended.find(kReplacement); at != std::string::npos; at = mended.find(kReplacement, at + 1)) {
    if (text.compare(at + shift, kReplacement.size(), kReplacement) == 0) continue;  // the text's own
    apart.append(mended, copied, at - copied);
    apart += "\\u0001" + std::to_string(++rewritten) + "\\u0001";
    copied = at + kReplacement.size();
  }
  apart.append(mended, copied, std::string::npos);
  const std::optional<size_t> kept = membersKeptByPoco(mended);
  const std::optional<size_t> keptApart = membersKeptByPoco(apart);
  if (!kept || !keptApart) return std::nullopt;
  return *kept < *keptApart;
}

}  // namespace lumtest
