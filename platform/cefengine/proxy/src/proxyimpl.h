#pragma once

#include "cefproxy/requestproxy.h"
#include "proxykey.h"
#include "upstreampool.h"

#include "platform/socketstopswitch.h"

#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponseImpl.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/ThreadPool.h>

#include <atomic>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace cefproxy {

struct RequestProxy::Impl {
  ProxyRouter* router = nullptr;
  ProxySettings settings;
  std::string user;
  std::string password;
  std::string expectedAuthorization;  // "Basic <base64 of user:password>"

  mutable std::mutex upstreamMutex;
  UpstreamProxy upstream;
  UpstreamPool pool;

  std::atomic<uint64_t> requestCounter{0};

  // Secure pages: answered with the install's key; servers verified by the upstream context.
  std::unique_ptr<ProxyKey> key;
  Poco::Net::Context::Ptr pageTls;
  // Made beside the start (reading the system's authorities takes tens of milliseconds, which the program's
  // start need not wait for); the first secure request to a server waits for it.
  std::shared_future<Poco::Net::Context::Ptr> upstreamTlsReady;
  // The context that verifies servers; null when none could be made.
  Poco::Net::Context::Ptr upstreamTls() const {
    return upstreamTlsReady.valid() ? upstreamTlsReady.get() : Poco::Net::Context::Ptr();
  }

  std::mutex errorsMutex;
  std::map<std::pair<int, std::string>, int> loadErrors;

  std::mutex socketsMutex;
  std::set<Poco::Net::StreamSocket*> liveSockets;
  std::list<Poco::Net::StreamSocket*> socketsWithoutHead;  // oldest first
  std::set<platform::SocketStopSwitch*> upstreamSwitches;   // of the threads that use upstream connections
  bool stopping = false;

  std::unique_ptr<Poco::ThreadPool> threads;
  std::unique_ptr<Poco::Net::TCPServer> server;
  uint16_t port = 0;

  UpstreamProxy currentUpstream() const {
    std::lock_guard<std::mutex> lock(upstreamMutex);
    return upstream;
  }
  void recordLoadError(int browserId, const std::string& url, int netError);
  // A tunnel's requests name no page: its failure is kept under the place it was to reach.
  void recordTunnelError(const std::string& authority, int netError);
  // Serves the HTTP requests of one client connection (plain, or inside a terminated tunnel whose
  // origin is "https://host[:port]") until it closes.
  void serveConnection(Poco::Net::StreamSocket& socket, const std::string& tunnelOrigin);
  // A new client connection: tracked, and waiting for its first head. False when the proxy stops.
  bool trackSocket(Poco::Net::StreamSocket* socket);
  // The connection's first head arrived (or the connection ends): it waits no more.
  void headArrived(Poco::Net::StreamSocket* socket);
  void untrackSocket(Poco::Net::StreamSocket* socket);
  // The switch of a thread's upstream connections, thrown by the proxy's stop (at once when it stops
  // already), and its end.
  void trackUpstreamSwitch(platform::SocketStopSwitch* stopSwitch);
  void untrackUpstreamSwitch(platform::SocketStopSwitch* stopSwitch);
};

// The connections to the servers and to the upstream proxy that one exchange or tunnel waits on: the
// proxy's stop shuts them down whatever those peers do (a head, a handshake or an answer to CONNECT they
// send a byte now and then, a body they never take), so that it waits for none of them. A page's wait for
// its server between two pieces stays bounded per read (receiveTimeoutMs) otherwise.
class UpstreamStop {
 public:
  explicit UpstreamStop(RequestProxy::Impl& impl);
  ~UpstreamStop();
  UpstreamStop(const UpstreamStop&) = delete;
  UpstreamStop& operator=(const UpstreamStop&) = delete;

  // The connection in use from now on.
  void watch(const Poco::Net::Socket& socket);
  // For a session that connects by itself (a kept secure session's reconnection, its handshake).
  const std::shared_ptr<platform::SocketStopSwitch>& stopSwitch() const { return switch_; }

 private:
  RequestProxy::Impl& impl_;
  const std::shared_ptr<platform::SocketStopSwitch> switch_;
};

// The URL a request names: its absolute target, or the tunnel's origin with the path it names.
std::string RequestUrlOf(const Poco::Net::HTTPRequest& in, const std::string& tunnelOrigin);
// Chromium's number of a failed connection or exchange with a server.
int netErrorOfException(const Poco::Exception& error, bool connecting);
// The host is one that resolves to nothing by the settings.
bool unresolvableHost(const RequestProxy::Impl& impl, const std::string& host);
// CONNECT: answers, then serves the requests inside (secure ones with TLS terminated with the install's
// key); without the key it relays bytes until either side closes. Always false: the connection is used up.
bool RunTunnel(RequestProxy::Impl& impl, Poco::Net::HTTPServerRequestImpl& in, Poco::Net::HTTPServerResponseImpl& out);
// A WebSocket upgrade: the request goes to the server as it came (without the proxy's headers), then
// bytes are relayed both ways. Always false: the connection is used up.
bool RunUpgradeTunnel(RequestProxy::Impl& impl, Poco::Net::HTTPServerRequestImpl& in,
                      Poco::Net::HTTPServerResponseImpl& out, const std::string& tunnelOrigin);
// A connection to host and port, through the upstream proxy when there is one (loopback hosts always
// directly), watched by the stop from the moment it stands. Throws Poco::Exception.
Poco::Net::StreamSocket OpenUpstreamSocket(RequestProxy::Impl& impl, const std::string& host, unsigned short port,
                                           UpstreamStop& stop);
// Copies what either side sends to the other until one closes or both stay silent too long.
void RelayBytes(Poco::Net::StreamSocket& page, Poco::Net::StreamSocket& server, int idleTimeoutMs);

// Runs one request: the hooks of its page, then an answer from a resource handler or from the network.
// False when the client connection must close without (the rest of) an answer.
bool RunExchange(RequestProxy::Impl& impl, Poco::Net::HTTPServerRequestImpl& request,
                 Poco::Net::HTTPServerResponseImpl& response, const std::string& tunnelOrigin);

}  // namespace cefproxy
