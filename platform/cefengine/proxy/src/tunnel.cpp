// CONNECT: a tunnel of bytes between the page and the server (secure pages, WebSockets), through the
// upstream proxy when there is one. Nothing inside it is read.
#include "proxyimpl.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/String.h>

#include <poll.h>

#include <cstring>

namespace cefproxy {

namespace {

constexpr int kErrTunnelConnectionFailed = -111;

void answer(Poco::Net::HTTPServerResponseImpl& out, Poco::Net::HTTPResponse::HTTPStatus status) {
  out.setStatusAndReason(status);
  out.setContentLength(0);
  out.setKeepAlive(false);
  out.send();
}

// Copies what either side sends to the other until one closes or both stay silent too long.
void relay(Poco::Net::StreamSocket& page, Poco::Net::StreamSocket& server, int idleTimeoutMs,
           const std::string& bufferedFromPage) {
  if (!bufferedFromPage.empty()) server.sendBytes(bufferedFromPage.data(), static_cast<int>(bufferedFromPage.size()));
  char buffer[64 * 1024];
  pollfd fds[2] = {{page.impl()->sockfd(), POLLIN, 0}, {server.impl()->sockfd(), POLLIN, 0}};
  Poco::Net::StreamSocket* from[2] = {&page, &server};
  Poco::Net::StreamSocket* to[2] = {&server, &page};
  while (true) {
    fds[0].revents = fds[1].revents = 0;
    const int ready = ::poll(fds, 2, idleTimeoutMs);
    if (ready <= 0) return;  // silent too long, or an error
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const int got = from[i]->receiveBytes(buffer, sizeof buffer);
      if (got <= 0) return;
      int sent = 0;
      while (sent < got) sent += to[i]->sendBytes(buffer + sent, got - sent);
    }
  }
}

}  // namespace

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
  if (host.empty() || port == 0) {
    answer(out, Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
    return false;
  }
  Poco::Net::StreamSocket server;
  try {
    if (unresolvableHost(impl, host)) throw Poco::Net::HostNotFoundException(host);
    UpstreamProxy upstream = impl.currentUpstream();
    const std::string lower = Poco::toLower(host);
    if (lower == "localhost" || lower == "::1" || lower.rfind("127.", 0) == 0) upstream = UpstreamProxy();
    const Poco::Timespan connectTimeout(static_cast<long>(impl.settings.connectTimeoutMs) * 1000);
    if (upstream.host.empty()) {
      server.connect(Poco::Net::SocketAddress(host, port), connectTimeout);
    } else {
      Poco::Net::HTTPClientSession session(upstream.host, upstream.port);
      session.setTimeout(connectTimeout, Poco::Timespan(static_cast<long>(impl.settings.receiveTimeoutMs) * 1000),
                         Poco::Timespan(static_cast<long>(impl.settings.receiveTimeoutMs) * 1000));
      session.setProxyHost(std::string());
      Poco::Net::HTTPRequest connect(Poco::Net::HTTPRequest::HTTP_CONNECT, authority, Poco::Net::HTTPMessage::HTTP_1_1);
      connect.setHost(authority);
      session.sendRequest(connect);
      Poco::Net::HTTPResponse reply;
      session.receiveResponse(reply);
      if (reply.getStatus() != Poco::Net::HTTPResponse::HTTP_OK) throw Poco::Net::ConnectionRefusedException(authority);
      server = session.detachSocket();
    }
  } catch (const Poco::Exception& error) {
    impl.recordTunnelError(authority, netErrorOfException(error, true));
    answer(out, Poco::Net::HTTPResponse::HTTP_BAD_GATEWAY);
    return false;
  }
  out.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_OK, "Connection Established");
  out.setContentLength(0);
  out.setKeepAlive(true);
  out.send().flush();
  Poco::Net::StreamSocket& page = in.socket();
  try {
    relay(page, server, impl.settings.clientIdleTimeoutMs, std::string());
  } catch (const Poco::Exception&) {
  }
  try {
    server.close();
  } catch (const Poco::Exception&) {
  }
  return false;
}

}  // namespace cefproxy
