#include "devservice/tunnelproxy.h"

#include "platform/sigpipe.h"

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace devservice {
namespace {

constexpr int kHeadTimeoutMs = 10000;
constexpr int kIdleTimeoutMs = 30000;  // a tunnel silent both ways this long ends
constexpr size_t kLargestHead = 8192;

bool sendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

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

TunnelProxy::TunnelProxy() : listener_(Poco::Net::SocketAddress("127.0.0.1", 0)) {
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("tunnel proxy: no pipe");
  accepting_ = std::thread([this] { accept(); });
}

TunnelProxy::~TunnelProxy() {
  const char end = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_[1], &end, 1);
  accepting_.join();
  // The accepting thread is gone: no tunnel is added any more.
  for (std::thread& tunnel : tunnels_) tunnel.join();
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::vector<std::string> TunnelProxy::requested() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requested_;
}

bool TunnelProxy::readable(int fd, int timeoutMs) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  return ::poll(fds, 2, timeoutMs) > 0 && fds[1].revents == 0;
}

void TunnelProxy::accept() {
  while (readable(listener_.impl()->sockfd(), -1)) {
    try {
      Poco::Net::StreamSocket client = listener_.acceptConnection();
      std::lock_guard<std::mutex> lock(mutex_);
      tunnels_.emplace_back([this, client] { tunnel(client); });
    } catch (const Poco::Exception&) {
    }
  }
}

void TunnelProxy::tunnel(Poco::Net::StreamSocket client) {
  platform::SigpipeBlock noSigpipe;
  const int clientFd = client.impl()->sockfd();
  std::string head;
  char buffer[16384];
  size_t headEnd = std::string::npos;
  while ((headEnd = head.find("\r\n\r\n")) == std::string::npos) {
    if (head.size() > kLargestHead || !readable(clientFd, kHeadTimeoutMs)) return;
    const ssize_t got = ::recv(clientFd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<size_t>(got));
  }
  const std::string line = head.substr(0, head.find("\r\n"));
  const size_t firstBlank = line.find(' ');
  const size_t secondBlank = firstBlank == std::string::npos ? std::string::npos : line.find(' ', firstBlank + 1);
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
    server.connect(Poco::Net::SocketAddress("127.0.0.1", port), Poco::Timespan(kHeadTimeoutMs * 1000L));
  } catch (const Poco::Exception&) {
    sendText(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  const int serverFd = server.impl()->sockfd();
  if (!sendText(client, "HTTP/1.1 200 Connection established\r\n\r\n")) return;
  // What the client sent after its head already belongs to the server.
  const std::string early = head.substr(headEnd + 4);
  if (!sendAll(serverFd, early.data(), early.size())) return;
  pollfd fds[3] = {{clientFd, POLLIN, 0}, {serverFd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  const int to[2] = {serverFd, clientFd};
  while (::poll(fds, 3, kIdleTimeoutMs) > 0 && fds[2].revents == 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (got <= 0 || !sendAll(to[i], buffer, static_cast<size_t>(got))) return;
    }
  }
}

}  // namespace devservice
