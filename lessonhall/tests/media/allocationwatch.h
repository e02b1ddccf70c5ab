#pragma once

// What a piece of code allocates, read off the sanitizer's allocator: the largest block asked for while
// a watch lives and the bytes of the blocks it allocated that are still alive, both on the thread that
// made the watch (the media back end's threads load and decode sounds meanwhile, and on an X display Qt's
// event reader allocates every event a window manager or compositor sends; a block of the watched
// thread freed on another counts as kept, which errs towards a failure). Only builds with
// AddressSanitizer have the allocator's hooks; elsewhere available() is false and nothing is counted.

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUM_ALLOCATION_WATCH 1
#endif
#endif
#if !defined(LUM_ALLOCATION_WATCH) && defined(__SANITIZE_ADDRESS__)
#define LUM_ALLOCATION_WATCH 1
#endif

#ifdef LUM_ALLOCATION_WATCH
#include <sanitizer/allocator_interface.h>
#endif

namespace allocationwatch {

class Watch {
 public:
  static bool available() {
#ifdef LUM_ALLOCATION_WATCH
    return installed();
#else
    return false;
#endif
  }

  Watch() {
    if (!available()) return;
    Watch* none = nullptr;
    if (active().compare_exchange_strong(none, this)) watchedHere() = true;
  }
  ~Watch() {
    Watch* self = this;
    if (active().compare_exchange_strong(self, nullptr)) watchedHere() = false;
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // The largest single block allocated on the watch's thread while the watch lived.
  size_t largestBlock() const { return largest_.load(); }
  // The bytes of the blocks allocated while the watch lived and not freed since.
  size_t keptBytes() const {
    Lock lock(busy_);
    size_t sum = 0;
    for (const Block& b : blocks_)
      if (b.address) sum += b.size;
    return sum + untracked_;
  }

 private:
  struct Block {
    uintptr_t address = 0;
    size_t size = 0;
  };
  // The hooks run inside the allocator: no allocation and no blocking call here.
  class Lock {
   public:
    explicit Lock(std::atomic_flag& flag) : flag_(flag) {
      while (flag_.test_and_set(std::memory_order_acquire)) {
      }
    }
    ~Lock() { flag_.clear(std::memory_order_release); }

   private:
    std::atomic_flag& flag_;
  };

  static std::atomic<Watch*>& active() {
    static std::atomic<Watch*> watch{nullptr};
    return watch;
  }
  // Whether this thread made the active watch: the only thread that touches it, so no other can meet a
  // watch that its thread is just ending.
  static bool& watchedHere() {
    static thread_local bool watched = false;
    return watched;
  }

  void allocated(uintptr_t address, size_t size) {
    size_t seen = largest_.load();
    while (size > seen && !largest_.compare_exchange_weak(seen, size)) {
    }
    Lock lock(busy_);
    for (Block& b : blocks_) {
      if (!b.address) {
        b.address = address;
        b.size = size;
        return;
      }
    }
    // More live blocks than the table holds: counted as kept for good, which errs towards a failure.
    untracked_ += size;
  }
  void freed(uintptr_t address) {
    Lock lock(busy_);
    for (Block& b : blocks_) {
      if (b.address == address) {
        b.address = 0;
        return;
      }
    }
  }

#ifdef LUM_ALLOCATION_WATCH
  static void onMalloc(const volatile void* address, size_t size) {
    if (!watchedHere()) return;
    if (Watch* watch = active().load()) watch->allocated(reinterpret_cast<uintptr_t>(address), size);
  }
  static void onFree(const volatile void* address) {
    if (!watchedHere()) return;
    if (Watch* watch = active().load()) watch->freed(reinterpret_cast<uintptr_t>(address));
  }
  // The runtime takes a few hook pairs and never lets one go: installed once per process.
  static bool installed() {
    static const bool done = __sanitizer_install_malloc_and_free_hooks(&Watch::onMalloc, &Watch::onFree) != 0;
    return done;
  }
#endif

  static constexpr size_t kBlocks = 4096;
  Block blocks_[kBlocks];
  size_t untracked_ = 0;
  std::atomic<size_t> largest_{0};
  mutable std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
};

}  // namespace allocationwatch
