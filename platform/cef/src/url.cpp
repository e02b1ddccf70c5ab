/*
 * Parses and canonicalizes URLs into parts, and builds URLs from parts. canonicalize cleans the
 * input and lowercases the scheme. For the six standard schemes it splits authority, user info,
 * host and port, normalizes the host and collapses dot segments in the path; host normalization
 * covers IPv6 brackets, percent-decoding, IDNA through libidn2 and IPv4 number forms. Other
 * schemes keep their text after the colon as an opaque path and only get escaping. fullUrlOf
 * reassembles a Canonical, which CefParseURL copies into parts with an origin and which
 * CefCreateURL returns after rebuilding text from parts when no full URL is given.
 */
#include "cef/url.h"

#include <idn2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The pieces of one canonical URL. hasQuery and hasRef tell an empty query or fragment apart from
// none, and authority marks the standard schemes, which print two slashes.
struct Canonical {
  std::string scheme;
  std::string username;
  std::string password;
  std::string host;
  std::string port;
  std::string path;
  std::string query;
  std::string ref;
  bool hasQuery = false;
  bool hasRef = false;
  bool authority = false;
};

bool isStandard(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// Schemes without a default, file included, get -1, so a port is never dropped for them.
int defaultPort(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

bool isAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isHex(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Callers check isHex first; OR with 0x20 folds A to F onto a to f.
int hexValue(unsigned char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isUnreserved(unsigned char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

void appendEscape(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  // Hex digits come out uppercase: a space becomes %20.
  out += kHex[c & 15];
}

// Leading and trailing control characters and blanks go; tabs and line breaks go everywhere.
std::string cleaned(const std::string& input) {
  size_t begin = 0;
  size_t end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    const char c = input[i];
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

enum class Part { kPath, kQuery, kSpecialQuery, kRef, kUserInfo, kOpaque };

bool mustEscape(Part part, unsigned char c) {
  // Every byte from 0x7F up is escaped, so each byte of a UTF-8 sequence becomes its own escape.
  if (c >= 0x7F) return true;
  // Opaque paths keep spaces and punctuation and escape only controls.
  if (part == Part::kOpaque) return c < 0x20;
  if (c <= 0x20) return true;
  switch (part) {
    case Part::kPath: return c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}';
    // Queries of standard schemes also escape the apostrophe.
    case Part::kSpecialQuery: return c == '"' || c == '<' || c == '>' || c == '\'';
    case Part::kQuery: return c == '"' || c == '<' || c == '>';
    case Part::kRef: return c == '"' || c == '<' || c == '>' || c == '`';
    case Part::kUserInfo:
      return c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' || c == '}' ||
             c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' || c == ']' ||
             c == '^' || c == '|';
    default: return false;
  }
}

// Escapes what the part does not allow; escapes already present stay, in the path those of unreserved
// characters are decoded.
std::string escaped(const std::string& text, Part part) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A percent sign must be followed by two hex digits to count as an escape; otherwise it is
    // kept as a literal percent sign, since no part escapes it.
    if (c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
      const unsigned char decoded = static_cast<unsigned char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      // In a path, %7E becomes a tilde and %41 becomes A, while %2F stays escaped; the other parts
      // keep every existing escape exactly as written, case included.
      if (part == Part::kPath && isUnreserved(decoded)) {
        out += static_cast<char>(decoded);
      } else {
        out.append(text, i, 3);
      }
      i += 2;
    } else if (mustEscape(part, c)) {
      appendEscape(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// b must already be lowercase, since only a is folded.
bool equalsIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (lowerAscii(a[i]) != b[i]) return false;
  }
  return i == a.size() && !b[i];
}

bool isSingleDot(const std::string& s) { return s == "." || equalsIgnoringCase(s, "%2e"); }

bool isDoubleDot(const std::string& s) {
  return s == ".." || equalsIgnoringCase(s, ".%2e") || equalsIgnoringCase(s, "%2e.") ||
         equalsIgnoringCase(s, "%2e%2e");
}

// Turns backslashes into slashes, ensures a leading slash and resolves dot segments one segment at
// a time. "/a/./b/../c" gives "/a/c", and "/a/b/.." gives "/a/" because a final dot segment leaves
// an empty last segment.
std::string canonicalPath(std::string raw) {
  for (char& c : raw) {
    if (c == '\\') c = '/';
  }
  if (raw.empty() || raw[0] != '/') raw.insert(raw.begin(), '/');
  std::vector<std::string> segments;
  size_t start = 1;
  while (true) {
    const size_t slash = raw.find('/', start);
    const bool last = slash == std::string::npos;
    const std::string segment = raw.substr(start, last ? std::string::npos : slash - start);
    if (isDoubleDot(segment)) {
      // A double dot at the root has nothing to pop and is dropped, so "/../x" gives "/x".
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (isSingleDot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(escaped(segment, Part::kPath));
    }
    if (last) break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string& segment : segments) {
    out += '/';
    out += segment;
  }
  return out.empty() ? "/" : out;
}

// One number of an IPv4 address in decimal, octal (leading 0) or hexadecimal (0x); false when it is none.
bool ipv4Number(const std::string& text, uint64_t& value) {
  if (text.empty()) return false;
  int base = 10;
  size_t i = 0;
  // "0x" alone parses as 0 because no digits follow the prefix, and "0" alone is decimal; "08"
  // fails because 8 is not an octal digit.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (text.size() >= 2 && text[0] == '0') {
    base = 8;
    i = 1;
  }
  value = 0;
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int digit;
    if (base == 16 && isHex(c)) digit = hexValue(c);
    else if (isDigit(c) && c - '0' < base) digit = c - '0';
    else return false;
    value = value * base + digit;
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // too large either way; stop growing
  }
  return true;
}

std::vector<std::string> split(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(delimiter, start);
    // Empty pieces are kept: "a..b" gives a, empty, b, and an empty text gives one empty piece.
    pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pieces;
}

bool endsInNumber(const std::string& host) {
  std::vector<std::string> labels = split(host, '.');
  // One trailing dot, as in "1.2.3.4.", is ignored.
  if (labels.size() > 1 && labels.back().empty()) labels.pop_back();
  const std::string& last = labels.back();
  if (last.empty()) return false;
  bool digits = true;
  for (char c : last) digits = digits && isDigit(c);
  if (digits) return true;
  uint64_t ignored;
  // A last label of decimal digits, or a 0x hex number, makes the host count as an IPv4 address.
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') && ipv4Number(last, ignored);
}

// Accepts one to four numbers; each number but the last must fit in a byte, and the last fills the
// remaining bytes.
bool canonicalIpv4(const std::string& host, std::string& out) {
  std::vector<std::string> labels = split(host, '.');
  if (labels.size() > 1 && labels.back().empty()) labels.pop_back();
  if (labels.size() > 4) return false;
  std::vector<uint64_t> numbers;
  for (const std::string& label : labels) {
    uint64_t value;
    if (!ipv4Number(label, value)) return false;
    numbers.push_back(value);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return false;
  }
  const uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return false;
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  out = std::to_string((address >> 24) & 255) + "." + std::to_string((address >> 16) & 255) + "." +
        std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
  return true;
}

bool canonicalHost(const std::string& raw, std::string& out) {
  if (!raw.empty() && raw[0] == '[') {
    // A bracketed host is checked by its characters only: hex digits, colons and dots, with at
    // least one colon, lowercased. The shortest accepted is "[::]".
    if (raw.size() < 4 || raw.back() != ']') return false;
    bool colon = false;
    std::string address;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(raw[i]);
      if (!(isHex(c) || c == ':' || c == '.')) return false;
      colon = colon || c == ':';
      address += lowerAscii(static_cast<char>(c));
    }
    if (!colon) return false;
    out = "[" + address + "]";
    return true;
  }
  std::string decoded;
  decoded.reserve(raw.size());
  bool wide = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    // Percent escapes are decoded before any check, so "%41" becomes A and then lowercase a.
    if (c == '%' && i + 2 < raw.size() && isHex(raw[i + 1]) && isHex(raw[i + 2])) {
      c = static_cast<unsigned char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2]));
      i += 2;
    }
    wide = wide || c >= 0x80;
    decoded += static_cast<char>(c);
  }
  if (wide) {
    char* ascii = nullptr;
    // Any byte from 0x80 up sends the host through IDNA conversion to ASCII with nontransitional
    // processing; a failed conversion rejects the host.
    if (idn2_to_ascii_8z(decoded.c_str(), &ascii, IDN2_NONTRANSITIONAL) != IDN2_OK || !ascii) {
      idn2_free(ascii);
      return false;
    }
    decoded = ascii;
    idn2_free(ascii);
  }
  for (char& c : decoded) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Controls, space, DEL and the listed delimiters are forbidden in a host; every other
    // character is lowercased in place.
    if (u <= 0x20 || u >= 0x7F) return false;
    switch (c) {
      case '#': case '%': case '/': case ':': case '<': case '>': case '?': case '@': case '[': case '\\':
      case ']': case '^': case '|':
        return false;
      default: break;
    }
    c = lowerAscii(c);
  }
  // A host whose last label is numeric must be a valid IPv4 address, or the whole URL fails: "a.1"
  // fails while "a.b" passes.
  if (!decoded.empty() && endsInNumber(decoded)) return canonicalIpv4(decoded, out);
  out = decoded;
  return true;
}

