#include "platform/stepdeadline.h"

#include "platform/socketstopswitch.h"
#include "platform/tlsclient.h"

#include <Poco/Net/SocketImpl.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

struct StepDeadline::Entry {
  SocketStopSwitch stopSwitch;  // watches the step's socket through a descriptor of its own
  std::atomic<bool> expired{false};
  // The entry's place in the watch while it waits there; the watch's lock guards both.
  bool waiting = false;
  std::multimap<Clock::time_point, Entry*>::iterator place;
};

namespace {

// One thread for the module's deadlines: at a deadline it throws the entry's stop switch. An entry is
// taken out under the lock before its switch lets the socket go, so a deadline never fires on a step that
// has ended.
class StepWatch {
 public:
  // Never destroyed: steps still run while the process ends (a module closes its connections from an exit
  // handler of its own, which runs after the statics made later than it have gone).
  static StepWatch& instance() {
    static auto* watch = new StepWatch;
    return *watch;
  }

  void add(Clock::time_point at, StepDeadline::Entry& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) {
      thread_ = std::thread([this] { run(); });
      ::pthread_setname_np(thread_.native_handle(), kStepWatchThreadName);
    }
    const bool first = entries_.empty() || at < entries_.begin()->first;
    entry.place = entries_.emplace(at, &entry);
    entry.waiting = true;
    if (first) changed_.notify_all();
  }

  void remove(StepDeadline::Entry& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!entry.waiting) return;
    entries_.erase(entry.place);
    entry.waiting = false;
  }

 private:
  StepWatch() = default;

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const Clock::time_point now = Clock::now();
      while (!entries_.empty() && entries_.begin()->first <= now) {
        StepDeadline::Entry& entry = *entries_.begin()->second;
        entry.expired = true;
        entry.stopSwitch.stop();
        entry.waiting = false;
        entries_.erase(entries_.begin());
      }
      if (entries_.empty()) {
        changed_.wait(lock);
      } else {
        // A copy: the entry may be removed while the wait has let the lock go, and the wait reads its
        // time again when it wakes.
        const Clock::time_point next = entries_.begin()->first;
        changed_.wait_until(lock, next);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<Clock::time_point, StepDeadline::Entry*> entries_;
  std::thread thread_;
};

int descriptorOf(const Poco::Net::Socket& socket) {
  return socket.impl() ? static_cast<int>(socket.impl()->sockfd()) : -1;
}

}  // namespace

StepDeadline::StepDeadline(const Poco::Net::Socket& socket, Poco::Timespan timeout)
    : StepDeadline(descriptorOf(socket), timeout) {}

StepDeadline::StepDeadline(int fd, Poco::Timespan timeout) {
  if (fd < 0 || timeout.totalMicroseconds() <= 0) return;
  auto entry = std::make_unique<Entry>();
  watchConnection(entry->stopSwitch, fd);
  StepWatch::instance().add(Clock::now() + std::chrono::microseconds(timeout.totalMicroseconds()), *entry);
  entry_ = std::move(entry);
}

StepDeadline::~StepDeadline() { disarm(); }

bool StepDeadline::disarm() {
  if (entry_) {
    StepWatch::instance().remove(*entry_);
    expired_ = entry_->expired.load();
    entry_.reset();  // its switch lets the socket go
  }
  return expired_;
}

void StepDeadline::throwIfExpired(const std::string& what) {
  if (disarm()) throw Poco::TimeoutException(what);
}

}  // namespace platform
