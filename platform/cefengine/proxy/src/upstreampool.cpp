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
  // Bytes the session read beyond its answer would be taken for the next request's answer; the socket's
  // own unread bytes are seen when the session is taken.
  if (!session || !session->connected() || SessionBytes::Buffered(*session) > 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto& sessions = idle_[place.key()];
  if (sessions.size() < maxIdlePerPlace_) sessions.push_back(std::move(session));
}

void UpstreamPool::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.clear();
}

}  // namespace cefproxy