bool canonicalPort(const std::string& raw, const std::string& scheme, std::string& out) {
  out.clear();
  if (raw.empty()) return true;
  uint32_t value = 0;
  for (char c : raw) {
    // Only digits are allowed, and the value is checked after each digit, so it cannot overflow;
    // leading zeros are allowed, so "0080" is 80. An empty port after the colon is accepted.
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
    if (value > 65535) return false;
  }
  // The scheme's default port is dropped, so http with 80 keeps an empty port.
  if (static_cast<int>(value) != defaultPort(scheme)) out = std::to_string(value);
  return true;
}

// Path, query and fragment of what follows the authority (or the scheme of a URL without one).
void splitTail(const std::string& tail, size_t begin, std::string& path, Canonical& url) {
  const size_t hash = tail.find('#', begin);
  const size_t question = tail.find('?', begin);
  // A question mark counts only before the hash: in "a#b?c" there is no query, and the fragment is
  // "b?c".
  const size_t pathEnd = std::min(question, hash);
  path = tail.substr(begin, pathEnd == std::string::npos ? std::string::npos : pathEnd - begin);
  if (question != std::string::npos && question < hash) {
    url.hasQuery = true;
    url.query = tail.substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1);
  }
  if (hash != std::string::npos) {
    url.hasRef = true;
    url.ref = tail.substr(hash + 1);
  }
}

