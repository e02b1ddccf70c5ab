/*
 * Runs the local proxy that the browser's requests pass through. Start creates random credentials,
 * may load the install key and its server context, begins building the upstream TLS context in the
 * background, and listens on a loopback port through a Poco TCPServer. Each accepted connection
 * runs ProxyConnection::run on the thread pool; it registers the socket with Impl, then
 * serveConnection checks Proxy-Authorization and passes each request to RunExchange. Under
 * socketsMutex, Impl shares the live sockets, the queue of connections still waiting for a first
 * head, the upstream stop switches and the stopping flag, which is how Stop wakes every thread
 * before joining. Failure codes wait in loadErrors until TakeLoadError removes them.
 */
#include "cefproxy/requestproxy.h"

#include "proxyimpl.h"
#include "upstreamtls.h"

#include "platform/sigpipe.h"

#include "platform/base64text.h"
#include "platform/tlsclient.h"
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/TCPServerConnection.h>
#include <Poco/Net/TCPServerConnectionFactory.h>
#include <Poco/RandomStream.h>
#include <Poco/String.h>
#include <Poco/URI.h>

#include <openssl/ssl.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace cefproxy {

namespace {

// Each random byte becomes two hex digits, so Start's 8 and 24 bytes give a 16-character user and
// a 48-character password.
std::string randomToken(size_t bytes) {
  Poco::RandomInputStream random;
  std::string token;
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes; ++i) {
    const unsigned char byte = static_cast<unsigned char>(random.get());
    token += kDigits[byte >> 4];
    token += kDigits[byte & 0xF];
  }
  return token;
}

// Compares without stopping at the first difference, so the time taken says nothing about the secret.
bool sameSecret(const std::string& given, const std::string& expected) {
  // A length mismatch sets a bit before the loop, and the loop still runs over the whole given
  // string, indexing expected modulo its size so it stays in range. Given "abc" and expected "ab",
  // difference starts at 1 and the result is false.
  unsigned char difference = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i % (expected.empty() ? 1 : expected.size())]);
  }
  return difference == 0;
}

class ProxyConnection : public Poco::Net::TCPServerConnection {
 public:
  ProxyConnection(const Poco::Net::StreamSocket& socket, RequestProxy::Impl* impl)
      : Poco::Net::TCPServerConnection(socket), impl_(impl) {}

  void run() override {
    platform::SigpipeBlock sigpipe;
    // During a stop the connection is not served at all.
    if (!impl_->trackSocket(&socket())) return;
    try {
      // The empty origin marks a plain client connection, not one inside a tunnel.
      impl_->serveConnection(socket(), std::string());
    } catch (const Poco::Exception&) {
    } catch (const std::exception&) {
    }
    // The pointer refers to this connection's socket, so it must leave Impl's sets before the
    // connection object is destroyed.
    impl_->untrackSocket(&socket());
  }

 private:
  RequestProxy::Impl* impl_;
};

class ProxyConnectionFactory : public Poco::Net::TCPServerConnectionFactory {
 public:
  explicit ProxyConnectionFactory(RequestProxy::Impl* impl) : impl_(impl) {}
  Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override {
    return new ProxyConnection(socket, impl_);
  }

 private:
  RequestProxy::Impl* impl_;
};

}  // namespace

// Rules are comma-separated, and each is read as whitespace-separated words. Only "MAP <pattern>
// ~NOTFOUND" counts, with the verb in any case and the pattern lowercased. "MAP *.test ~NOTFOUND,
// MAP a b" yields {"*.test"}; words after the third are ignored.
std::vector<std::string> UnresolvableHostsOf(const std::string& hostResolverRules) {
  std::vector<std::string> hosts;
  std::istringstream rules(hostResolverRules);
  for (std::string rule; std::getline(rules, rule, ',');) {
    std::istringstream words(rule);
    std::string verb, pattern, target;
    if (words >> verb >> pattern >> target && Poco::icompare(verb, "MAP") == 0 && target == "~NOTFOUND") {
      hosts.push_back(Poco::toLower(pattern));
    }
  }
  return hosts;
}

