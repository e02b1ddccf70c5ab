#pragma once

#include <Poco/Timespan.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

namespace Poco {
class URI;
namespace Net {
class HTTPClientSession;
class HTTPRequest;
class HTTPResponse;
}  // namespace Net
}  // namespace Poco

// The process-wide HTTP(S) session to the recognition service and the one exchange (a recording's request
// and reply) open on it. Engines made later replace the session; an engine whose exchange was opened on a
// replaced session, or taken over by another engine, sees its next write or read fail instead of touching
// a connection that is no longer its own.
class SpeechSession {
 public:
  // A session for the URL's host and port (the scheme's default port when the URL has none): TLS with
  // certificate and host-name verification for "https", plain TCP otherwise. Throws Poco exceptions when
  // the TLS set-up fails (an unreadable CA file).
  explicit SpeechSession(const Poco::URI& uri);
  ~SpeechSession();
  SpeechSession(const SpeechSession&) = delete;
  SpeechSession& operator=(const SpeechSession&) = delete;

  // The session of the engine made last (null before the first).
  static std::shared_ptr<SpeechSession> current();
  // Makes session the current one; the previous one's connection is closed.
  static void replaceCurrent(std::shared_ptr<SpeechSession> session);

  // Network settings for sessions made from now on; the time-out also applies to the current session.
  static void setTimeoutMilliseconds(int milliseconds);
  static void setTrustedCaFile(const std::string& path);

  // Opens a new exchange: connects (closing any exchange open on this session without ending its body)
  // and sends the request head. Returns the exchange's id, which stays the session's until abort or the
  // next open. Throws on failure.
  uint64_t open(Poco::Net::HTTPRequest& request);
  bool isOpen(uint64_t exchange) const { return exchange != 0 && exchange == m_exchange; }
  // Sends size bytes as one chunk: the size in hexadecimal, CRLF, the bytes, CRLF. Throws when the
  // exchange is no longer open or the connection fails.
  void writeChunk(uint64_t exchange, const unsigned char* data, size_t size);
  // Ends the body with the zero-size chunk and reads the reply's status line and headers, as a whole within
  // the network time-out however slowly they come. Throws on failure (Poco::TimeoutException when the
  // time-out ran out), and when the exchange is no longer open.
  std::istream& finish(uint64_t exchange, Poco::Net::HTTPResponse& response);
  // Reads at most limit bytes of the reply body from the stream finish returned (a longer body is cut
  // there), as a whole within the network time-out. Throws on a transport failure or time-out.
  std::string readBody(std::istream& body, size_t limit);
  // Closes the connection when exchange is still the session's: a body not ended stays unended, a reply
  // not read is dropped. An exchange that another has replaced is left alone.
  void abort(uint64_t exchange);
  // Closes the connection, ending nothing: an open exchange is dropped.
  void close();

 private:
  void applyTimeout();

  std::unique_ptr<Poco::Net::HTTPClientSession> m_session;
  Poco::Timespan m_replyTimeout;  // for the reply's head, and for its body
  uint64_t m_exchange = 0;
};
