/*
 * Runs an HTTP or HTTPS server whose routes map requests to handlers or canned responses. Each
 * incoming request is parsed into a Request, recorded for later inspection, and answered as the
 * handler's Response describes. Connections come from RecordedConnectionFactory, whose
 * RecordedConnection counts itself in the shared ConnectionLog and sets thread-local connection
 * and TLS-resumption values that dispatch copies into each Request. Response fields can make an
 * answer stall, delay, send interim bytes, hold, truncate or drop the socket. Every such wait
 * checks releasing_, so stop calls releaseStalls first, then aborts connections and joins the
 * pool.
 */
#include "devservice/server.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerConnection.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/MessageHeader.h>
#include <Poco/Net/MultipartReader.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SecureStreamSocketImpl.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/Net/TCPServerConnectionFactory.h>
#include <Poco/StreamCopier.h>
#include <Poco/String.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>

#include <sstream>
#include <thread>

namespace devservice {

// The record of connections, shared with the connections themselves.
struct ConnectionLog {
  // Guards accepted and open; changed is notified on every change so waitForOpenConnections can
  // wake.
  std::mutex mutex;
  std::condition_variable changed;
  // Total ever accepted and never decremented, so it also supplies connection ids.
  uint64_t accepted = 0;
  // Connections alive now, counted from construction to destruction of each RecordedConnection.
  size_t open = 0;

  // Counts a new connection and returns its id. accepted is incremented before it is returned, so
  // the first connection gets 1 and 0 can mean no connection.
  uint64_t opened() {
    std::lock_guard<std::mutex> lock(mutex);
    ++open;
    changed.notify_all();
    return ++accepted;
  }
  // Called once per connection from its destructor, after its socket has been closed.
  void closed() {
    std::lock_guard<std::mutex> lock(mutex);
    --open;
    changed.notify_all();
  }
};

// One registered route. Each route method sets exactly one of handler and raw. An empty method
// matches any method, and prefix makes path a leading match.
struct Server::Route {
  std::string method;
  std::string path;
  bool prefix = false;
  Handler handler;
  RawHandler raw;
};

namespace {

// Returns the value of the first pair whose name matches, or an empty string when none does, so an
// absent name and an empty value look the same.
std::string findIn(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name,
                   bool ignoreCase) {
  for (const auto& pair : pairs) {
    if (ignoreCase ? Poco::icompare(pair.first, name) == 0 : pair.first == name) return pair.second;
  }
  return std::string();
}

// Uses the boundary parameter of the Content-Type to split a multipart/form-data body. Any other
// type, or a missing boundary, gives an empty list. Malformed input makes the Poco reader throw,
// which dispatch catches.
std::vector<FormPart> splitMultipart(const std::string& contentType, const std::string& body) {
  std::vector<FormPart> parts;
  std::string type;
  Poco::Net::NameValueCollection parameters;
  Poco::Net::MessageHeader::splitParameters(contentType, type, parameters);
  if (Poco::icompare(type, "multipart/form-data") != 0 || !parameters.has("boundary")) return parts;
  std::istringstream in(body);
  Poco::Net::MultipartReader reader(in, parameters.get("boundary"));
  while (reader.hasNextPart()) {
    Poco::Net::MessageHeader header;
    reader.nextPart(header);
    FormPart part;
    // A part without Content-Disposition keeps an empty name and file name.
    if (header.has("Content-Disposition")) {
      std::string disposition;
      Poco::Net::NameValueCollection dispositionParameters;
      Poco::Net::MessageHeader::splitParameters(header.get("Content-Disposition"), disposition,
                                                dispositionParameters);
      part.name = dispositionParameters.get("name", "");
      part.fileName = dispositionParameters.get("filename", "");
    }
    part.contentType = header.get("Content-Type", "");
    Poco::StreamCopier::copyToString(reader.stream(), part.content);
    parts.push_back(std::move(part));
  }
  return parts;
}

// Forwards every request to Server::dispatch. DispatchFactory makes a new one per request, and it
// holds only a reference, so the Server must outlive the requests it serves.
class DispatchHandler : public Poco::Net::HTTPRequestHandler {
 public:
  explicit DispatchHandler(Server& server) : server_(server) {}
  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
    server_.dispatch(request, response);
  }

