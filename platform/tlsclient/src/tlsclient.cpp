#include "platform/tlsclient.h"

#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/RejectCertificateHandler.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureStreamSocket.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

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

void ClientHttpsSession::connect(const Poco::Net::SocketAddress& address) {
  Poco::Net::SecureStreamSocket(socket()).setLazyHandshake(true);
  Poco::Net::HTTPSClientSession::connect(address);
  // The connection gave the socket the session's time-outs.
  boundSocketWaits(socket(), socket().getReceiveTimeout(), socket().getSendTimeout());
  // Done here, not in the first write: that write is made inside the request's header stream, which
  // keeps its failure to itself, and the body written after it would go to a server refused.
  try {
    Poco::Net::SecureStreamSocket secure(socket());
    if (secure.completeHandshake() != 1) throw Poco::Net::SSLConnectionUnexpectedlyClosedException();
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

void boundSocketWaits(Poco::Net::Socket& socket, Poco::Timespan receive, Poco::Timespan send) {
  if (socket.secure()) {
    receive = halfOf(receive);
    send = halfOf(send);
  }
  socket.setReceiveTimeout(receive);
  socket.setSendTimeout(send);
}

}  // namespace platform
