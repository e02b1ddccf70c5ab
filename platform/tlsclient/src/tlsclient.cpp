#include "platform/tlsclient.h"

#include "platform/printabletext.h"
#include "platform/socketstopswitch.h"
#include "platform/stepdeadline.h"

#include <Poco/AutoPtr.h>
#include <Poco/Net/DNS.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/RejectCertificateHandler.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SecureStreamSocketImpl.h>
#include <Poco/Net/StreamSocketImpl.h>
#include <Poco/Timestamp.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {
namespace {

Poco::Net::Context::Ptr makeContext(const std::string& caFile) {
  return new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", "", caFile, Poco::Net::Context::VERIFY_STRICT,
                                9, true);
}

// A failed verification asks the process's certificate handler; without one POCO would look for an
// application configuration. Ours refuses the connection.
void installRejectingHandler(const Poco::Net::Context::Ptr& context) {
  static std::once_flag once;
  std::call_once(once, [&] {
    try {
      Poco::Net::SSLManager::instance().initializeClient(nullptr, new Poco::Net::RejectCertificateHandler(false),
                                                         context);
    } catch (...) {
    }
  });
}

Poco::Timespan halfOf(Poco::Timespan timeout) {
  if (timeout.totalMicroseconds() <= 0) return timeout;
  return Poco::Timespan(std::max<Poco::Timespan::TimeDiff>(1, timeout.totalMicroseconds() / 2));
}

constexpr size_t kLargestProxyAnswer = 8192;

bool wholeHead(const std::string& head) {
  return head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0;
}

// The proxy's answer to CONNECT up to its empty line (or the proxy's close, or kLargestProxyAnswer bytes),
// read a byte at a time: what follows it is the server's and stays in the socket.
std::string readAnswerHead(Poco::Net::StreamSocket& connection) {
  std::string head;
  char byte = 0;
  while (head.size() < kLargestProxyAnswer && !wholeHead(head)) {
    if (connection.receiveBytes(&byte, 1) != 1) break;
    head += byte;
  }
  return head;
}

// A shutdown that came before the connect began (a caller's stop) ends the connect's wait at once but leaves
// the socket connecting: refused as the reset it is.
void refuseIfShutDown(const Poco::Net::Socket& socket, const Poco::Net::SocketAddress& address) {
  pollfd state{static_cast<int>(socket.impl()->sockfd()), 0, 0};
  if (::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR)) != 0) {
    throw Poco::Net::ConnectionResetException(address.toString());
  }
}

// The number of a host name's addresses a connection tries at most, the first included.
constexpr size_t kMostAddressesTried = 16;

// Failures of a connect after which the name's next address is tried: the address refused the connection,
// or the system cannot reach it (or has no such family). A time-out has spent the connect's time; a stop's
// shutdown fails the connect as reset.
bool givesWayToTheNextAddress(const Poco::Exception& failure) {
  switch (failure.code()) {
    case ECONNREFUSED:
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case EADDRNOTAVAIL:
    case EAFNOSUPPORT:
      return true;
    default:
      return false;
  }
}

// The addresses of host besides first, in the order POCO's look-up keeps them (IPv4 before IPv6), as many
// as may still be tried. None for an address written out, or a name no longer found.
std::vector<Poco::Net::SocketAddress> otherAddressesOf(const std::string& host, const Poco::Net::SocketAddress& first) {
  std::vector<Poco::Net::SocketAddress> others;
  Poco::Net::IPAddress written;
  if (host.empty() || Poco::Net::IPAddress::tryParse(host, written)) return others;
  try {
    // As POCO's own look-up of the name asks (SocketAddress).
    const Poco::Net::HostEntry entry = Poco::Net::DNS::hostByName(host);
    for (const Poco::Net::IPAddress& address : entry.addresses()) {
      if (others.size() + 1 >= kMostAddressesTried) break;
      if (address != first.host()) others.emplace_back(address, first.port());
    }
  } catch (const Poco::Exception&) {
  }
  return others;
}

// A plain socket whose connect, when its address refuses or cannot be reached, goes on to the other
// addresses of its host (connectWatched), within the connect's time-out as a whole. Each is connected
// under the same descriptor number, a fresh socket of its family put in place of the one before: a secure
// socket over this one, and the session, keep that number. POCO connects the secure socket's
// connection through here, so a TLS session's connection moves on as a plain one's does, before its
// handshake.
class EachAddressSocketImpl : public Poco::Net::StreamSocketImpl {
 public:
  EachAddressSocketImpl(Poco::Net::SocketAddress::Family family, std::string host, ConnectionWatch watch)
      : StreamSocketImpl(family), host_(std::move(host)), watch_(std::move(watch)) {}