 private:
  Server& server_;
};

// Handler factory shared by all connections of a listener; besides making handlers, it raises the
// serverStopped event that abortConnections uses.
class DispatchFactory : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  explicit DispatchFactory(Server& server) : server_(server) {}
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
    return new DispatchHandler(server_);
  }
  // Shuts down the socket of every open connection, which ends it.
  void abortConnections() { serverStopped(this, true); }

 private:
  Server& server_;
};

// Which connection the running request handler serves (each connection runs on one thread).
thread_local uint64_t currentConnection = 0;
// Set at the start of RecordedConnection::run, before any request is read, so dispatch on the same
// thread can copy it into the Request.
thread_local bool currentTlsResumed = false;

// A served HTTP connection that counts itself in the log, open from its construction (the accept) until
// its socket is closed.
class RecordedConnection : public Poco::Net::HTTPServerConnection {
 public:
  // log_ is declared before id_, so it is initialised first and id_ can take its value from
  // log_->opened(); swapping the two fields would call through an empty pointer.
  RecordedConnection(const Poco::Net::StreamSocket& socket, Poco::Net::HTTPServerParams::Ptr params,
                     Poco::Net::HTTPRequestHandlerFactory::Ptr handlers, std::shared_ptr<ConnectionLog> log)
      : HTTPServerConnection(socket, params, handlers), log_(std::move(log)), id_(log_->opened()) {}
  // Closes the socket before reporting closed, so a waiter that sees open drop has no socket of
  // this connection left. A close failure is ignored so the count is still decremented.
  ~RecordedConnection() override {
    try {
      socket().close();
    } catch (...) {
    }
    log_->closed();
  }

  // Runs on a pool thread. It records this connection's id for dispatch and finishes a TLS
  // handshake up front, so session reuse is known before the first request. It then serves
  // requests and clears the id, since the thread is reused.
  void run() override {
    currentConnection = id_;
    currentTlsResumed = false;
    if (dynamic_cast<Poco::Net::SecureStreamSocketImpl*>(socket().impl())) {
      try {
        Poco::Net::SecureStreamSocket secure(socket());
        // Bounds the wait for a client that never finishes the handshake to 30 seconds.
        secure.setReceiveTimeout(Poco::Timespan(30, 0));
        // completeHandshake returns 1 on success; on any other result currentTlsResumed stays
        // false.
        if (secure.completeHandshake() == 1) currentTlsResumed = secure.sessionWasReused();
      } catch (...) {
        // the handshake failed: the session below ends at once
      }
    }
    HTTPServerConnection::run();
    currentConnection = 0;
  }

 private:
  std::shared_ptr<ConnectionLog> log_;
  uint64_t id_;
};

// Made once per listener; gives each accepted socket a RecordedConnection that shares the same
// parameters, handler factory and log.
class RecordedConnectionFactory : public Poco::Net::TCPServerConnectionFactory {
 public:
  RecordedConnectionFactory(Poco::Net::HTTPServerParams::Ptr params, Poco::Net::HTTPRequestHandlerFactory::Ptr handlers,
                            std::shared_ptr<ConnectionLog> log)
      : params_(std::move(params)), handlers_(std::move(handlers)), log_(std::move(log)) {}
  Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override {
    return new RecordedConnection(socket, params_, handlers_, log_);
  }

 private:
  Poco::Net::HTTPServerParams::Ptr params_;
  Poco::Net::HTTPRequestHandlerFactory::Ptr handlers_;
  std::shared_ptr<ConnectionLog> log_;
};

// Shuts the underlying socket down, so the client sees the connection end without a complete
// answer. A request that is not the Poco implementation type is left alone, and errors are
// ignored.
void dropConnection(Poco::Net::HTTPServerRequest& request) {
  auto* impl = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&request);
  if (!impl) return;
  try {
    impl->socket().shutdown();
  } catch (...) {
  }
}

}  // namespace

