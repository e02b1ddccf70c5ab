#include "devservice/tricklingend.h"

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

constexpr int kTrickleHeadTimeoutMs = 10000;
constexpr size_t kTrickleLargestHead = 8192;

bool sendWhole(int fd, const std::string& text) {
  const char* data = text.data();
  size_t size = text.size();
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

TricklingEnd::TricklingEnd(Script script)
    : script_(std::move(script)), listener_(Poco::Net::SocketAddress("127.0.0.1", 0)) {
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("trickling end: no pipe");
  accepting_ = std::thread([this] { accept(); });
}

TricklingEnd::~TricklingEnd() {
  const char end = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_[1], &end, 1);
  accepting_.join();
  // The accepting thread is gone: no connection is added any more.
  for (std::thread& connection : connections_) connection.join();
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::vector<std::string> TricklingEnd::requestHeads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return heads_;
}

bool TricklingEnd::waitHeadsSent(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return headsSent_ >= count; });
}

bool TricklingEnd::readable(int fd, int timeoutMs) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  return ::poll(fds, 2, timeoutMs) > 0 && fds[1].revents == 0;
}

void TricklingEnd::accept() {
  while (readable(listener_.impl()->sockfd(), -1)) {
    try {
      Poco::Net::StreamSocket client = listener_.acceptConnection();
      std::lock_guard<std::mutex> lock(mutex_);
      connections_.emplace_back([this, client] { answer(client); });
    } catch (const Poco::Exception&) {
    }
  }
}

void TricklingEnd::answer(Poco::Net::StreamSocket client) {
  platform::SigpipeBlock noSigpipe;
  const int fd = client.impl()->sockfd();
  if (script_.readsRequestHead) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (head.size() > kTrickleLargestHead || !readable(fd, kTrickleHeadTimeoutMs)) return;
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      head.append(buffer, static_cast<size_t>(got));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    heads_.push_back(head.substr(0, head.find("\r\n\r\n") + 4));
  }
  const bool sent = sendWhole(fd, script_.head);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++headsSent_;
    changed_.notify_all();
  }
  if (!sent || script_.trickle.empty()) return;
  const int intervalMs = static_cast<int>(script_.interval.count());
  char ignored[4096];
  for (size_t next = 0;; next = (next + 1) % script_.trickle.size()) {
    // What the client sends meanwhile is not read; its close or reset ends the trickle.
    if (readable(fd, intervalMs)) {
      if (::recv(fd, ignored, sizeof ignored, MSG_DONTWAIT) <= 0) return;
      continue;
    }
    pollfd wake{wake_[0], POLLIN, 0};
    if (::poll(&wake, 1, 0) != 0) return;
    if (::send(fd, &script_.trickle[next], 1, MSG_NOSIGNAL) != 1) return;
  }
}

}  // namespace devservice
