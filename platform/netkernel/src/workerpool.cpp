#include "workerpool.h"

#include "platform/sigpipe.h"

#include <algorithm>

namespace netkernel {
namespace {

thread_local const WorkerPool* currentPool = nullptr;

}  // namespace

void WorkerPool::setMaxThreads(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  maxThreads_ = std::max(1, count);
}

bool WorkerPool::post(Job job) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closing_) return false;
  queue_.push_back(std::move(job));
  if (static_cast<int>(queue_.size()) > idle_ && static_cast<int>(threads_.size()) < maxThreads_) {
    threads_.emplace_back([this] { work(); });
  } else {
    wake_.notify_one();
  }
  return true;
}

bool WorkerPool::onWorkerThread() const { return currentPool == this; }

void WorkerPool::shutdown() {
  if (onWorkerThread()) return;
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    wake_.notify_all();
    threads.swap(threads_);  // no thread starts while closing
  }
  for (auto& thread : threads) thread.join();
  std::lock_guard<std::mutex> lock(mutex_);
  closing_ = false;
}

void WorkerPool::work() {
  currentPool = this;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return !queue_.empty() || closing_; });
    --idle_;
    if (queue_.empty()) break;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      platform::SigpipeBlock writesMayFail;  // a peer that closes early fails a write, not the process
      job();
    } catch (...) {
    }
    job = nullptr;
    lock.lock();
  }
  currentPool = nullptr;
}

}  // namespace netkernel
