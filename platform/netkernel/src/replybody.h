#pragma once

#include "exchangesession.h"

#include <Poco/Net/HTTPResponse.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace netkernel {

// The fields of a reply's header that the core acts on, found in one pass over the header (each the first
// field of its name, as the message's own getters find it, and the count of Transfer-Encoding fields, since
// codings may come in several); null where the reply has none. They point into the reply's header and hold
// while it is unchanged.
struct ReplyFields {
  explicit ReplyFields(const Poco::Net::HTTPResponse& response);
  ReplyFields() = default;

  // What HTTPMessage::getKeepAlive says, without a second look through the header.
  bool keepAlive(const Poco::Net::HTTPResponse& response) const;
  const std::string& contentType() const;

  const std::string* transferEncoding = nullptr;
  int transferEncodings = 0;  // Transfer-Encoding fields in all
  const std::string* contentLength = nullptr;  // the first
  bool contentLengthsDiffer = false;           // a later Content-Length field says another length
  const std::string* connection = nullptr;
  const std::string* contentTypeField = nullptr;
};

// Reads one reply's body as its header frames it: a fixed length, chunks, or up to the end of the
// connection. A body that ends before its frame says throws a TaskFailure (connection lost), so a cut
// reply never passes for a whole one. A header that frames no body the core can read (a Content-Length
// that is no length, two that differ, a transfer coding other than chunked alone, whatever Content-Length
// stands beside it) makes the first read throw a TaskFailure (a malformed reply): the reply's status still reads as
// sent, but its body never passes for one.
class ReplyBody {
 public:
  ReplyBody(ReplySource& source, const Poco::Net::HTTPResponse& response, const ReplyFields& fields,
            bool headRequest);

  // Up to size bytes; 0 once the whole body has been read.
  size_t read(char* buffer, size_t size);
  // The announced length, or -1 when the reply gives none.
  int64_t expectedLength() const { return expected_; }
  // True once the whole body has been read as its frame says, so that the connection may carry another
  // reply (a body that runs to the end of the connection never leaves it so).
  bool complete() const { return finished_ && framing_ != Framing::UntilClose; }

 private:
  enum class Framing { None, Fixed, Chunked, UntilClose, Malformed };

  std::string readLine();
  void startChunk();
  [[noreturn]] static void cut();

  ReplySource& source_;
  Framing framing_ = Framing::None;
  int64_t expected_ = -1;
  uint64_t remaining_ = 0;   // bytes left of the fixed body or of the current chunk
  bool chunkEndPending_ = false;
  bool finished_ = false;
  std::string malformed_;  // why a malformed frame is one
};

}  // namespace netkernel
