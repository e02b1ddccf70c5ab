// CONNECT: the proxy answers what comes through the tunnel itself (secure pages with TLS terminated with
// the install's key), so those requests pass the hooks like any other. Without a key the tunnel carries
// bytes only, through the upstream proxy when there is one.
#include "proxyimpl.h"

#include "platform/tlsclient.h"

#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/String.h>

#include <poll.h>
#include <sys/socket.h>

#include <cstring>

namespace cefproxy {

namespace {

constexpr unsigned char kTlsHandshakeRecord = 0x16;

void answer(Poco::Net::HTTPServerResponseImpl& out, Poco::Net::HTTPResponse::HTTPStatus status) {
  out.setStatusAndReason(status);
  out.setContentLength(0);
  out.setKeepAlive(false);
  out.send();
}

bool isLoopback(const std::string& host) {
  const std::string lower = Poco::toLower(host);
  return lower == "localhost" || lower == "::1" || lower.rfind("127.", 0) == 0;
}

// The first byte the page sends into the tunnel, left in place; -1 when none came in time.
int peekFirstByte(Poco::Net::StreamSocket& page, int timeoutMs) {
  pollfd fd{page.impl()->sockfd(), POLLIN, 0};
  if (::poll(&fd, 1, timeoutMs) <= 0) return -1;
  unsigned char first = 0;
  const ssize_t got = ::recv(page.impl()->sockfd(), &first, 1, MSG_PEEK);
  return got == 1 ? first : -1;
}

}  // namespace

Poco::Net::StreamSocket OpenUpstreamSocket(RequestProxy::Impl& impl, const std::string& host, unsigned short port,
                                           UpstreamStop& stop) {
  if (unresolvableHost(impl, host)) throw Poco::Net::HostNotFoundException(host);
  UpstreamProxy upstream = impl.currentUpstream();
  if (isLoopback(host)) upstream = UpstreamProxy();
  const Poco::Timespan connectTimeout(static_cast<long>(impl.settings.connectTimeoutMs) * 1000);
  const platform::ConnectionWatch watch = [&stop](const Poco::Net::StreamSocket& connection) {
    stop.watch(connection);
  };
  if (upstream.host.empty()) {
    return platform::connectWatched(Poco::Net::SocketAddress(host, port), host, connectTimeout, watch);
  }
  return platform::openProxyTunnel(Poco::Net::SocketAddress(upstream.host, upstream.port), upstream.host, host, port,
                                   connectTimeout,
                                   Poco::Timespan(static_cast<long>(impl.settings.receiveTimeoutMs) * 1000), watch);
}

void RelayBytes(Poco::Net::StreamSocket& page, Poco::Net::StreamSocket& server, int idleTimeoutMs) {
  char buffer[64 * 1024];
  pollfd fds[2] = {{page.impl()->sockfd(), POLLIN, 0}, {server.impl()->sockfd(), POLLIN, 0}};
  Poco::Net::StreamSocket* from[2] = {&page, &server};
  Poco::Net::StreamSocket* to[2] = {&server, &page};
  const bool secure[2] = {page.secure(), server.secure()};
  while (true) {
    fds[0].revents = fds[1].revents = 0;
    // A secure side may hold bytes it already decrypted, which poll() cannot see.
    bool buffered = false;
    for (int i = 0; i < 2; ++i) {
      if (secure[i] && from[i]->available() > 0) {
        fds[i].revents = POLLIN;
        buffered = true;
      }
    }
    if (!buffered) {
      const int ready = ::poll(fds, 2, idleTimeoutMs);
      if (ready <= 0) return;  // silent too long, or an error
    }
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const int got = from[i]->receiveBytes(buffer, sizeof buffer);
      if (got <= 0) return;
      int sent = 0;
      while (sent < got) {
        const int step = to[i]->sendBytes(buffer + sent, got - sent);
        if (step <= 0) return;
        sent += step;
      }
    }
  }
}

bool RunTunnel(RequestProxy::Impl& impl, Poco::Net::HTTPServerRequestImpl& in, Poco::Net::HTTPServerResponseImpl& out) {
  const std::string authority = in.getURI();
  std::string host;
  unsigned short port = 0;
  const size_t colon = authority.rfind(':');
  if (colon != std::string::npos && colon + 1 < authority.size() &&
      authority.find_first_not_of("0123456789", colon + 1) == std::string::npos && authority.size() - colon <= 6) {
    host = authority.substr(0, colon);
    const unsigned long number = std::stoul(authority.substr(colon + 1));
    port = number <= 65535 ? static_cast<unsigned short>(number) : 0;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  }
  if (host.empty() || port == 0 || host.find_first_of(" /?#@[]") != std::string::npos) {
    answer(out, Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
    return false;
  }
  Poco::Net::StreamSocket& page = in.socket();
  if (!impl.pageTls) {
    // Without the key there is nothing to answer secure pages with: all goes through as bytes.
    UpstreamStop upstreamStop(impl);
    Poco::Net::StreamSocket server;
    try {
      server = OpenUpstreamSocket(impl, host, port, upstreamStop);
    } catch (const Poco::Exception& error) {
      impl.recordTunnelError(authority, netErrorOfException(error, true));
      answer(out, Poco::Net::HTTPResponse::HTTP_BAD_GATEWAY);
      return false;
    }
    out.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_OK, "Connection Established");
    out.setContentLength(0);
    out.setKeepAlive(true);
    out.send().flush();
    try {
      RelayBytes(page, server, impl.settings.clientIdleTimeoutMs);
    } catch (const Poco::Exception&) {
    }
    return false;
  }

  out.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_OK, "Connection Established");
  out.setContentLength(0);
  out.setKeepAlive(true);
  out.send().flush();
  const int first = peekFirstByte(page, impl.settings.clientIdleTimeoutMs);
  if (first < 0) return false;
  // The requests inside are served here like any other, with the origin written as Chromium writes it
  // (no default port, brackets around an IPv6 address): secure ones answered with the install's key,
  // plain ones (a WebSocket to a plain server) as they are.
  const bool secure = first == kTlsHandshakeRecord;
  const std::string origin = std::string(secure ? "https://" : "http://") +
                             (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
                             (port == (secure ? 443 : 80) ? std::string() : ":" + std::to_string(port));
  try {
    if (secure) {
      Poco::Net::SecureStreamSocket tls = Poco::Net::SecureStreamSocket::attach(page, impl.pageTls);
      impl.serveConnection(tls, origin);
    } else {
      impl.serveConnection(page, origin);
    }
  } catch (const Poco::Exception&) {
  }
  return false;
}

}  // namespace cefproxy
