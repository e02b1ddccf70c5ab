#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

// Where an SDK front keeps a caller's handler or observer. Calls through the slot may run on several
// threads at once; set() (a new observer, null, or the engine's release) returns only when no call of the
// old one is still running, so the caller may then delete it. A set() from inside a call of the same slot
// does not wait for that call (it would wait for itself); later calls see the new value.
namespace rtcsim {

template <class T>
class ObserverSlot {
 public:
  template <class Call>
  void call(Call&& function) {
    T* target = nullptr;
    uint64_t generation = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      target = current_;
      if (!target) return;
      generation = generation_;
      ++inFlight_[generation];
    }
    Inside inside(this);
    function(target);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--inFlight_[generation] == 0) inFlight_.erase(generation);
    changed_.notify_all();
  }

  void set(T* target) {
    std::unique_lock<std::mutex> lock(mutex_);
    current_ = target;
    const uint64_t old = generation_++;
    if (Inside::active(this)) return;
    changed_.wait(lock, [&] { return inFlight_.empty() || inFlight_.begin()->first > old; });
  }

  T* get() {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
  }

 private:
  // The slots whose calls the current thread is inside.
  class Inside {
   public:
    explicit Inside(const void* slot) : slot_(slot) { stack().push_back(slot); }
    ~Inside() {
      auto& slots = stack();
      slots.erase(std::find(slots.rbegin(), slots.rend(), slot_).base() - 1);
    }
    static bool active(const void* slot) {
      const auto& slots = stack();
      return std::find(slots.begin(), slots.end(), slot) != slots.end();
    }

   private:
    static std::vector<const void*>& stack() {
      thread_local std::vector<const void*> slots;
      return slots;
    }
    const void* slot_;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  T* current_ = nullptr;
  uint64_t generation_ = 0;
  std::map<uint64_t, int> inFlight_;
};

}  // namespace rtcsim