bool canonicalize(const std::string& input, Canonical& url) {
  const std::string text = cleaned(input);
  const size_t colon = text.find(':');
  // The scheme needs a colon, at least one character and a leading letter, so "1a:x" and relative
  // input such as "/x" are rejected.
  if (colon == std::string::npos || colon == 0 || !isAlpha(text[0])) return false;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.')) return false;
    url.scheme += lowerAscii(static_cast<char>(c));
  }
  size_t position = colon + 1;
  std::string rawPath;
  // For a non-standard scheme the text after the colon, up to a question mark or hash, is an
  // opaque path: "data:text/plain,a b" keeps its space.
  if (!isStandard(url.scheme)) {
    splitTail(text, position, rawPath, url);
    url.path = escaped(rawPath, Part::kOpaque);
    url.query = escaped(url.query, Part::kQuery);
    url.ref = escaped(url.ref, Part::kRef);
    return true;
  }
  url.authority = true;
  const bool file = url.scheme == "file";
  // Any number of slashes leads to the authority; a file URL's third slash starts its path.
  size_t slashes = 0;
  while (position < text.size() && (text[position] == '/' || text[position] == '\\') && !(file && slashes == 2)) {
    ++position;
    ++slashes;
  }
  std::string authority;
  // With fewer than two slashes a file URL has no authority: "file:/x" keeps "/x" as its path, and
  // "file:x" gets "/x" from canonicalPath.
  if (!file || slashes >= 2) {
    const size_t end = text.find_first_of("/\\?#", position);
    authority = text.substr(position, end == std::string::npos ? std::string::npos : end - position);
    position = end == std::string::npos ? text.size() : end;
  } else if (slashes > 0) {
    --position;  // the one slash starts the path
  }
  splitTail(text, position, rawPath, url);

  std::string hostPort = authority;
  // The last at sign splits off the user info, so "a:b@c@host" gives username a and password
  // "b%40c".
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    // A file URL with user info is rejected.
    if (file) return false;
    const std::string userInfo = authority.substr(0, at);
    hostPort = authority.substr(at + 1);
    // The first colon separates name and password; later colons are escaped inside the password.
    const size_t separator = userInfo.find(':');
    url.username = escaped(userInfo.substr(0, separator), Part::kUserInfo);
    if (separator != std::string::npos) url.password = escaped(userInfo.substr(separator + 1), Part::kUserInfo);
  }
  std::string rawHost = hostPort;
  std::string rawPort;
  const size_t bracket = hostPort.rfind(']');
  const size_t portColon = hostPort.rfind(':');
  // Only a colon after any closing bracket starts a port, so "[::1]:8080" splits there and the
  // colons inside the brackets are ignored.
  if (portColon != std::string::npos && (bracket == std::string::npos || portColon > bracket)) {
    // A file URL with a port is rejected.
    if (file) return false;
    rawHost = hostPort.substr(0, portColon);
    rawPort = hostPort.substr(portColon + 1);
  }
  if (!canonicalHost(rawHost, url.host)) return false;
  if (file && url.host == "localhost") url.host.clear();
  if (url.host.empty() && !file) return false;
  if (!canonicalPort(rawPort, url.scheme, url.port)) return false;
  url.path = canonicalPath(rawPath);
  url.query = escaped(url.query, Part::kSpecialQuery);
  url.ref = escaped(url.ref, Part::kRef);
  return true;
}

