#include "workerpool.h"

#include "platform/sigpipe.h"

#include <algorithm>
#include <chrono>

namespace netkernel {
namespace {

thread_local WorkerPool* currentPool = nullptr;
thread_local bool windingDown = false;  // this worker's job said jobWindingDown()

constexpr auto kSpin = std::chrono::microseconds(100);


}  // namespace

void WorkerPool::setMaxThreads(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  maxThreads_ = std::max(1, count);
  wake_.notify_all();  // jobs held back by a lower limit may start now
}

bool WorkerPool::post(Job job) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) return false;
    queue_.push_back(std::move(job));
    queued_.store(queue_.size(), std::memory_order_release);
    const int waiting = static_cast<int>(queue_.size());
    const int windingDown = windingDown_.load(std::memory_order_relaxed);
    if (waiting > idle_ + windingDown && static_cast<int>(threads_.size()) < maxThreads_) {
      threads_.emplace_back([this] { work(); });
    } else {
      wake = waiting > spinning_ + windingDown;
    }
  }
  // Woken once the lock is free: the woken worker takes the lock at once instead of sleeping on it again.
  if (wake) wake_.notify_one();
  return true;
}

bool WorkerPool::onWorkerThread() const { return currentPool == this; }

void WorkerPool::jobWindingDown() {
  WorkerPool* pool = currentPool;
  if (!pool || windingDown) return;
  // Without the lock: a post() that misses this count wakes another worker, which costs only that wake;
  // the count goes down under the lock just before this worker looks at the queue, so a post() that saw
  // it has left its job to a worker that will look.
  windingDown = true;
  pool->windingDown_.fetch_add(1, std::memory_order_relaxed);
}

void WorkerPool::shutdown() {
  if (onWorkerThread()) return;
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    queued_.store(1, std::memory_order_release);  // spinning workers go to the wait, which lets them end
    wake_.notify_all();
    threads.swap(threads_);  // no thread starts while closing
  }
  for (auto& thread : threads) thread.join();
  std::lock_guard<std::mutex> lock(mutex_);
  closing_ = false;
  queued_.store(queue_.size(), std::memory_order_release);
}

void WorkerPool::spin(std::unique_lock<std::mutex>& lock) {
  // One looking worker is enough for the next job; more would only take the processor from the work.
  if (!queue_.empty() || closing_ || spinning_ > 0) return;
  ++spinning_;
  lock.unlock();
  const auto until = std::chrono::steady_clock::now() + kSpin;
  while (queued_.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();  // on a busy machine the others run meanwhile
  }
  lock.lock();
  --spinning_;
}

void WorkerPool::work() {
  currentPool = this;
  platform::SigpipeBlock writesMayFail;  // a peer that closes early fails a write, not the process
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    spin(lock);
    // Threads started under a higher limit stay, but no more jobs than the limit run at once.
    wake_.wait(lock, [this] { return (!queue_.empty() && running_ < maxThreads_) || closing_; });
    --idle_;
    if (queue_.empty()) break;
    ++running_;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    queued_.store(queue_.size(), std::memory_order_release);
    lock.unlock();
    try {
      job();
    } catch (...) {
    }
    job = nullptr;
    lock.lock();
    --running_;
    if (windingDown) {
      windingDown = false;
      windingDown_.fetch_sub(1, std::memory_order_relaxed);
    }
  }
  currentPool = nullptr;
}

}  // namespace netkernel
