// Server answers' bodies under arbitrary bytes: the proxy's own chunk reader, and sized and close-delimited
// bodies, read through a real client session over a loopback connection. The first byte picks the kind
// (and, for a sized body, its length); the rest is what the server sends before it closes. A read either
// ends the body or throws; what comes out is never more than went in, and a sized body is whole only at
// its length.
#include "answerbody.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Loopback buffers take this much at once without a reader.
constexpr size_t kLongestInput = 48 * 1024;

Poco::Net::ServerSocket& listener() {
  static Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
  return socket;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t kind = data[0] % 3;
  const int64_t length = data[0] / 3;  // a sized body's length: 0..84
  const char* body = reinterpret_cast<const char*>(data + 1);
  const size_t bodySize = std::min(size - 1, kLongestInput);

  Poco::Net::StreamSocket client;
  client.connect(listener().address(), Poco::Timespan(2, 0));
  Poco::Net::StreamSocket server = listener().acceptConnection();
  for (size_t sent = 0; sent < bodySize;) {
    const int n = server.sendBytes(body + sent, static_cast<int>(bodySize - sent));
    if (n <= 0) std::abort();
    sent += static_cast<size_t>(n);
  }
  server.shutdownSend();

  Poco::Net::HTTPClientSession session(client);
  session.setTimeout(Poco::Timespan(2, 0));
  cefproxy::AnswerBody reader(session, kind == 0, kind == 1 ? length : -1);
  char buffer[512];
  size_t total = 0;
  try {
    for (size_t got = reader.Read(buffer, sizeof buffer); got > 0; got = reader.Read(buffer, sizeof buffer)) {
      if (got > sizeof buffer) std::abort();
      total += got;
    }
    if (!reader.whole()) std::abort();
  } catch (const Poco::Exception&) {
    if (reader.whole()) std::abort();
  }
  if (total > bodySize) std::abort();
  if (kind == 1 && reader.whole() && static_cast<int64_t>(total) != length) std::abort();
  if (kind == 2 && reader.whole() && total != bodySize) std::abort();
  return 0;
}