// The answer's session has written nothing yet: what goes straight to the socket comes first.
bool sendAhead(Poco::Net::HTTPServerRequest& request, const std::string& bytes) {
  // Writes past the response stream, straight to the socket. It loops because sendBytes may take
  // only part of the data, and returns false when there is no socket, a send writes nothing, or it
  // throws.
  auto* impl = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&request);
  if (!impl) return false;
  try {
    for (size_t sent = 0; sent < bytes.size();) {
      const int n = impl->socket().sendBytes(bytes.data() + sent, static_cast<int>(bytes.size() - sent));
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
  } catch (...) {
    return false;
  }
  return true;
}

// Header names compare without regard to case; cookie names (below) compare exactly.
std::string Request::header(const std::string& name) const { return findIn(headers, name, true); }

std::string Request::cookie(const std::string& name) const { return findIn(cookies, name, false); }

// Prefixes the raw query with "/?" so Poco::URI decodes it. Returns the first value with exactly
// this name, or empty when it is absent or the query fails to parse.
std::string Request::queryValue(const std::string& name) const {
  try {
    Poco::URI uri("/?" + query);
    for (const auto& pair : uri.getQueryParameters()) {
      if (pair.first == name) return pair.second;
    }
  } catch (...) {
  }
  return std::string();
}

// contentType keeps its default here, unlike text.
Response Response::json(const std::string& body, int status) {
  Response response;
  response.status = status;
  response.body = body;
  return response;
}

Response Response::text(const std::string& body, const std::string& contentType, int status) {
  Response response;
  response.status = status;
  response.contentType = contentType;
  response.body = body;
  return response;
}

// Number of arrive calls; dispatch calls arrive each time an answer reaches its hold point.
size_t AnswerHold::reached() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reached_;
}

// True once at least count answers have arrived, false if timeout passes first.
bool AnswerHold::waitReached(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return reached_ >= count; });
}

void AnswerHold::open() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = true;
  changed_.notify_all();
}

void AnswerHold::arrive() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++reached_;
  changed_.notify_all();
}

// Waits at most slice; dispatch calls it repeatedly so it can check for a stopping server between
// slices.
bool AnswerHold::waitOpen(std::chrono::milliseconds slice) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, slice, [&] { return open_; });
}

// Builds in memory the same bytes that dispatch streams for generatedBytes, since both take byte i
// from generatedByte(i).
std::string generatedBody(uint64_t size) {
  std::string body(size, '\0');
  for (uint64_t i = 0; i < size; ++i) body[i] = static_cast<char>(generatedByte(i));
  return body;
}

// The listening socket's server, its handlers and the threads of its connections (its own pool: a
// kept-alive connection holds a thread while it waits, and the process-wide pool is small).
struct Server::Listener {
  // Declared before tcp, so on destruction the TCPServer that runs on this pool goes first.
  std::unique_ptr<Poco::ThreadPool> threads;
  std::function<void()> abortConnections;  // the handlers' abort (their class is this file's own)
  std::unique_ptr<Poco::Net::TCPServer> tcp;
};

// Each RecordedConnection keeps its own shared pointer to this log, so the counts stay reachable
// from the connections.
Server::Server() : connections_(std::make_shared<ConnectionLog>()) {}

Server::~Server() { stop(); }

// Routes are appended, and findRoute searches newest first, so a later route for the same method
// and path replaces an earlier one.
void Server::route(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_.push_back({method, path, false, std::move(handler), nullptr});
}

void Server::routePrefix(const std::string& method, const std::string& prefix, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_.push_back({method, prefix, true, std::move(handler), nullptr});
}

// A raw handler works on the Poco request and response itself; dispatch records the request
// without reading its body first.
void Server::routeRaw(const std::string& method, const std::string& path, RawHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_.push_back({method, path, false, nullptr, std::move(handler)});
}

// The handler holds a copy of the response, so every matching request gets the same answer.
void Server::respond(const std::string& method, const std::string& path, const Response& response) {
  route(method, path, [response](const Request&) { return response; });
}

// Read only by start, so a new value takes effect at the next start.
void Server::setIdleTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard<std::mutex> lock(mutex_);
  idleTimeout_ = timeout;
}

