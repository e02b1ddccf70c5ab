#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace netkernel {

// The core's worker threads: a queue of jobs and up to maxThreads threads, started as the queue needs
// them.
class WorkerPool {
 public:
  using Job = std::function<void()>;

  explicit WorkerPool(int maxThreads) : maxThreads_(maxThreads) {}
  ~WorkerPool() { shutdown(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // At most count jobs run at once from now on (threads started under a higher limit stay, idle).
  void setMaxThreads(int count);
  // Queues a job; false (the job not taken) while the pool shuts down.
  bool post(Job job);
  // Lets the workers run every queued job, then joins them. Afterwards the pool takes jobs again.
  // Does nothing on a worker thread (a thread cannot join itself).
  void shutdown();
  bool onWorkerThread() const;
  // Said by a job on a worker thread once only its own clean-up remains (its final callback made): a job
  // posted from then on is left to this worker, which looks at the queue next, instead of waking another.
  static void jobWindingDown();

 private:
  void work();
  // Looks for a job for a short while without sleeping (mutex_ held by lock, released meanwhile): a
  // caller that sends its next request as soon as it has its answer finds the worker awake.
  void spin(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::atomic<size_t> queued_{0};  // queue_.size() for the spinning workers, which hold no lock
  std::vector<std::thread> threads_;
  int idle_ = 0;      // threads waiting for a job, spinning or asleep
  int spinning_ = 0;  // of those, the ones that look for a job before they sleep
  int running_ = 0;   // jobs running: at most maxThreads_, but while the pool shuts down
  // Workers about to look at the queue, their jobs but for clean-up done: raised by the worker alone,
  // lowered under mutex_.
  std::atomic<int> windingDown_{0};
  int maxThreads_;
  bool closing_ = false;
};

}  // namespace netkernel
