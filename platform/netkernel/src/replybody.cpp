#include "replybody.h"

#include "netkernel/asynchttp.h"
#include "platform/contentlength.h"
#include "platform/printabletext.h"
#include "taskfailure.h"

#include <Poco/Ascii.h>
#include <Poco/String.h>

#include <algorithm>

namespace netkernel {
namespace {

constexpr size_t kMaxLineLength = 8192;
// What a failure text shows of a field's value.
constexpr size_t kShownFieldBytes = 64;

bool hasNoBody(int status, bool headRequest) {
  return headRequest || (status >= 100 && status < 200) || status == 204 || status == 304;
}

// A field name against one of the message's names, ASCII letters in either case (as the message compares
// them); the length first, which tells most names apart at once.
bool sameName(const std::string& name, const std::string& known) {
  if (name.size() != known.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto a = static_cast<unsigned char>(name[i]);
    const auto b = static_cast<unsigned char>(known[i]);
    if (a != b && Poco::Ascii::toLower(a) != Poco::Ascii::toLower(b)) return false;
  }
  return true;
}

bool isFieldBlank(char c) { return c == ' ' || c == '\t'; }

// True when the Transfer-Encoding field names the chunked coding alone, in any letter case (empty
// elements of the list, which senders may leave, aside). Any other coding is one the core does not
// decode: its body would pass for a whole one while it holds that coding's bytes.
bool chunkedAlone(const std::string& codings) {
  size_t named = 0;
  bool chunked = false;
  for (size_t from = 0; from <= codings.size();) {
    size_t to = codings.find(',', from);
    if (to == std::string::npos) to = codings.size();
    size_t a = from;
    size_t b = to;
    while (a < b && isFieldBlank(codings[a])) ++a;
    while (b > a && isFieldBlank(codings[b - 1])) --b;
    if (a < b) {
      ++named;
      chunked = Poco::icompare(codings.substr(a, b - a), Poco::Net::HTTPMessage::CHUNKED_TRANSFER_ENCODING) == 0;
    }
    from = to + 1;
  }
  return named == 1 && chunked;
}

// Every Transfer-Encoding field of the reply, as a failure text shows them.
std::string shownCodings(const Poco::Net::HTTPResponse& response) {
  std::string codings;
  for (const auto& field : response) {
    if (!sameName(field.first, Poco::Net::HTTPMessage::TRANSFER_ENCODING)) continue;
    if (!codings.empty()) codings += ", ";
    codings += field.second;
    if (codings.size() > kShownFieldBytes) break;
  }
  return platform::printableText(codings, kShownFieldBytes);
}

}  // namespace

ReplyFields::ReplyFields(const Poco::Net::HTTPResponse& response) {
  using Poco::Net::HTTPMessage;
  for (const auto& field : response) {
    const std::string& name = field.first;
    if (sameName(name, HTTPMessage::TRANSFER_ENCODING)) {
      if (!transferEncoding) transferEncoding = &field.second;
      ++transferEncodings;
    } else if (sameName(name, HTTPMessage::CONTENT_LENGTH)) {
      if (!contentLength)
        contentLength = &field.second;
      else if (!platform::sameContentLength(field.second, *contentLength))
        contentLengthsDiffer = true;
    } else if (!connection && sameName(name, HTTPMessage::CONNECTION)) {
      connection = &field.second;
    } else if (!contentTypeField && sameName(name, HTTPMessage::CONTENT_TYPE)) {
      contentTypeField = &field.second;
    }
  }
}

bool ReplyFields::keepAlive(const Poco::Net::HTTPResponse& response) const {
  if (connection && !connection->empty()) {
    return Poco::icompare(*connection, Poco::Net::HTTPMessage::CONNECTION_CLOSE) != 0;
  }
  return response.getVersion() == Poco::Net::HTTPMessage::HTTP_1_1;
}

const std::string& ReplyFields::contentType() const {
  return contentTypeField ? *contentTypeField : Poco::Net::HTTPMessage::UNKNOWN_CONTENT_TYPE;
}

ReplyBody::ReplyBody(ReplySource& source, const Poco::Net::HTTPResponse& response, const ReplyFields& fields,
                     bool headRequest)
    : source_(source) {
  if (hasNoBody(response.getStatus(), headRequest)) {
    framing_ = Framing::None;
    expected_ = 0;
    finished_ = true;
  } else if (fields.transferEncoding) {
    // The coding frames the body, whatever Content-Length says beside it.
    if (fields.transferEncodings == 1 && chunkedAlone(*fields.transferEncoding)) {
      framing_ = Framing::Chunked;
    } else {
      framing_ = Framing::Malformed;
      malformed_ = "Unsupported Transfer-Encoding: " + shownCodings(response);
    }
  } else if (fields.contentLengthsDiffer) {
    // Which one frames the body is anyone's guess (a proxy may have taken the other).
    framing_ = Framing::Malformed;
    malformed_ = "Conflicting Content-Length fields";
  } else if (fields.contentLength) {
    int64_t length = 0;
    if (platform::readContentLength(*fields.contentLength, length)) {
      framing_ = Framing::Fixed;
      expected_ = length;
      remaining_ = static_cast<uint64_t>(length);
      finished_ = remaining_ == 0;
    } else {
      framing_ = Framing::Malformed;
      malformed_ = "Invalid Content-Length: " + platform::printableText(*fields.contentLength, kShownFieldBytes);
    }
  } else {
    framing_ = Framing::UntilClose;
  }
}

void ReplyBody::cut() {
  throw TaskFailure(XHttpErrorConnectionLost, "Connection closed before the whole reply arrived");
}

std::string ReplyBody::readLine() {
  std::string line;
  for (;;) {
    int c = source_.nextByte();
    if (c < 0) cut();
    if (c == '\n') break;
    if (line.size() >= kMaxLineLength) throw TaskFailure(XHttpErrorProtocol, "Malformed chunked reply");
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void ReplyBody::startChunk() {
  if (chunkEndPending_) {
    if (!readLine().empty()) throw TaskFailure(XHttpErrorProtocol, "Malformed chunked reply");
    chunkEndPending_ = false;
  }
  const std::string line = readLine();
  uint64_t size = 0;
  size_t digits = 0;
  for (char c : line) {
    if (!Poco::Ascii::isHexDigit(c)) break;
    if (++digits > 15) throw TaskFailure(XHttpErrorProtocol, "Malformed chunked reply");
    int value = Poco::Ascii::isDigit(c) ? c - '0' : (Poco::Ascii::toLower(c) - 'a' + 10);
    size = size * 16 + static_cast<uint64_t>(value);
  }
  if (digits == 0) throw TaskFailure(XHttpErrorProtocol, "Malformed chunked reply");
  if (size == 0) {
    while (!readLine().empty()) {  // trailer fields, up to the empty line
    }
    finished_ = true;
    return;
  }
  remaining_ = size;
}

size_t ReplyBody::read(char* buffer, size_t size) {
  if (size == 0 || finished_) return 0;
  switch (framing_) {
    case Framing::None:
      finished_ = true;
      return 0;
    case Framing::Malformed:
      throw TaskFailure(XHttpErrorProtocol, malformed_);
    case Framing::UntilClose: {
      int n = source_.readSome(buffer, static_cast<std::streamsize>(size));
      if (n <= 0) {
        finished_ = true;
        return 0;
      }
      return static_cast<size_t>(n);
    }
    case Framing::Fixed:
      if (remaining_ == 0) {
        finished_ = true;
        return 0;
      }
      break;
    case Framing::Chunked:
      if (remaining_ == 0) {
        startChunk();
        if (finished_) return 0;
      }
      break;
  }
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, remaining_));
  int n = source_.readSome(buffer, static_cast<std::streamsize>(wanted));
  if (n <= 0) cut();
  remaining_ -= static_cast<uint64_t>(n);
  if (framing_ == Framing::Chunked && remaining_ == 0) chunkEndPending_ = true;
  return static_cast<size_t>(n);
}

}  // namespace netkernel