// Replaces any running listener, and port 0 lets the system choose the port. It serves up to 64
// connections at once and queues 256. Keep-alive is on, each read may take 30 seconds, and the
// idle timeout sets the wait between requests.
void Server::start(uint16_t port, const TlsFiles* tls, const std::string& at) {
  stop();
  std::chrono::milliseconds idle;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clears a release left by a previous stop, so stalls in the new run hold again.
    releasing_ = false;
    idle = idleTimeout_;
  }
  Poco::Net::SocketAddress address(at, port);
  address_ = at;
  Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
  params->setMaxThreads(64);
  params->setMaxQueued(256);
  params->setKeepAlive(true);
  params->setTimeout(Poco::Timespan(30, 0));
  // Converts milliseconds to Timespan's microseconds: 5000 ms becomes 5,000,000 µs, five seconds.
  params->setKeepAliveTimeout(Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(idle.count()) * 1000));
  auto listener = std::make_unique<Listener>();
  // Pool of 2 to 72 threads, above the 64 set by setMaxThreads.
  listener->threads = std::make_unique<Poco::ThreadPool>(2, 72);
  Poco::SharedPtr<DispatchFactory> handlers = new DispatchFactory(*this);
  // Captures the SharedPtr, so the factory stays alive as long as the listener can raise its
  // abort.
  listener->abortConnections = [handlers]() mutable { handlers->abortConnections(); };
  Poco::Net::TCPServerConnectionFactory::Ptr factory = new RecordedConnectionFactory(
      params, Poco::Net::HTTPRequestHandlerFactory::Ptr(handlers), connections_);
  if (tls) {
    Poco::Net::Context::Ptr context = new Poco::Net::Context(
        Poco::Net::Context::TLS_SERVER_USE, tls->privateKeyFile, tls->certificateFile, "",
        Poco::Net::Context::VERIFY_NONE);
    // With tls12Only, TLS 1.3 is turned off so it cannot be negotiated.
    if (tls->tls12Only) context->disableProtocols(Poco::Net::Context::PROTO_TLSV1_3);
    // 64 is the listen backlog; the bound port is read back below, which matters when port was 0.
    Poco::Net::SecureServerSocket socket(address, 64, context);
    port_ = socket.address().port();
    listener->tcp = std::make_unique<Poco::Net::TCPServer>(factory, *listener->threads, socket, params);
  } else {
    Poco::Net::ServerSocket socket(address, 64);
    port_ = socket.address().port();
    listener->tcp = std::make_unique<Poco::Net::TCPServer>(factory, *listener->threads, socket, params);
  }
  tls_ = tls != nullptr;
  listener->tcp->start();
  // server_ is set last, so running() turns true only once the listener has started.
  server_ = std::move(listener);
}

void Server::stop() {
  // A second stop, or the destructor's stop after one, does nothing.
  if (!server_) return;
  // Stalled, delayed and held handlers check only releasing_, not their socket, so they must be
  // released before the abort loop can see connections end.
  releaseStalls();
  // Stops accepting new connections.
  server_->tcp->stop();
  // A connection that the accepting thread was still making when the server stopped misses the first
  // abort, and a client that keeps sending on it would keep it (and the join below) going for ever: the
  // abort is repeated until every connection has ended.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    server_->abortConnections();
  } while (!waitForOpenConnections(0, std::chrono::milliseconds(100)) && std::chrono::steady_clock::now() < deadline);
  server_->threads->joinAll();  // every connection has ended and closed its socket
  // The TCPServer is destroyed before the pool it runs on.
  server_->tcp.reset();
  server_.reset();
}

bool Server::running() const { return server_ != nullptr; }

uint16_t Server::port() const { return port_; }

std::string Server::baseUrl() const {
  const std::string host = address_.find(':') != std::string::npos ? "[" + address_ + "]" : address_;
  return std::string(tls_ ? "https" : "http") + "://" + host + ":" + std::to_string(port_);
}

// Returns a copy, so the caller can read it while more requests arrive.
std::vector<Request> Server::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::vector<Request> Server::requests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Request> matching;
  for (const auto& request : received_) {
    if (request.path == path) matching.push_back(request);
  }
  return matching;
}

