#pragma once

#include "devservice/server.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Poco::Net {
class ServerSocket;
class StreamSocket;
}  // namespace Poco::Net

// The local speech recognition end: takes a recording as a chunked HTTP/1.1 PUT to
// "/audio2words/dynamic/recognize", checks the request line, the headers and the chunk framing byte by
// byte as they arrive (POCO's server would hide the chunk boundaries), records every chunk the moment it
// is complete, and answers when the body has ended, with a JSON reply. Tests start it on 127.0.0.1 with
// port 0 and script the answer.
namespace devservice {

// One connection as the recognition end saw it.
struct SpeechExchange {
  std::string method;
  std::string target;   // as sent: path and query
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::vector<std::string> chunks;     // the data of each chunk, in arrival order
  bool headComplete = false;           // the request line and the headers have arrived
  bool ended = false;                  // the zero-size chunk and the trailer's end arrived
  bool answered = false;               // a reply was sent
  bool closedEarly = false;            // the peer closed or reset the connection before the body ended
  bool done = false;                   // the connection is over
  std::vector<std::string> problems;   // every departure from the protocol, in order

  std::string header(const std::string& name) const;  // first header of that name (any case), or ""
  size_t headerCount(const std::string& name) const;
  std::string audio() const;  // the chunks joined
};

struct SpeechReply {
  int status = 200;
  std::string contentType = "application/json";
  std::optional<std::string> body;  // none: {"status":0,"text":...} describing the audio received
  bool chunked = false;      // send the body with chunked transfer coding
  bool silent = false;       // accept the connection, then read and send nothing (no TLS handshake either)
  bool stall = false;        // read the whole request, then never answer
  int closeAfterChunks = -1; // drop the connection once that many chunks have arrived
  std::string interim;       // sent as it is before the reply: interim replies (1xx), each a whole head
};

class SpeechRecognizer {
 public:
  static constexpr const char* kPath = "/audio2words/dynamic/recognize";

  SpeechRecognizer();
  ~SpeechRecognizer();
  SpeechRecognizer(const SpeechRecognizer&) = delete;
  SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

  // The answer for connections accepted from now on.
  void setReply(const SpeechReply& reply);

  // Listens on host (127.0.0.1 unless told) with port 0 for a free port; HTTPS with TLS files.
  void start(uint16_t port = 0, const TlsFiles* tls = nullptr, const std::string& host = "127.0.0.1");
  // Stops listening, ends every connection (stalled and silent ones included) and waits for them.
  void stop();

  uint16_t port() const { return port_; }
  // "http://HOST:PORT/audio2words/dynamic/recognize" (https with TLS).
  std::string url() const;

  // Every connection so far, finished or in progress, in order of arrival.
  std::vector<SpeechExchange> exchanges() const;
  // Waits until the condition holds over the exchanges; false at the time-out.
  bool waitUntil(const std::function<bool(const std::vector<SpeechExchange>&)>& condition,
                 std::chrono::milliseconds timeout) const;
  // Shorthands: the exchange at index has at least count chunks; count connections are over.
  bool waitForChunks(size_t index, size_t count, std::chrono::milliseconds timeout) const;
  bool waitForDone(size_t count, std::chrono::milliseconds timeout) const;

  // The default answer's body for an exchange.
  static std::string describe(const SpeechExchange& exchange);

 private:
  void acceptLoop();
  void serve(Poco::Net::StreamSocket socket, SpeechReply reply);
  template <class Change>
  void update(size_t index, Change change);
  bool stopping() const { return stopping_; }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<SpeechExchange> exchanges_;
  std::set<int> openSockets_;
  SpeechReply reply_;
  std::unique_ptr<Poco::Net::ServerSocket> listener_;
  std::thread acceptor_;
  std::vector<std::thread> connections_;
  std::atomic<bool> stopping_{false};
  bool tls_ = false;
  std::string host_;
  uint16_t port_ = 0;
};

}  // namespace devservice