void RequestProxy::Impl::recordLoadError(int browserId, const std::string& url, int netError) {
  {
    std::lock_guard<std::mutex> lock(errorsMutex);
    // Only the latest errors matter: the page asks right after its load failed.
    if (loadErrors.size() > 256) loadErrors.clear();
    // The key pairs the browser with the URL, so TakeLoadError matches exactly what a page asks
    // about.
    loadErrors[{browserId, url}] = netError;
  }
  // The router is called after the lock is released, so its callback can call TakeLoadError, which
  // locks the same non-recursive mutex.
  if (router) router->OnLoadFailed(browserId, url, netError);
}

void RequestProxy::Impl::recordTunnelError(const std::string& authority, int netError) {
  std::lock_guard<std::mutex> lock(errorsMutex);
  if (loadErrors.size() > 256) loadErrors.clear();
  // Browser id 0 with a "host:port" authority is the key TakeLoadError tries when no page-specific
  // entry exists.
  loadErrors[{0, authority}] = netError;
}

bool RequestProxy::Impl::trackSocket(Poco::Net::StreamSocket* socket) {
  std::lock_guard<std::mutex> lock(socketsMutex);
  if (stopping) return false;
  liveSockets.insert(socket);
  // The limit is at least 1 even when the setting is zero or negative. With a limit of 2 and two
  // connections still silent, a third shuts down the oldest and takes its place. The evicted
  // socket stays in liveSockets until its own thread untracks it.
  const size_t limit = static_cast<size_t>(std::max(1, settings.maxConnectionsWithoutHead));
  while (socketsWithoutHead.size() >= limit) {
    // The longest silent one ends: its thread wakes from its read and leaves.
    try {
      socketsWithoutHead.front()->shutdown();
    } catch (const Poco::Exception&) {
    }
    socketsWithoutHead.pop_front();
  }
  socketsWithoutHead.push_back(socket);
  return true;
}

void RequestProxy::Impl::headArrived(Poco::Net::StreamSocket* socket) {
  std::lock_guard<std::mutex> lock(socketsMutex);
  // A no-op when the socket was already evicted or already removed.
  socketsWithoutHead.remove(socket);
}

void RequestProxy::Impl::untrackSocket(Poco::Net::StreamSocket* socket) {
  std::lock_guard<std::mutex> lock(socketsMutex);
  liveSockets.erase(socket);
  socketsWithoutHead.remove(socket);
}

void RequestProxy::Impl::trackUpstreamSwitch(platform::SocketStopSwitch* stopSwitch) {
  std::lock_guard<std::mutex> lock(socketsMutex);
  upstreamSwitches.insert(stopSwitch);
  // A switch registered after Stop has set stopping is thrown at once, so a thread starting an
  // upstream connection mid-stop is not left waiting.
  if (stopping) stopSwitch->stop();
}

void RequestProxy::Impl::untrackUpstreamSwitch(platform::SocketStopSwitch* stopSwitch) {
  std::lock_guard<std::mutex> lock(socketsMutex);
  upstreamSwitches.erase(stopSwitch);
}

UpstreamStop::UpstreamStop(RequestProxy::Impl& impl)
    : impl_(impl), switch_(std::make_shared<platform::SocketStopSwitch>()) {
  // Registration lasts exactly as long as this object, since the destructor unregisters.
  impl_.trackUpstreamSwitch(switch_.get());
}

UpstreamStop::~UpstreamStop() {
  impl_.untrackUpstreamSwitch(switch_.get());
  // A kept session may still name the switch; its copy of the descriptor goes now.
  switch_->watchNone();
}

void UpstreamStop::watch(const Poco::Net::Socket& socket) {
  platform::watchConnection(*switch_, socket);
}

