// WebSocket upgrades: the page's request goes to the server as it came, then the bytes are relayed.
#include "proxyexchange_internal.h"

#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/String.h>
#include <Poco/URI.h>

namespace cefproxy {

bool RunUpgradeTunnel(RequestProxy::Impl& impl, Poco::Net::HTTPServerRequestImpl& in,
                      Poco::Net::HTTPServerResponseImpl& out, const std::string& tunnelOrigin) {
  const std::string url = RequestUrlOf(in, tunnelOrigin);
  Poco::URI uri;
  try {
    uri = Poco::URI(url);
  } catch (const Poco::Exception&) {
  }
  const bool secure = uri.getScheme() == "https";
  if ((uri.getScheme() != "http" && !secure) || uri.getHost().empty()) {
    out.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
    out.setContentLength(0);
    out.setKeepAlive(false);
    out.send().flush();
    return false;
  }
  UpstreamStop upstreamStop(impl);
  Poco::Net::StreamSocket server;
  try {
    if (secure) {
      if (unresolvableHost(impl, uri.getHost())) throw Poco::Net::HostNotFoundException(uri.getHost());
      const Poco::Net::Context::Ptr context = impl.upstreamTls();
      if (!context) throw Poco::Net::SSLException("no client context");
      const Poco::Timespan connectTimeout(static_cast<long>(impl.settings.connectTimeoutMs) * 1000);
      VerifiedHttpsSession session(uri.getHost(), uri.getPort(), context, uri.getHost(), connectTimeout);
      const UpstreamProxy upstream = impl.currentUpstream();
      if (!upstream.host.empty() && !isLoopbackHost(uri.getHost())) session.setProxy(upstream.host, upstream.port);
      session.setTimeout(connectTimeout, Poco::Timespan(static_cast<long>(impl.settings.receiveTimeoutMs) * 1000),
                         Poco::Timespan(static_cast<long>(impl.settings.receiveTimeoutMs) * 1000));
      session.WatchConnectionsWith(upstreamStop.stopSwitch());
      session.Open();
      server = session.detachSocket();
      upstreamStop.watch(server);
    } else {
      server = OpenUpstreamSocket(impl, uri.getHost(), uri.getPort(), upstreamStop);
    }
  } catch (const Poco::Exception& error) {
    impl.recordTunnelError(uri.getHost() + ":" + std::to_string(uri.getPort()), netErrorOfException(error, true));
    out.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_BAD_GATEWAY);
    out.setContentLength(0);
    out.setKeepAlive(false);
    out.send().flush();
    return false;
  }
  // The upgrade as the page sent it, less what was meant for the proxy.
  std::string head = in.getMethod() + " " + uri.getPathEtc() + " HTTP/1.1\r\n";
  for (const auto& [name, value] : in) {
    if (Poco::icompare(name, "Proxy-Authorization") == 0 || Poco::icompare(name, "Proxy-Connection") == 0) continue;
    if (Poco::icompare(name, "Content-Language") == 0 && ParseRequestTag(value, nullptr, nullptr)) continue;
    head += name + ": " + value + "\r\n";
  }
  head += "\r\n";
  try {
    for (size_t sent = 0; sent < head.size();) {
      const int step = server.sendBytes(head.data() + sent, static_cast<int>(head.size() - sent));
      if (step <= 0) return false;
      sent += static_cast<size_t>(step);
    }
    RelayBytes(in.socket(), server, impl.settings.clientIdleTimeoutMs);
  } catch (const Poco::Exception&) {
  }
  try {
    server.close();
  } catch (const Poco::Exception&) {
  }
  return false;
}

}  // namespace cefproxy
