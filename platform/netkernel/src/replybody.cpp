#include "replybody.h"

#include "netkernel/asynchttp.h"
#include "taskfailure.h"

#include <Poco/Ascii.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <algorithm>

namespace netkernel {
namespace {

constexpr size_t kMaxLineLength = 8192;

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

}  // namespace

ReplyFields::ReplyFields(const Poco::Net::HTTPResponse& response) {
  using Poco::Net::HTTPMessage;
  for (const auto& field : response) {
    const std::string& name = field.first;
    if (!transferEncoding && sameName(name, HTTPMessage::TRANSFER_ENCODING)) {
      transferEncoding = &field.second;
    } else if (!contentLength && sameName(name, HTTPMessage::CONTENT_LENGTH)) {
      contentLength = &field.second;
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
  } else if (fields.transferEncoding &&
             Poco::icompare(*fields.transferEncoding, Poco::Net::HTTPMessage::CHUNKED_TRANSFER_ENCODING) == 0) {
    framing_ = Framing::Chunked;
  } else if (fields.contentLength) {
    framing_ = Framing::Fixed;
    expected_ = fields.contentLength->empty() ? -1 : Poco::NumberParser::parse64(*fields.contentLength);
    if (expected_ < 0) throw TaskFailure(XHttpErrorProtocol, "Invalid Content-Length");
    remaining_ = static_cast<uint64_t>(expected_);
    finished_ = remaining_ == 0;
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
