#pragma once

#include <Poco/Net/HTTPClientSession.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace cefproxy {

// The body of a server's answer, read piece by piece as it comes, telling a whole body from a cut one.
// The stream a client session hands out waits for as many bytes as a read asks for, and ends quietly
// where the body was cut: at a connection closed between or inside chunks, and at a read that failed or
// timed out. Here a read gives what one read of the connection brought, a chunked body ends only with its
// last chunk, a body of known length only at that length, and any failed read is an exception.
class AnswerBody {
 public:
  // The answer's head has been received on the session; the body is read from the session itself, never
  // from the stream receiveResponse returned. It is framed as the exchange read the head: chunked, or
  // length bytes long (-1: until the server closes).
  AnswerBody(Poco::Net::HTTPClientSession& session, bool chunked, int64_t length);

  // Up to size bytes of the body into buffer: what one read of the connection brought, without waiting
  // for more; 0 once the whole body is read. Throws Poco::Exception when the body is cut, malformed or a
  // read failed (a timeout throws Poco::TimeoutException).
  size_t Read(char* buffer, size_t size);

  // The body was read to its end, so the connection may carry another exchange.
  bool whole() const { return whole_; }

 private:
  size_t readChunked(char* buffer, size_t size);
  std::string readLine();

  Poco::Net::HTTPClientSession& session_;
  const bool chunked_;
  const int64_t length_;  // -1: until the server closes
  int64_t received_ = 0;
  uint64_t chunkLeft_ = 0;
  bool whole_ = false;
};

}  // namespace cefproxy