void RequestProxy::Impl::serveConnection(Poco::Net::StreamSocket& socket, const std::string& tunnelOrigin) {
  // Settings are in milliseconds and Timespan's long constructor takes microseconds: 30000 becomes
  // 30,000,000.
  const Poco::Timespan idle(static_cast<long>(settings.clientIdleTimeoutMs) * 1000);
  const bool plain = tunnelOrigin.empty();
  Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams();
  params->setKeepAlive(true);
  params->setMaxKeepAliveRequests(1000000);
  // A new connection has a short time for its first head; after that the page may keep it idle longer.
  params->setTimeout(plain ? Poco::Timespan(static_cast<long>(settings.headTimeoutMs) * 1000) : idle);
  params->setKeepAliveTimeout(idle);
  // Read before the session exists, because the session changes the socket's time-outs.
  const Poco::Timespan writes = socket.getSendTimeout();
  Poco::Net::HTTPServerSession session(socket, params);
  // The session gave the socket its time-out; over a secure page's tunnel that must bound the whole wait too.
  platform::boundSocketWaits(socket, params->getTimeout(), writes);
  // Only plain connections sit in socketsWithoutHead, so only they report their first head.
  bool first = plain;
  while (session.hasMoreRequests()) {
    Poco::Net::HTTPServerResponseImpl response(session);
    try {
      Poco::Net::HTTPServerRequestImpl request(response, session, params);
      // After the first head the connection leaves the waiting queue and its read limits widen to
      // the idle time-out.
      if (first) {
        first = false;
        headArrived(&socket);
        platform::boundSocketWaits(socket, idle, writes);
        session.setTimeout(idle);
      }
      // Set before the authentication check so a 407 answer uses the request's HTTP version.
      response.setVersion(request.getVersion());
      if (tunnelOrigin.empty()) {
        // Only the browser's own engine knows the credentials of this start.
        const std::string given = request.get("Proxy-Authorization", std::string());
        if (!sameSecret(given, expectedAuthorization)) {
          response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_PROXY_AUTHENTICATION_REQUIRED);
          response.set("Proxy-Authenticate", "Basic realm=\"browser\"");
          response.setContentLength(0);
          // The body of a refused request is not read: the connection ends after the answer.
          response.setKeepAlive(false);
          response.send();
          break;
        }
      }
      response.setVersion(request.getVersion());
      response.setKeepAlive(request.getKeepAlive());
      // False means the connection must close without the rest of an answer.
      if (!RunExchange(*this, request, response, tunnelOrigin)) break;
      // The connection is kept only when both the answer and the session allow it, for example not
      // after an answer sent with Connection: close.
      session.setKeepAlive(response.getKeepAlive() && session.canKeepAlive());
      if (!socket.impl()->initialized()) break;  // the connection was taken over (a tunnel)
    } catch (const Poco::Net::NoMessageException&) {
      break;
    } catch (const Poco::Net::MessageException&) {
      // A malformed head gets a 400 unless part of an answer has already gone out; errors while
      // sending are ignored because the connection ends anyway.
      if (!response.sent()) {
        try {
          response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
          response.setKeepAlive(false);
          response.setContentLength(0);
          response.send();
        } catch (const Poco::Exception&) {
        }
      }
      break;
    }
  }
}

// Nothing listens yet; Start opens the port.
RequestProxy::RequestProxy(ProxyRouter* router, ProxySettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->router = router;
  impl_->settings = settings;
}

// Stopping here joins the connection threads, so none of them outlives impl_.
RequestProxy::~RequestProxy() { Stop(); }

void RequestProxy::ReadEnvironment() {
  // A valid future means the context is already being built, so only the first call reads the
  // environment.
  if (impl_->upstreamTlsReady.valid()) return;
  // The TLS library reads its configuration's location once, at its start.
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_CONFIG, nullptr);
  // The environment is read here, on the caller's thread.
  impl_->upstreamTlsReady = std::async(std::launch::async, [trust = ReadUpstreamTrust()] {
                              try {
                                return MakeUpstreamTlsContext(trust);
                              } catch (const Poco::Exception&) {
                                return Poco::Net::Context::Ptr();
                              }
                            }).share();
}