  void connect(const Poco::Net::SocketAddress& address) override { connectEach(address, false, Poco::Timespan()); }
  void connect(const Poco::Net::SocketAddress& address, const Poco::Timespan& timeout) override {
    connectEach(address, true, timeout);
  }

 private:
  void connectEach(const Poco::Net::SocketAddress& first, bool bounded, const Poco::Timespan& timeout) {
    // The watch serves this connect only: what it holds (a session, a task) may be gone before the socket.
    struct Forget {
      ConnectionWatch& watch;
      ~Forget() { watch = nullptr; }
    } forget{watch_};
    const Poco::Timestamp began;
    std::vector<Poco::Net::SocketAddress> addresses{first};
    std::exception_ptr last;
    for (size_t i = 0; i < addresses.size(); ++i) {
      Poco::Timespan left = timeout;
      if (i > 0 && bounded) {
        left = timeout - Poco::Timespan(began.elapsed());
        if (left.totalMicroseconds() <= 0) break;
      }
      try {
        if (i > 0) renew(addresses[i].family());
        if (bounded) {
          StreamSocketImpl::connect(addresses[i], left);
        } else {
          StreamSocketImpl::connect(addresses[i]);
        }
        return;
      } catch (const Poco::Exception& failure) {
        if (!givesWayToTheNextAddress(failure)) throw;
        last = std::current_exception();
      }
      if (i == 0) {
        const std::vector<Poco::Net::SocketAddress> others = otherAddressesOf(host_, first);
        addresses.insert(addresses.end(), others.begin(), others.end());
      }
    }
    std::rethrow_exception(last);
  }

  // A fresh socket of the family under this one's descriptor number (the failed one closes), told to the
  // watch before it connects.
  void renew(Poco::Net::SocketAddress::Family family) {
    const int fresh = ::socket(family == Poco::Net::SocketAddress::IPv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fresh < 0) error(errno);
    const int fd = static_cast<int>(sockfd());
    const int flags = ::fcntl(fd, F_GETFD);
    const int placed = ::dup3(fresh, fd, flags > 0 && (flags & FD_CLOEXEC) != 0 ? O_CLOEXEC : 0);
    const int placing = errno;
    ::close(fresh);
    if (placed < 0) error(placing);
    if (watch_) {
      duplicate();  // the socket below takes a reference of its own
      const Poco::Net::StreamSocket self(this);
      watch_(self);
    }
  }

  const std::string host_;
  ConnectionWatch watch_;
};

// A secure socket whose descriptor is there before it connects, so that it can be watched (and shut down)
// while it does; POCO's own makes it inside the connect. Its connection is connectWatched's.
class UnconnectedSecureSocket : public Poco::Net::SecureStreamSocket {
 public:
  UnconnectedSecureSocket(Poco::Net::StreamSocketImpl* connection, Poco::Net::Context::Ptr context)
      : SecureStreamSocket(new Poco::Net::SecureStreamSocketImpl(connection, context)) {}
};

// A socket of the family, its descriptor made and not yet connected, of socket's kind, connecting to host's
// addresses in turn.
Poco::Net::StreamSocket unconnectedLike(const Poco::Net::StreamSocket& socket, Poco::Net::SocketAddress::Family family,
                                        const std::string& host, const ConnectionWatch& watch) {
  if (socket.secure()) {
    // The secure socket takes a reference of its own.
    Poco::AutoPtr<EachAddressSocketImpl> connection(new EachAddressSocketImpl(family, host, watch));
    return UnconnectedSecureSocket(connection.get(), Poco::Net::SecureStreamSocket(socket).context());
  }
  return Poco::Net::StreamSocket(new EachAddressSocketImpl(family, host, watch));
}

// A secure socket over a connection that stands, its handshake begun by its first read or write or by
// completeHandshake(), as on a socket that connects itself with a lazy handshake. POCO's attach() does the
// handshake at once.
class DeferredSecureSocketImpl : public Poco::Net::SecureStreamSocketImpl {
 public:
  DeferredSecureSocketImpl(Poco::Net::StreamSocketImpl* connection, Poco::Net::Context::Ptr context)
      : SecureStreamSocketImpl(connection, context) {}
  void prepare() {
    setLazyHandshake(true);
    connectSSL();
  }
};