std::string fullUrlOf(const Canonical& url) {
  std::string text = url.scheme + ":";
  if (url.authority) {
    text += "//";
    if (!url.username.empty() || !url.password.empty()) {
      text += url.username;
      if (!url.password.empty()) text += ":" + url.password;
      text += "@";
    }
    text += url.host;
    if (!url.port.empty()) text += ":" + url.port;
  }
  text += url.path;
  // hasQuery keeps a bare question mark for an empty query.
  if (url.hasQuery) text += "?" + url.query;
  if (url.hasRef) text += "#" + url.ref;
  return text;
}

}  // namespace

bool CefParseURL(const CefString& url, CefURLParts& parts) {
  Canonical canonical;
  if (!canonicalize(url.ToString(), canonical)) return false;
  parts.full_url = fullUrlOf(canonical);
  parts.scheme = canonical.scheme;
  parts.username = canonical.username;
  parts.password = canonical.password;
  parts.host = canonical.host;
  parts.port = canonical.port;
  parts.path = canonical.path;
  // The query is copied without its question mark, and the port is already empty when it was the
  // default.
  parts.query = canonical.query;
  if (!canonical.authority) {
    parts.origin = CefString();
  } else if (canonical.scheme == "file") {
    parts.origin = "file:///";
  } else {
    parts.origin = canonical.scheme + "://" + canonical.host + (canonical.port.empty() ? "" : ":" + canonical.port) + "/";
  }
  return true;
}

bool CefCreateURL(const CefURLParts& parts, CefString& url) {
  std::string text = parts.full_url.ToString();
  // Parts are used only when full_url is empty, and then scheme and host are both required, so a
  // file URL with an empty host cannot be built from parts.
  if (text.empty()) {
    const std::string scheme = parts.scheme.ToString();
    const std::string host = parts.host.ToString();
    if (scheme.empty() || host.empty()) return false;
    text = scheme + "://";
    const std::string username = parts.username.ToString();
    const std::string password = parts.password.ToString();
    if (!username.empty() || !password.empty()) {
      text += username;
      if (!password.empty()) text += ":" + password;
      text += "@";
    }
    text += host;
    const std::string port = parts.port.ToString();
    if (!port.empty()) text += ":" + port;
    text += parts.path.ToString();
    const std::string query = parts.query.ToString();
    // An empty query adds no question mark.
    if (!query.empty()) text += "?" + query;
  }
  Canonical canonical;
  // Built text is parsed again, so it gets the same normalization and rejections as parsed input.
  if (!canonicalize(text, canonical)) return false;
  url = fullUrlOf(canonical);
  return true;
}
