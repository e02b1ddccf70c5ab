#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Poco::Net

// The local service: a small HTTP(S) server that stands in for the service's API, its downloads and
// uploads. Tests start it on 127.0.0.1 with port 0 and script each route; every request is recorded.
namespace devservice {

// One part of a multipart/form-data body.
struct FormPart {
  std::string name;
  std::string fileName;
  std::string contentType;
  std::string content;
};

struct Request {
  std::string method;
  std::string uri;    // as sent: path and query
  std::string path;   // decoded path
  std::string query;  // raw query text, without '?'
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::vector<std::pair<std::string, std::string>> cookies;
  std::string body;
  bool chunked = false;             // the body came with chunked transfer encoding
  std::vector<FormPart> parts;      // multipart bodies, split
  uint64_t connection = 0;          // the connection it came on: 1 for the server's first one, and so on
  bool tlsResumed = false;          // HTTPS: that connection's handshake resumed an earlier TLS session
  std::string header(const std::string& name) const;  // first header of that name (any case), or ""
  std::string cookie(const std::string& name) const;
  std::string queryValue(const std::string& name) const;  // first value of a query parameter, decoded
};

// Holds answers in the middle of their bodies until the test opens it, so that a test can order what
// happens beside a download without waiting a fixed while: an answer given a hold sends its head and its
// first `holdAfterBytes` body bytes, waits here, then sends the rest. Stopping the server ends a held
// answer's connection without the rest.
class AnswerHold {
 public:
  // Answers that have come to the hold so far.
  size_t reached() const;
  // Waits until at least count answers have come to the hold; false at the time-out.
  bool waitReached(size_t count, std::chrono::milliseconds timeout) const;
  // Lets the held answers go on; later ones pass without stopping.
  void open();

  // Used by the server: counts an answer in, and waits up to the slice for the hold to open.
  void arrive();
  bool waitOpen(std::chrono::milliseconds slice) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  size_t reached_ = 0;
  bool open_ = false;
};

struct Response {
  int status = 200;
  std::string reason;                          // empty: the standard reason phrase
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int delayMs = 0;            // wait before answering
  bool chunked = false;       // send the body with chunked transfer encoding
  bool closeDelimited = false;  // send neither a length nor chunks: the body ends where the connection closes
  size_t chunkSize = 0;       // bytes per chunk (and per write); 0: one piece
  int chunkDelayMs = 0;       // wait between chunks (a slow download)
  uint64_t generatedBytes = 0;  // when set, the body is this many bytes of generatedByte(i)
  bool stall = false;         // read the request, then never answer until the server stops
  bool closeWithoutAnswer = false;  // read the request, then drop the connection
  uint64_t dropAfterBytes = 0;      // when set, drop the connection after this many body bytes (a cut reply)
  bool closeConnection = false;     // answer with "Connection: close" and close the connection after it
  bool closeAfterReply = false;     // close the connection after the whole reply, without announcing it
  std::shared_ptr<AnswerHold> hold;  // when set, the answer waits there after holdAfterBytes body bytes
  uint64_t holdAfterBytes = 0;       // (at most the whole body; 0: right after the head)
  std::string interim;  // sent as it is before the answer's head: interim replies (1xx), each a whole head

  static Response json(const std::string& body, int status = 200);
  static Response text(const std::string& body, const std::string& contentType = "text/plain", int status = 200);
};

// The byte at position i of a generated body: a repeating pattern that is not all one value.
inline uint8_t generatedByte(uint64_t i) { return static_cast<uint8_t>((i * 31 + (i >> 8)) & 0xFF); }
std::string generatedBody(uint64_t size);

using Handler = std::function<Response(const Request&)>;
// Handlers that talk to the connection themselves (WebSocket upgrades, raw readers).
using RawHandler = std::function<void(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse&)>;

// Writes bytes to a request's connection ahead of its answer, as they are (interim replies before the head a
// raw handler sends); false when the client is gone.
bool sendAhead(Poco::Net::HTTPServerRequest& request, const std::string& bytes);

struct TlsFiles {
  std::string certificateFile;  // server certificate (PEM)
  std::string privateKeyFile;   // its key (PEM)
  bool tls12Only = false;       // speak TLS 1.2 at most
};

struct ConnectionLog;

class Server {
 public:
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Routes match the method ("" for any) and the exact path; a prefix route matches every path that
  // starts with its text. The latest matching route wins. Unrouted requests get 404.
  void route(const std::string& method, const std::string& path, Handler handler);
  void routePrefix(const std::string& method, const std::string& prefix, Handler handler);
  void routeRaw(const std::string& method, const std::string& path, RawHandler handler);
  // A fixed answer.
  void respond(const std::string& method, const std::string& path, const Response& response);

  // How long a kept-alive connection may wait for its next request before the server drops it (10 s
  // unless set); taken by the next start.
  void setIdleTimeout(std::chrono::milliseconds timeout);

  // Starts listening on 127.0.0.1 (or another address of the machine's, such as ::1). Port 0 takes a free
  // port. With TLS files it speaks HTTPS.
  void start(uint16_t port = 0, const TlsFiles* tls = nullptr, const std::string& address = "127.0.0.1");
  // Stops listening and ends every connection (their threads are gone when it returns); stalled answers
  // are released.
  void stop();
  bool running() const;

  uint16_t port() const;
  std::string baseUrl() const;  // "http://127.0.0.1:PORT" or "https://..." ("http://[::1]:PORT" on ::1)

  // Every request received so far, in arrival order (optionally only those of one path).
  std::vector<Request> requests() const;
  std::vector<Request> requests(const std::string& path) const;
  // Waits until at least count requests of the path have arrived; false at the time-out.
  bool waitForRequests(const std::string& path, size_t count, std::chrono::milliseconds timeout) const;
  void clearRequests();

  // Connections accepted since the server object was made, and those open now.
  uint64_t acceptedConnections() const;
  size_t openConnections() const;
  // Waits until at most count connections are open; false at the time-out.
  bool waitForOpenConnections(size_t count, std::chrono::milliseconds timeout) const;

  // Releases every stalled answer now (they close without an answer).
  void releaseStalls();

  // Used by the request handler.
  void dispatch(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
  bool stalled(std::chrono::milliseconds slice) const;

 private:
  struct Route;
  const Route* findRoute(const std::string& method, const std::string& path) const;
  void record(const Request& request);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Route> routes_;
  std::vector<Request> received_;
  bool releasing_ = false;
  bool tls_ = false;
  uint16_t port_ = 0;
  std::string address_ = "127.0.0.1";
  std::chrono::milliseconds idleTimeout_{10000};
  std::shared_ptr<ConnectionLog> connections_;
  struct Listener;  // the listening socket, the connections and their threads while started
  std::unique_ptr<Listener> server_;
};

}  // namespace devservice