// Recounts the matching requests on each wake; returns false if fewer than count have arrived when
// timeout passes.
bool Server::waitForRequests(const std::string& path, size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    size_t seen = 0;
    for (const auto& request : received_) seen += request.path == path ? 1 : 0;
    return seen >= count;
  });
}

void Server::clearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.clear();
}

uint64_t Server::acceptedConnections() const {
  std::lock_guard<std::mutex> lock(connections_->mutex);
  return connections_->accepted;
}

size_t Server::openConnections() const {
  std::lock_guard<std::mutex> lock(connections_->mutex);
  return connections_->open;
}

// True once open is at most count; stop uses count 0 to learn that every connection has been
// destroyed.
bool Server::waitForOpenConnections(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(connections_->mutex);
  return connections_->changed.wait_for(lock, timeout, [&] { return connections_->open <= count; });
}

// After this, until the next start, every stalled() wait returns at once.
void Server::releaseStalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  releasing_ = true;
  changed_.notify_all();
}

// Waits up to slice for a release and returns true if none came, so callers keep holding while it
// returns true; with a slice of 0 it only checks.
bool Server::stalled(std::chrono::milliseconds slice) const {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, slice, [&] { return releasing_; });
  return !releasing_;
}

// Caller must hold mutex_. Searches from the newest route. Prefix matching is plain text, so
// prefix "/a" also matches "/ab".
const Server::Route* Server::findRoute(const std::string& method, const std::string& path) const {
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
    if (!it->method.empty() && it->method != method) continue;
    bool match = it->prefix ? path.compare(0, it->path.size(), it->path) == 0 : path == it->path;
    if (match) return &*it;
  }
  return nullptr;
}

void Server::record(const Request& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.push_back(request);
  changed_.notify_all();
}

