/*
 * Serves each connection by a Script. When asked, it first reads and records the request head. It
 * then sends a fixed head, which for WebSocket scripts follows an upgrade answer. Finally it sends
 * the trickle bytes one at a time, one per interval, cycling until the client closes or threads_
 * stops. Connections are handled by threads_ from construction on. heads_ and headsSent_ are
 * shared under mutex_, and changed_ wakes waitHeadsSent.
 */
#include "devservice/tricklingend.h"

#include "platform/sigpipe.h"

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>

#include <sys/socket.h>

#include <stdexcept>

namespace devservice {
namespace {

constexpr int kTrickleHeadTimeoutMs = 10000;
constexpr size_t kTrickleLargestHead = 8192;

}  // namespace

// Earlier frames use the one-byte length form, hence the 125-byte limit. The last header uses the
// 16-bit length form, and no payload for it is added here.
TricklingEnd::Script TricklingEnd::trickledWebSocketFrame(const std::vector<std::string>& framesBefore) {
  Script script;
  script.takesWebSocket = true;
  for (const std::string& text : framesBefore) {
    if (text.size() >= 126) throw std::invalid_argument("devservice: a frame before the trickled one is too long");
    script.head += "\x81" + std::string(1, static_cast<char>(text.size())) + text;
  }
  script.head += std::string("\x81\x7e\x00\xc8", 4);  // a text frame of 200 bytes begins
  script.interval = std::chrono::milliseconds(100);
  return script;
}

TricklingEnd::TricklingEnd(Script script) : script_(std::move(script)) {
  threads_.start([this](Poco::Net::StreamSocket client) { answer(client); });
}

TricklingEnd::~TricklingEnd() { threads_.stop(); }

std::vector<std::string> TricklingEnd::requestHeads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return heads_;
}

bool TricklingEnd::waitHeadsSent(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return headsSent_ >= count; });
}

void TricklingEnd::answer(Poco::Net::StreamSocket client) {
  platform::SigpipeBlock noSigpipe;
  const int fd = client.impl()->sockfd();
  std::string requestHead;
  if (script_.readsRequestHead || script_.takesWebSocket) {
    size_t headEnd = std::string::npos;
    if (!readRequestHead(threads_, fd, kTrickleLargestHead, kTrickleHeadTimeoutMs, requestHead, headEnd)) return;
    // The head is cut after its blank line, so bytes the client sent beyond it are dropped.
    requestHead.resize(headEnd + 4);
    std::lock_guard<std::mutex> lock(mutex_);
    heads_.push_back(requestHead);
  }
  const std::string reply = script_.takesWebSocket ? webSocketUpgradeAnswer(requestHead) + script_.head : script_.head;
  const bool sent = sendAll(fd, reply);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted even when the send failed, so waitHeadsSent counts attempts.
    ++headsSent_;
    changed_.notify_all();
  }
  if (!sent || script_.trickle.empty()) return;
  const int intervalMs = static_cast<int>(script_.interval.count());
  char ignored[4096];
  // next cycles through trickle; with "ab" the bytes go a, b, a, b and so on.
  for (size_t next = 0;; next = (next + 1) % script_.trickle.size()) {
    // What the client sends meanwhile is not read; its close or reset ends the trickle.
    if (threads_.readable(fd, intervalMs)) {
      // Client data restarts the interval wait without a byte being sent.
      if (::recv(fd, ignored, sizeof ignored, MSG_DONTWAIT) <= 0) return;
      continue;
    }
    if (threads_.stopping()) return;
    if (::send(fd, &script_.trickle[next], 1, MSG_NOSIGNAL) != 1) return;
  }
}

}  // namespace devservice
