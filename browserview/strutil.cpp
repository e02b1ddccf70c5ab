/*
 * Thin wrappers: the text conversions pass straight to the platform layer, and the digest feeds
 * the string's data and size to Poco's MD5 engine.
 */
#include "strutil.h"

#include "platform/textconv.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

namespace browserview {

std::wstring utf8ToWide(const std::string& text) { return platform::utf8ToWide(text); }

std::string wideToUtf8(const std::wstring& text) { return platform::wideToUtf8(text); }

std::string md5HexDigest(std::string text) {
  Poco::MD5Engine engine;
  engine.update(text.data(), text.size());
  return Poco::DigestEngine::digestToHex(engine.digest());
}

}  // namespace browserview
