#include "upstreampool.h"

#include "sessionbytes.h"

#include <Poco/Net/Socket.h>

namespace cefproxy {

std::string UpstreamPool::Place::key() const {
  return scheme + "://" + host + ":" + std::to_string(port) + "|" + tlsName + "|" + proxyHost + ":" + std::to_string(proxyPort);
}

std::unique_ptr<Poco::Net::HTTPClientSession> UpstreamPool::Take(const Place& place) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = idle_.find(place.key());
  if (found == idle_.end()) return nullptr;
  auto& sessions = found->second;
  while (!sessions.empty()) {
    std::unique_ptr<Poco::Net::HTTPClientSession> session = std::move(sessions.back());
    sessions.pop_back();
    // A kept connection the server closed, or one with stray bytes, is of no use.
    try {
      if (session->connected() && !session->socket().poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ)) {
        return session;
      }
    } catch (const Poco::Exception&) {
    }
  }
  return nullptr;
}

void UpstreamPool::Give(const Place& place, std::unique_ptr<Poco::Net::HTTPClientSession> session) {
  if (!session || !session->connected()) return;
  // Bytes beyond the answer, read into the session's buffer or (TLS) decrypted and waiting in the TLS
  // layer, would be taken for the next request's answer. What the connection has unread is seen again
  // when the session is taken.
  try {
    if (SessionBytes::Buffered(*session) > 0 || session->socket().available() > 0) return;
  } catch (const Poco::Exception&) {
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  auto& sessions = idle_[place.key()];
  if (sessions.size() < maxIdlePerPlace_) sessions.push_back(std::move(session));
}

void UpstreamPool::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.clear();
}

}  // namespace cefproxy