// Runs on the connection's thread for each request. It builds the Request, picks the route under
// the lock and records the request, then writes the answer the handler's Response describes.
void Server::dispatch(Poco::Net::HTTPServerRequest& httpRequest, Poco::Net::HTTPServerResponse& httpResponse) {
  Request request;
  request.method = httpRequest.getMethod();
  request.uri = httpRequest.getURI();
  try {
    Poco::URI uri(request.uri);
    request.path = uri.getPath();
    request.query = uri.getRawQuery();
  } catch (...) {
    request.path = request.uri;
  }
  for (const auto& header : httpRequest) request.headers.emplace_back(header.first, header.second);
  Poco::Net::NameValueCollection cookies;
  httpRequest.getCookies(cookies);
  for (const auto& cookie : cookies) request.cookies.emplace_back(cookie.first, cookie.second);
  request.chunked = httpRequest.getChunkedTransferEncoding();
  request.connection = currentConnection;
  request.tlsResumed = currentTlsResumed;

  Handler handler;
  RawHandler raw;
  {
    // Only the route lookup is under the lock; the handler is copied out so it runs without it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (const Route* route = findRoute(request.method, request.path)) {
      handler = route->handler;
      raw = route->raw;
    }
  }
  // Recorded before the raw handler runs and without a body, since the handler reads the request
  // stream itself.
  if (raw) {
    record(request);
    raw(httpRequest, httpResponse);
    return;
  }

  // A body or multipart read failure is ignored, and the request is still recorded with what was
  // read.
  try {
    Poco::StreamCopier::copyToString(httpRequest.stream(), request.body);
    request.parts = splitMultipart(httpRequest.getContentType(), request.body);
  } catch (...) {
  }
  record(request);

  // With no route, the answer is a plain-text 404.
  Response response = handler ? handler(request) : Response::text("not found", "text/plain", 404);
  // A stall never answers. It waits in 50 ms slices until releaseStalls or stop, then shuts the
  // socket.
  if (response.stall) {
    while (stalled(std::chrono::milliseconds(50))) {
    }
    dropConnection(httpRequest);
    return;
  }
  if (response.closeWithoutAnswer) {
    dropConnection(httpRequest);
    return;
  }
  // Sleeps delayMs in 20 ms slices, the last one shorter: 50 ms waits 20, 20 and then 10. A
  // release ends the delay early, and the answer is still sent.
  for (int waited = 0; waited < response.delayMs; waited += 20) {
    if (!stalled(std::chrono::milliseconds(std::min(20, response.delayMs - waited)))) break;
  }

  // If the interim bytes cannot be written, the request ends with no answer.
  if (!response.interim.empty() && !sendAhead(httpRequest, response.interim)) return;

  const auto status = static_cast<Poco::Net::HTTPResponse::HTTPStatus>(response.status);
  httpResponse.setStatusAndReason(
      status, response.reason.empty() ? Poco::Net::HTTPResponse::getReasonForStatus(status) : response.reason);
  if (!response.contentType.empty()) httpResponse.setContentType(response.contentType);
  if (response.closeConnection) httpResponse.setKeepAlive(false);
  for (const auto& header : response.headers) httpResponse.add(header.first, header.second);

  // A non-zero generatedBytes replaces body as the source of both size and content.
  const uint64_t size = response.generatedBytes ? response.generatedBytes : response.body.size();
  auto byteAt = [&](uint64_t i) {
    return response.generatedBytes ? static_cast<char>(generatedByte(i)) : response.body[i];
  };
  // Chunked answers declare no length. Close-delimited ones declare neither a length nor chunking,
  // so the body ends when the connection does.
  if (response.chunked) {
    httpResponse.setChunkedTransferEncoding(true);
  } else if (!response.closeDelimited) {
    httpResponse.setContentLength64(static_cast<Poco::Int64>(size));
  }
  std::ostream& out = httpResponse.send();
  // dropAfterBytes cuts what is written but not the declared length. A 1000-byte body with
  // dropAfterBytes 300 declares 1000, writes 300, then the connection is dropped below.
  const uint64_t sent = response.dropAfterBytes ? std::min(size, response.dropAfterBytes) : size;
  // chunkSize sets how much goes out per write and flush; otherwise the whole body is one write,
  // and 1 keeps the step non-zero for an empty body.
  const uint64_t piece = response.chunkSize ? response.chunkSize : (sent ? sent : 1);
  // Without a hold, holdAt lies past the end, so offset never equals it. With a hold, holdAt is
  // capped at sent, so a hold beyond the body waits after the last byte.
  const uint64_t holdAt = response.hold ? std::min(response.holdAfterBytes, sent) : sent + 1;
  // What was sent so far reaches the client before the answer waits; false when the server stops.
  auto waitAtHold = [&] {
    out.flush();
    response.hold->arrive();
    while (!response.hold->waitOpen(std::chrono::milliseconds(50))) {
      if (!stalled(std::chrono::milliseconds(0))) return false;
    }
    return true;
  };
  // A hold at 0 waits before any body byte; the flush in waitAtHold still pushes out what send
  // already wrote.
  if (holdAt == 0 && !waitAtHold()) {
    dropConnection(httpRequest);
    return;
  }
  std::string buffer;
  for (uint64_t offset = 0; offset < sent && out.good();) {
    uint64_t length = std::min<uint64_t>(piece, sent - offset);
    // A piece that would cross holdAt is cut there. With pieces of 100 and holdAt 150, the writes
    // are 100, then 50, then the rest.
    if (offset < holdAt && offset + length > holdAt) length = holdAt - offset;
    buffer.resize(length);
    for (uint64_t i = 0; i < length; ++i) buffer[i] = byteAt(offset + i);
    out.write(buffer.data(), static_cast<std::streamsize>(length));
    out.flush();
    offset += length;
    if (offset == holdAt && !waitAtHold()) {
      dropConnection(httpRequest);
      return;
    }
    // Pauses between pieces but not after the last; a release stops the writing and leaves the
    // body short.
    if (response.chunkDelayMs > 0 && offset < sent) {
      if (!stalled(std::chrono::milliseconds(response.chunkDelayMs))) break;
    }
  }
  // Truncated answers and closeAfterReply answers flush what was written, then shut the socket.
  if (response.dropAfterBytes || response.closeAfterReply) {
    out.flush();
    dropConnection(httpRequest);
  }
}

}  // namespace devservice
