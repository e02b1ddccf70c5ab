#include "devservice/tunnelproxy.h"

#include "platform/sigpipe.h"

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>

#include <poll.h>
#include <sys/socket.h>


namespace devservice {
namespace {

constexpr int kHeadTimeoutMs = 10000;
constexpr int kIdleTimeoutMs = 30000;  // a tunnel silent both ways this long ends
constexpr size_t kLargestHead = 8192;

bool sendText(const Poco::Net::StreamSocket& socket, const std::string& text) {
  return sendAll(socket.impl()->sockfd(), text.data(), text.size());
}

// The port of "host:port" or "[v6]:port"; 0 when there is none.
uint16_t portOf(const std::string& authority) {
  const size_t colon = authority.rfind(':');
  if (colon == std::string::npos || colon + 1 == authority.size() || authority.size() - colon > 6) return 0;
  unsigned long port = 0;
  for (size_t i = colon + 1; i < authority.size(); ++i) {
    if (authority[i] < '0' || authority[i] > '9') return 0;
    port = port * 10 + static_cast<unsigned long>(authority[i] - '0');
  }
  return port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

}  // namespace

TunnelProxy::TunnelProxy(const std::string& address) : threads_(address) {
  threads_.start([this](Poco::Net::StreamSocket client) { tunnel(client); });
}

TunnelProxy::~TunnelProxy() { threads_.stop(); }

std::vector<std::string> TunnelProxy::requested() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requested_;
}

void TunnelProxy::tunnel(Poco::Net::StreamSocket client) {
  platform::SigpipeBlock noSigpipe;
  const int clientFd = client.impl()->sockfd();
  std::string head;
  size_t headEnd = std::string::npos;
  if (!readRequestHead(threads_, clientFd, kLargestHead, kHeadTimeoutMs, head, headEnd)) return;
  const std::string line = head.substr(0, head.find("\r\n"));
  const size_t firstBlank = line.find(' ');
  const size_t secondBlank = firstBlank == std::string::npos ? std::string::npos : line.find(' ', firstBlank + 1);
  // With no blank at all, the whole line is compared; a line without a second blank also gets 405.
  if (line.compare(0, firstBlank, "CONNECT") != 0 || secondBlank == std::string::npos) {
    sendText(client, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  const std::string authority = line.substr(firstBlank + 1, secondBlank - firstBlank - 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requested_.push_back(authority);
  }
  Poco::Net::StreamSocket server;
  try {
    const uint16_t port = portOf(authority);
    if (port == 0) throw Poco::InvalidArgumentException(authority);
    // Waits up to 10 seconds to connect; Timespan takes microseconds here.
    server.connect(Poco::Net::SocketAddress("127.0.0.1", port), Poco::Timespan(kHeadTimeoutMs * 1000L));
  } catch (const Poco::Exception&) {
    sendText(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  const int serverFd = server.impl()->sockfd();
  // No headers follow the status line; the blank line ends the answer.
  if (!sendText(client, "HTTP/1.1 200 Connection established\r\n\r\n")) return;
  // What the client sent after its head already belongs to the server.
  const std::string early = head.substr(headEnd + 4);
  // Forwards any bytes the client sent past its head before relaying begins.
  if (!sendAll(serverFd, early.data(), early.size())) return;
  char buffer[16384];
  pollfd fds[3] = {{clientFd, POLLIN, 0}, {serverFd, POLLIN, 0}, {threads_.wakeDescriptor(), POLLIN, 0}};
  // to[i] is where data read from fds[i] goes: client to server, and server to client.
  const int to[2] = {serverFd, clientFd};
  // The loop ends when poll times out after 30 seconds of silence both ways, when it fails, or
  // when the wake descriptor shows any event.
  while (::poll(fds, 3, kIdleTimeoutMs) > 0 && fds[2].revents == 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
      // A zero read is a close, and it ends the whole tunnel, not just one direction.
      if (got <= 0 || !sendAll(to[i], buffer, static_cast<size_t>(got))) return;
    }
  }
}

}  // namespace devservice
