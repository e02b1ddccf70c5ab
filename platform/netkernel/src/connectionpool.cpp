#include "connectionpool.h"

#include "platform/sigpipe.h"

#include <utility>

namespace netkernel {
namespace {

// Closing a TLS connection writes its close notice, which may meet a peer that is gone.
void closeAll(std::vector<std::unique_ptr<Connection>>& connections) {
  if (connections.empty()) return;  // most takes and returns close nothing: no signal mask calls then
  platform::SigpipeBlock writesMayFail;
  connections.clear();
}

}  // namespace

ConnectionPool::ConnectionPool(Limits limits) : limits_(limits) {}

ConnectionPool::~ConnectionPool() { close(); }

std::unique_ptr<Connection> ConnectionPool::take(const std::string& place) {
  std::vector<std::unique_ptr<Connection>> unusable;
  std::unique_ptr<Connection> found;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = idle_.find(place);
    if (it == idle_.end()) return nullptr;
    auto& waiting = it->second;
    while (!waiting.empty() && !found) {
      std::unique_ptr<Connection> candidate = std::move(waiting.back().connection);
      waiting.pop_back();
      if (candidate->quiet()) {
        found = std::move(candidate);
      } else {
        unusable.push_back(std::move(candidate));
      }
    }
    // A place left without connections keeps its entry for the connection coming back after this request
    // (the idle watch drops it when it next looks).
  }
  closeAll(unusable);
  return found;
}

void ConnectionPool::giveBack(const std::string& place, std::unique_ptr<Connection> connection) {
  std::vector<std::unique_ptr<Connection>> surplus;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) {
      surplus.push_back(std::move(connection));
    } else {
      const Clock::time_point now = Clock::now();
      auto& waiting = idle_[place];
      waiting.push_back({std::move(connection), now});
      while (waiting.size() > limits_.maxIdlePerPlace) {
        surplus.push_back(std::move(waiting.front().connection));
        waiting.pop_front();
      }
      if (!watcher_.joinable()) {
        watcher_ = std::thread([this] { watch(); });
      } else if (now + limits_.idleTimeout < wakeAt_) {
        wake_.notify_all();  // else the watch wakes before this one's time-out anyway and sees it then
      }
    }
  }
  closeAll(surplus);
}

Poco::Net::Session::Ptr ConnectionPool::tlsSession(const std::string& place) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = tls_.find(place);
  return it == tls_.end() ? nullptr : it->second;
}

void ConnectionPool::rememberTlsSession(const std::string& place, Poco::Net::Session::Ptr session) {
  if (!session) return;
  std::lock_guard<std::mutex> lock(mutex_);
  tls_[place] = std::move(session);
}

void ConnectionPool::close() {
  std::vector<std::unique_ptr<Connection>> all;
  std::thread watcher;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    for (auto& place : idle_) {
      for (auto& idle : place.second) all.push_back(std::move(idle.connection));
    }
    idle_.clear();
    tls_.clear();
    watcher.swap(watcher_);
    wake_.notify_all();
  }
  if (watcher.joinable()) watcher.join();
  closeAll(all);
}

size_t ConnectionPool::idleCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t count = 0;
  for (const auto& place : idle_) count += place.second.size();
  return count;
}

void ConnectionPool::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!closed_) {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    std::vector<std::unique_ptr<Connection>> expired;
    for (auto it = idle_.begin(); it != idle_.end();) {
      auto& waiting = it->second;
      while (!waiting.empty() && now - waiting.front().since >= limits_.idleTimeout) {
        expired.push_back(std::move(waiting.front().connection));
        waiting.pop_front();
      }
      if (!waiting.empty()) next = std::min(next, waiting.front().since + limits_.idleTimeout);
      it = waiting.empty() ? idle_.erase(it) : std::next(it);
    }
    if (!expired.empty()) {
      lock.unlock();
      closeAll(expired);
      lock.lock();
      continue;
    }
    wakeAt_ = next;
    if (next == Clock::time_point::max()) {
      wake_.wait(lock);
    } else {
      wake_.wait_until(lock, next);
    }
    wakeAt_ = Clock::time_point::min();  // awake: a connection given back now is seen by the next round
  }
}

}  // namespace netkernel
