/*
 * Reads a server answer's body straight from the client session through SessionBytes, framed one
 * of three ways: chunked, a known length, or until the server closes. Read caps each plain read at
 * what the known length has left and turns a short end into an exception. readChunked keeps
 * chunkLeft_ across calls, so a chunk larger than the buffer spans several Reads; it uses readLine
 * for size lines and trailers. Once whole_ is set, every later Read returns 0.
 */
#include "answerbody.h"

#include "sessionbytes.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>

#include <algorithm>

namespace cefproxy {

namespace {

// Caps a size or trailer line so that a server that never sends '\n' cannot grow the line without
// limit.
constexpr size_t kLongestChunkLine = 4096;

// Returns -1 for a non-digit, which ends the size loop at the first such character.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

AnswerBody::AnswerBody(Poco::Net::HTTPClientSession& session, bool chunked, int64_t length)
    : session_(session), chunked_(chunked), length_(chunked ? -1 : length) {}

size_t AnswerBody::Read(char* buffer, size_t size) {
  if (whole_ || size == 0) return 0;
  if (chunked_) return readChunked(buffer, size);
  // For example, with length 10, 8 received and size 64, the read asks for 2; with nothing left,
  // size becomes 0, no read happens, and the body ends as whole.
  if (length_ >= 0) size = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), length_ - received_));
  // What the session holds, or else what one read of the connection brings: a body that trickles goes on
  // as it comes. A failed or timed-out read throws.
  const int got = size > 0 ? SessionBytes::Read(session_, buffer, static_cast<std::streamsize>(size)) : 0;
  if (got < 0) throw Poco::IOException("the answer's body could not be read");
  received_ += got;
  if (got > 0) return static_cast<size_t>(got);
  // With length -1, a zero read is the server's close that ends the body; with a known length it
  // means the body was cut short.
  if (length_ >= 0 && received_ < length_) throw Poco::Net::MessageException("the answer's body was cut");
  whole_ = true;
  return 0;
}

// Reads byte by byte up to '\n' and drops one trailing '\r', so both CRLF and bare LF lines are
// accepted.
std::string AnswerBody::readLine() {
  std::string line;
  for (int c = SessionBytes::Get(session_); c != '\n'; c = SessionBytes::Get(session_)) {
    if (c == std::char_traits<char>::eof()) throw Poco::Net::MessageException("the answer's chunks were cut");
    if (line.size() >= kLongestChunkLine) throw Poco::Net::MessageException("a chunk line too long");
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

size_t AnswerBody::readChunked(char* buffer, size_t size) {
  if (chunkLeft_ == 0) {
    const std::string line = readLine();
    size_t i = line.find_first_not_of(" \t");
    uint64_t chunk = 0;
    size_t digits = 0;
    for (; i < line.size() && hexDigit(line[i]) >= 0; ++i, ++digits) {
      // Allows at most 15 hex digits (16^15 = 2^60), so the chunk size never overflows uint64_t.
      if (digits >= 15) throw Poco::Net::MessageException("a chunk too large");
      chunk = chunk * 16 + static_cast<uint64_t>(hexDigit(line[i]));
    }
    // After the digits, only the end of the line, ';' or a blank may follow: "1a;ext" passes, but
    // "1g" and a line of only blanks throw.
    if (digits == 0 || (i < line.size() && line[i] != ';' && line[i] != ' ' && line[i] != '\t')) {
      throw Poco::Net::MessageException("invalid chunk size");
    }
    if (chunk == 0) {
      // The last chunk; its trailer ends with an empty line.
      while (!readLine().empty()) {
      }
      whole_ = true;
      return 0;
    }
    chunkLeft_ = chunk;
  }
  // Never reads past the chunk, so the next size line's bytes stay in the session.
  const int got = SessionBytes::Read(session_, buffer,
                                     static_cast<std::streamsize>(std::min<uint64_t>(size, chunkLeft_)));
  if (got <= 0) throw Poco::Net::MessageException("the answer's chunks were cut");
  chunkLeft_ -= static_cast<uint64_t>(got);
  received_ += got;
  // The CRLF after a chunk's data must read as an empty line; the next call then parses a new size
  // line.
  if (chunkLeft_ == 0 && !readLine().empty()) throw Poco::Net::MessageException("a chunk without its line end");
  return static_cast<size_t>(got);
}

}  // namespace cefproxy