class DeferredSecureSocket : public Poco::Net::SecureStreamSocket {
 public:
  DeferredSecureSocket(const Poco::Net::StreamSocket& connection, Poco::Net::Context::Ptr context,
                       const std::string& serverName, Poco::Net::Session::Ptr resume)
      : SecureStreamSocket(
            new DeferredSecureSocketImpl(static_cast<Poco::Net::StreamSocketImpl*>(connection.impl()), context)) {
    setPeerHostName(serverName);
    if (resume) useSession(resume);
    static_cast<DeferredSecureSocketImpl*>(impl())->prepare();
  }
};

}  // namespace

Poco::Net::Context::Ptr clientTlsContext(const std::string& caFile) {
  if (caFile.empty()) return clientTlsContext();
  Poco::Net::Context::Ptr context = makeContext(caFile);
  installRejectingHandler(context);
  return context;
}

Poco::Net::Context::Ptr clientTlsContext() {
  const char* extra = std::getenv(kExtraCaFileVariable);
  Poco::Net::Context::Ptr context;
  try {
    context = makeContext(extra ? extra : "");
  } catch (...) {
    try {
      context = makeContext("");
    } catch (...) {
      return nullptr;
    }
  }
  installRejectingHandler(context);
  return context;
}

std::unique_ptr<Poco::Net::HTTPClientSession> openClientSession(const Poco::URI& uri, int timeoutSeconds) {
  std::unique_ptr<Poco::Net::HTTPClientSession> session;
  if (uri.getScheme() == "https") {
    auto context = clientTlsContext();
    if (!context) return nullptr;
    session = std::make_unique<ClientHttpsSession>(uri.getHost(), uri.getPort(), context);
  } else {
    session = std::make_unique<ClientHttpSession>(uri.getHost(), uri.getPort());
  }
  session->setTimeout(Poco::Timespan(timeoutSeconds, 0));
  return session;
}

std::string connectionHost(const Poco::Net::HTTPClientSession& session) {
  return session.getProxyHost().empty() || session.bypassProxy() ? session.getHost() : session.getProxyHost();
}