bool RequestProxy::Start() {
  // A second Start while running keeps the current port and credentials.
  if (impl_->server) return true;
  impl_->user = randomToken(8);
  impl_->password = randomToken(24);
  impl_->expectedAuthorization = "Basic " + platform::base64Text(impl_->user + ":" + impl_->password);
  {
    std::lock_guard<std::mutex> lock(impl_->socketsMutex);
    // Cleared so that a Start after Stop accepts connections and upstream switches again.
    impl_->stopping = false;
  }
  // The key is loaded once and kept across restarts. If either the key or its context fails, no
  // key remains and spkiHash returns empty.
  if (!impl_->settings.keyFile.empty() && !impl_->key) {
    impl_->key = ProxyKey::LoadOrCreate(impl_->settings.keyFile, nullptr);
    try {
      if (impl_->key) impl_->pageTls = impl_->key->ServerContext();
    } catch (const Poco::Exception&) {
      impl_->pageTls = nullptr;
    }
    if (!impl_->pageTls) impl_->key.reset();
  }
  ReadEnvironment();
  try {
    // Only loopback clients can connect; port 0 lets the system pick a free port, and 64 is the
    // listen backlog.
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0), 64);
    impl_->port = listener.address().port();
    Poco::Net::TCPServerParams::Ptr params = new Poco::Net::TCPServerParams();
    params->setMaxThreads(64);
    params->setMaxQueued(256);
    impl_->threads = std::make_unique<Poco::ThreadPool>(2, 64);
    // Poco's TCPServer takes ownership of the factory it is given.
    impl_->server = std::make_unique<Poco::Net::TCPServer>(new ProxyConnectionFactory(impl_.get()), *impl_->threads,
                                                           listener, params);
    impl_->server->start();
  } catch (const Poco::Exception&) {
    // The server is released before the pool it runs on, and port 0 marks the proxy as not
    // listening.
    impl_->server.reset();
    impl_->threads.reset();
    impl_->port = 0;
    return false;
  }
  return true;
}

void RequestProxy::Stop() {
  // Not running: nothing to stop.
  if (!impl_->server) return;
  // Accepting stops first; then, under the lock, stopping is set and every socket is shut down, so
  // threads blocked in reads wake and no new connection or switch escapes.
  impl_->server->stop();
  {
    std::lock_guard<std::mutex> lock(impl_->socketsMutex);
    impl_->stopping = true;
    for (Poco::Net::StreamSocket* socket : impl_->liveSockets) {
      try {
        socket->shutdown();
      } catch (const Poco::Exception&) {
      }
    }
    // A thread may wait for a server, not for its page: that connection ends too.
    for (platform::SocketStopSwitch* stopSwitch : impl_->upstreamSwitches) stopSwitch->stop();
  }
  // Waits for every connection thread, and each untracks its socket before it returns.
  impl_->threads->joinAll();
  impl_->server.reset();
  impl_->threads.reset();
  // Kept upstream connections are dropped so none outlives the stop.
  impl_->pool.Clear();
  impl_->port = 0;
}

uint16_t RequestProxy::port() const { return impl_->port; }
std::string RequestProxy::user() const { return impl_->user; }
std::string RequestProxy::password() const { return impl_->password; }
// Empty when no key could be loaded.
std::string RequestProxy::spkiHash() const { return impl_->key ? impl_->key->spkiHash() : std::string(); }

void RequestProxy::SetUpstream(const UpstreamProxy& upstream) {
  {
    std::lock_guard<std::mutex> lock(impl_->upstreamMutex);
    impl_->upstream = upstream;
  }
  // Connections kept in the pool went through the old upstream, so they are dropped.
  impl_->pool.Clear();
}

int RequestProxy::TakeLoadError(int browserId, const std::string& url) {
  std::lock_guard<std::mutex> lock(impl_->errorsMutex);
  auto found = impl_->loadErrors.find({browserId, url});
  if (found == impl_->loadErrors.end()) {
    // A secure page's load went through a tunnel, which knows only the place it was to reach.
    try {
      const Poco::URI uri(url);
      found = impl_->loadErrors.find({0, uri.getHost() + ":" + std::to_string(uri.getPort())});
    } catch (const Poco::Exception&) {
    }
  }
  if (found == impl_->loadErrors.end()) return 0;
  const int error = found->second;
  impl_->loadErrors.erase(found);
  return error;
}

}  // namespace cefproxy
