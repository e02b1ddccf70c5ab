/*
 * Runs one accepting thread plus one thread per accepted connection, and stops them through a
 * self-pipe. start launches accept, which waits on the listener and gives each client socket to
 * handler_ on a new thread. stop writes a byte into the pipe, which every later readable and
 * stopping call sees, then joins all threads. The free helpers send whole buffers, read an HTTP
 * request head under the same stop signal, and build a WebSocket handshake answer.
 */
#include "devservice/connectionthreads.h"

#include <Poco/Base64Encoder.h>
#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/SHA1Engine.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace devservice {

// Port 0 lets the system pick a free port.
ConnectionThreads::ConnectionThreads(const std::string& address) : listener_(Poco::Net::SocketAddress(address, 0)) {
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("devservice: no pipe for a listener's stop");
}

ConnectionThreads::~ConnectionThreads() {
  stop();
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void ConnectionThreads::start(Handler handler) {
  handler_ = std::move(handler);
  accepting_ = std::thread([this] { accept(); });
}

void ConnectionThreads::stop() {
  // The byte is never read, so the pipe stays readable and each later wait sees the stop; checking
  // first keeps repeated stop calls at one byte.
  if (!stopping()) {
    const char end = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &end, 1);
  }
  if (accepting_.joinable()) accepting_.join();
  // The accepting thread is gone: no connection is added any more.
  for (std::thread& connection : connections_) {
    if (connection.joinable()) connection.join();
  }
}

bool ConnectionThreads::readable(int fd, int timeoutMs) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  // True only when fd has data and the stop pipe does not; a timeout, a poll error or a stop each
  // give false.
  return ::poll(fds, 2, timeoutMs) > 0 && fds[1].revents == 0;
}

bool ConnectionThreads::stopping() const {
  pollfd wake{wake_[0], POLLIN, 0};
  return ::poll(&wake, 1, 0) != 0;
}

void ConnectionThreads::accept() {
  // A timeout of -1 waits until a client arrives or a stop is signalled.
  while (readable(listener_.impl()->sockfd(), -1)) {
    try {
      Poco::Net::StreamSocket client = listener_.acceptConnection();
      std::lock_guard<std::mutex> lock(mutex_);
      // The socket is captured by value, so each connection thread holds its own copy.
      connections_.emplace_back([this, client] { handler_(client); });
    } catch (const Poco::Exception&) {
    }
  }
}

// MSG_NOSIGNAL makes a closed peer return an error rather than raise SIGPIPE; a partial send loops
// on the rest.
bool sendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool readRequestHead(const ConnectionThreads& threads, int fd, size_t largest, int timeoutMs, std::string& head,
                     size_t& headEnd) {
  char buffer[4096];
  // headEnd becomes the offset of the blank line; bytes after it may be body bytes and stay in
  // head.
  while ((headEnd = head.find("\r\n\r\n")) == std::string::npos) {
    // The size check comes before each read, so head can pass largest by up to one 4096-byte read.
    if (head.size() > largest || !threads.readable(fd, timeoutMs)) return false;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    head.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

std::string webSocketUpgradeAnswer(const std::string& requestHead) {
  const std::string keyField = "Sec-WebSocket-Key: ";
  std::string key;
  const size_t found = requestHead.find(keyField);
  if (found != std::string::npos) {
    const size_t begin = found + keyField.size();
    key = requestHead.substr(begin, requestHead.find("\r\n", begin) - begin);
  }
  Poco::SHA1Engine sha1;
  // The fixed GUID is the one the WebSocket handshake defines; an absent key field leaves key
  // empty and still hashes.
  sha1.update(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
  const Poco::DigestEngine::Digest& digest = sha1.digest();
  std::ostringstream accept;
  Poco::Base64Encoder base64(accept);
  base64.write(reinterpret_cast<const char*>(digest.data()), static_cast<std::streamsize>(digest.size()));
  // close flushes the last Base64 group and its padding.
  base64.close();
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
         accept.str() + "\r\n\r\n";
}

}  // namespace devservice