std::string hostAndPort(const std::string& host, Poco::UInt16 port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Poco::Net::StreamSocket openProxyTunnel(const Poco::Net::SocketAddress& proxy, const std::string& proxyHost,
                                        const std::string& host, Poco::UInt16 port, Poco::Timespan connectTimeout,
                                        Poco::Timespan replyTimeout, const ConnectionWatch& watch) {
  const std::string authority = hostAndPort(host, port);
  Poco::Net::StreamSocket connection = connectWatched(proxy, proxyHost, connectTimeout, watch);
  connection.setReceiveTimeout(replyTimeout);
  connection.setSendTimeout(replyTimeout);
  const std::string head =
      runWithin(connection, replyTimeout, "No whole answer to CONNECT " + authority + " in time", [&] {
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_CONNECT, authority,
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        request.setHost(authority);
        std::ostringstream text;
        request.write(text);
        const std::string bytes = text.str();
        for (size_t sent = 0; sent < bytes.size();) {
          const int step = connection.sendBytes(bytes.data() + sent, static_cast<int>(bytes.size() - sent));
          if (step <= 0) throw Poco::Net::ConnectionResetException("CONNECT " + authority);
          sent += static_cast<size_t>(step);
        }
        return readAnswerHead(connection);
      });
  if (head.empty()) throw Poco::Net::NoMessageException("no answer to CONNECT " + authority);
  Poco::Net::HTTPResponse reply;
  try {
    std::istringstream in(head);
    reply.read(in);
  } catch (const Poco::Exception&) {
    throw Poco::Net::MessageException(authority + ": the proxy's answer to CONNECT is not HTTP");
  }
  // An answer that runs past any CONNECT answer's length is none (one the proxy cut by its close is read
  // as far as it came).
  if (reply.getVersion().rfind("HTTP/", 0) != 0 || (head.size() >= kLargestProxyAnswer && !wholeHead(head))) {
    throw Poco::Net::MessageException(authority + ": the proxy's answer to CONNECT is not HTTP");
  }
  if (reply.getStatus() != Poco::Net::HTTPResponse::HTTP_OK) {
    const std::string reason = printableText(reply.getReason());
    throw Poco::Net::ConnectionRefusedException(authority + ": the proxy answered " +
                                                std::to_string(static_cast<int>(reply.getStatus())) +
                                                (reason.empty() ? "" : " " + reason));
  }
  return connection;
}

void completeHandshakeWithin(Poco::Net::SecureStreamSocket& socket, Poco::Timespan timeout) {
  // The connection gave the socket its time-outs.
  const Poco::Timespan receive = socket.getReceiveTimeout();
  const Poco::Timespan send = socket.getSendTimeout();
  boundSocketWaits(socket, timeout, timeout);
  runWithin(socket, timeout, "No whole TLS handshake in time", [&] {
    if (socket.completeHandshake() != 1) throw Poco::Net::SSLConnectionUnexpectedlyClosedException();
  });
  boundSocketWaits(socket, receive, send);
}

DeferredHandshakeSession::DeferredHandshakeSession(const std::string& host, Poco::UInt16 port,
                                                   Poco::Net::Context::Ptr context)
    : Poco::Net::HTTPSClientSession(host, port, context), context_(std::move(context)) {}

void DeferredHandshakeSession::connectBeforeHandshake(const Poco::Net::SocketAddress& address,
                                                      Poco::Timespan connectTimeout, const std::string& serverName,
                                                      Poco::Net::Session::Ptr resume,
                                                      const ConnectionWatch& watch) {
  const std::string& name = serverName.empty() ? getHost() : serverName;
  if (getProxyHost().empty() || bypassProxy()) {
    connectWatched(socket(), address, getHost(), watch, [&] {
      Poco::Net::SecureStreamSocket secure(socket());
      secure.setLazyHandshake(true);
      secure.setPeerHostName(name);
      if (resume) secure.useSession(resume);
      Poco::Net::HTTPSClientSession::connect(address);
    });
    return;
  }
  const Poco::Net::StreamSocket tunnel =
      openProxyTunnel(address, getProxyHost(), getHost(), getPort(), connectTimeout, connectTimeout, watch);
  DeferredSecureSocket secure(tunnel, context_, name, resume);
  secure.setReceiveTimeout(getTimeout());
  secure.setSendTimeout(getTimeout());
  attachSocket(secure);
}

void ClientHttpSession::connect(const Poco::Net::SocketAddress& address) {
  connectWatched(socket(), address, connectionHost(*this), watch_,
                 [&] { Poco::Net::HTTPClientSession::connect(address); });
}

void ClientHttpsSession::connect(const Poco::Net::SocketAddress& address) {
  // Through a proxy POCO's session connects a socket of its own for the tunnel, and this one goes unused.
  connectWatched(socket(), address, connectionHost(*this), watch_, [&] {
    Poco::Net::SecureStreamSocket(socket()).setLazyHandshake(true);
    Poco::Net::HTTPSClientSession::connect(address);
  });
  // Done here, not in the first write: that write is made inside the request's header stream, which
  // keeps its failure to itself, and the body written after it would go to a server refused.
  try {
    Poco::Net::SecureStreamSocket secure(socket());
    // The connection gave the socket the session's time-outs: the handshake as a whole within the receive
    // time-out, however slowly the server sends; each wait afterwards within its one time-out.
    completeHandshakeWithin(secure, secure.getReceiveTimeout());
    secure.verifyPeerCertificate();
  } catch (...) {
    // Nothing more goes over a connection to a server not verified.
    try {
      close();
    } catch (...) {
    }
    throw;
  }
}

void connectWatched(Poco::Net::StreamSocket& socket, const Poco::Net::SocketAddress& address,
                    const std::string& host, const ConnectionWatch& watch, const std::function<void()>& connect) {
  socket = unconnectedLike(socket, address.family(), host, watch);
  if (watch) watch(socket);
  connect();
  refuseIfShutDown(socket, address);
}

Poco::Net::StreamSocket connectWatched(const Poco::Net::SocketAddress& address, const std::string& host,
                                       Poco::Timespan timeout, const ConnectionWatch& watch) {
  Poco::Net::StreamSocket connection;
  connectWatched(connection, address, host, watch, [&] { connection.connect(address, timeout); });
  return connection;
}

void watchConnection(SocketStopSwitch& stopSwitch, const Poco::Net::Socket& socket) {
  watchConnection(stopSwitch, socket.impl() ? static_cast<int>(socket.impl()->sockfd()) : -1);
}

void watchConnection(SocketStopSwitch& stopSwitch, int fd) {
  try {
    stopSwitch.watch(fd);
  } catch (const std::system_error& e) {
    const int error = e.code().value();
    throw Poco::IOException("no descriptor left to watch the connection", std::strerror(error), error);
  }
}

void boundSocketWaits(Poco::Net::Socket& socket, Poco::Timespan receive, Poco::Timespan send) {
  if (socket.secure()) {
    receive = halfOf(receive);
    send = halfOf(send);
  }
  socket.setReceiveTimeout(receive);
  socket.setSendTimeout(send);
}

}  // namespace platform
