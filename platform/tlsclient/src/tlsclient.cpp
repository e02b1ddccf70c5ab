#include "platform/tlsclient.h"

#include "platform/printabletext.h"
#include "platform/socketstopswitch.h"
#include "platform/stepdeadline.h"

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

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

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

// A secure socket whose descriptor is there before it connects, so that it can be watched (and shut down)
// while it does; POCO's own makes it inside the connect.
class UnconnectedSecureSocket : public Poco::Net::SecureStreamSocket {
 public:
  UnconnectedSecureSocket(Poco::Net::SocketAddress::Family family, Poco::Net::Context::Ptr context)
      : SecureStreamSocket(new Poco::Net::SecureStreamSocketImpl(
            static_cast<Poco::Net::StreamSocketImpl*>(Poco::Net::StreamSocket(family).impl()), context)) {}
};

// A socket of the family, its descriptor made and not yet connected, of socket's kind.
Poco::Net::StreamSocket unconnectedLike(const Poco::Net::StreamSocket& socket,
                                        Poco::Net::SocketAddress::Family family) {
  if (socket.secure()) return UnconnectedSecureSocket(family, Poco::Net::SecureStreamSocket(socket).context());
  return Poco::Net::StreamSocket(family);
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
    session = std::make_unique<Poco::Net::HTTPClientSession>(uri.getHost(), uri.getPort());
  }
  session->setTimeout(Poco::Timespan(timeoutSeconds, 0));
  return session;
}

Poco::Net::StreamSocket openProxyTunnel(const Poco::Net::SocketAddress& proxy, const std::string& host,
                                        Poco::UInt16 port, Poco::Timespan connectTimeout,
                                        Poco::Timespan replyTimeout, const ConnectionWatch& watch) {
  const std::string authority =
      (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
  Poco::Net::StreamSocket connection = connectWatched(proxy, connectTimeout, watch);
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
    connectWatched(socket(), address, watch, [&] {
      Poco::Net::SecureStreamSocket secure(socket());
      secure.setLazyHandshake(true);
      secure.setPeerHostName(name);
      if (resume) secure.useSession(resume);
      Poco::Net::HTTPSClientSession::connect(address);
    });
    return;
  }
  const Poco::Net::StreamSocket tunnel =
      openProxyTunnel(address, getHost(), getPort(), connectTimeout, connectTimeout, watch);
  DeferredSecureSocket secure(tunnel, context_, name, resume);
  secure.setReceiveTimeout(getTimeout());
  secure.setSendTimeout(getTimeout());
  attachSocket(secure);
}

void ClientHttpsSession::connect(const Poco::Net::SocketAddress& address) {
  Poco::Net::SecureStreamSocket(socket()).setLazyHandshake(true);
  Poco::Net::HTTPSClientSession::connect(address);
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
                    const ConnectionWatch& watch, const std::function<void()>& connect) {
  socket = unconnectedLike(socket, address.family());
  if (watch) watch(socket);
  connect();
  refuseIfShutDown(socket, address);
}

Poco::Net::StreamSocket connectWatched(const Poco::Net::SocketAddress& address, Poco::Timespan timeout,
                                       const ConnectionWatch& watch) {
  Poco::Net::StreamSocket connection;
  connectWatched(connection, address, watch, [&] { connection.connect(address, timeout); });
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
