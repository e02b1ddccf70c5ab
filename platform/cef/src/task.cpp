/*
 * Keeps two task runner slots, one for the IO thread and one shared by every other thread id, and
 * posts tasks and checks the current thread through whichever runner is installed.
 * DedicatedThreadRunner runs one worker thread that takes tasks in order from a queue. The queue
 * lives in state shared with that thread, so the thread can outlive the runner object. A registry
 * mutex guards the slots; StartIoThread installs a dedicated IO runner once, and StopIoThread
 * drains it and removes it.
 */
#include "cef/task.h"

#include "cef/taskrunners.h"

#include <pthread.h>

#include <cstdio>
#include <exception>

namespace cefstandin {

namespace {

std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<TaskRunner>& slot(CefThreadId thread_id) {
  static std::shared_ptr<TaskRunner> runners[2];
  // Every id other than TID_IO maps to slot 0, so installing a runner for one such id installs it
  // for all of them.
  return runners[thread_id == TID_IO ? 1 : 0];
}

class ClosureTask : public CefTask {
 public:
  explicit ClosureTask(std::function<void()> closure) : closure_(std::move(closure)) {}
  void Execute() override {
    // An empty closure makes the task do nothing.
    if (closure_) closure_();
  }

 private:
  std::function<void()> closure_;
  IMPLEMENT_REFCOUNTING(ClosureTask);
};

}  // namespace

DedicatedThreadRunner::DedicatedThreadRunner(std::string name) : state_(std::make_shared<State>()) {
  state_->name = std::move(name);
  // The thread captures the shared state rather than this, so the queue stays alive if the runner
  // is destroyed while the thread is detached.
  thread_ = std::thread([state = state_] { Run(state); });
  threadId_ = thread_.get_id();
}

DedicatedThreadRunner::~DedicatedThreadRunner() {
  Stop();
  // Stop joins unless it runs on the worker itself; in that case the thread is detached and
  // finishes alone on the shared state.
  if (thread_.joinable()) thread_.detach();
}

bool DedicatedThreadRunner::PostTask(CefRefPtr<CefTask> task) {
  if (!task) return false;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Once stopping, new tasks are refused with false, while tasks already queued still run.
    if (state_->stopping) return false;
    state_->queue.push_back(std::move(task));
  }
  state_->wake.notify_one();
  return true;
}

bool DedicatedThreadRunner::RunsTasksOnCurrentThread() const { return std::this_thread::get_id() == threadId_; }

void DedicatedThreadRunner::Stop() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_one();
  if (thread_.joinable() && !RunsTasksOnCurrentThread()) thread_.join();
}

void DedicatedThreadRunner::Run(const std::shared_ptr<State>& state) {
  // Linux thread names hold at most 15 characters plus the terminator, hence the cut.
  pthread_setname_np(pthread_self(), state->name.substr(0, 15).c_str());
  for (;;) {
    CefRefPtr<CefTask> task;
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
      // The thread returns only when the queue is empty, so after a stop every task already queued
      // runs first.
      if (state->queue.empty()) return;
      task = std::move(state->queue.front());
      state->queue.pop_front();
    }
    // A failing task must not take the thread, and every later task, with it.
    try {
      task->Execute();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[%s] task failed: %s\n", state->name.c_str(), e.what());
    } catch (...) {
      std::fprintf(stderr, "[%s] task failed\n", state->name.c_str());
    }
  }
}

void SetTaskRunner(CefThreadId thread_id, std::shared_ptr<TaskRunner> runner) {
  std::shared_ptr<TaskRunner> previous;
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    // The old runner moves into previous and is destroyed when this function returns, after the
    // lock is released.
    previous = std::exchange(slot(thread_id), std::move(runner));
  }
  // The previous runner is released outside the lock: its destructor may wait for its own tasks, which
  // may post.
}

std::shared_ptr<TaskRunner> GetTaskRunner(CefThreadId thread_id) {
  std::lock_guard<std::mutex> lock(registryMutex());
  return slot(thread_id);
}

void StartIoThread() {
  std::lock_guard<std::mutex> lock(registryMutex());
  // Installs only into an empty slot, so a second call keeps the existing runner, as does a runner
  // installed earlier by SetTaskRunner.
  if (!slot(TID_IO)) slot(TID_IO) = std::make_shared<DedicatedThreadRunner>("CefIO");
}

void StopIoThread() {
  // The runner stays installed while it finishes its tasks, so they still find themselves on the IO
  // thread; it refuses new ones meanwhile.
  std::shared_ptr<TaskRunner> runner = GetTaskRunner(TID_IO);
  // The runner is stopped without the registry lock held, so draining tasks that call
  // GetTaskRunner or CefPostTask do not block on it; a runner that is not dedicated is only
  // removed.
  if (auto* dedicated = dynamic_cast<DedicatedThreadRunner*>(runner.get())) dedicated->Stop();
  std::lock_guard<std::mutex> lock(registryMutex());
  // Clears the slot only if no other runner was installed in the meantime.
  if (slot(TID_IO) == runner) slot(TID_IO).reset();
}

}  // namespace cefstandin

bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task) {
  std::shared_ptr<cefstandin::TaskRunner> runner = cefstandin::GetTaskRunner(thread_id);
  // Fails when no runner is installed, when the task is null, or when the runner refuses it.
  return runner && task && runner->PostTask(std::move(task));
}

bool CefCurrentlyOn(CefThreadId thread_id) {
  std::shared_ptr<cefstandin::TaskRunner> runner = cefstandin::GetTaskRunner(thread_id);
  return runner && runner->RunsTasksOnCurrentThread();
}

CefRefPtr<CefTask> CefCreateClosureTask(std::function<void()> closure) {
  return new cefstandin::ClosureTask(std::move(closure));
}
