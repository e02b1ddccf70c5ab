#pragma once

#include "cef/task.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// What runs the tasks of the engine's named threads. The IO runner belongs to the stand-in; the UI runner
// is installed by whoever owns the UI thread (the Qt adapter; tests use a DedicatedThreadRunner).
namespace cefstandin {

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // False when the runner takes no more tasks.
  virtual bool PostTask(CefRefPtr<CefTask> task) = 0;
  virtual bool RunsTasksOnCurrentThread() const = 0;
};

// One thread of its own that runs tasks one at a time, in posting order.
class DedicatedThreadRunner final : public TaskRunner {
 public:
  explicit DedicatedThreadRunner(std::string name);
  ~DedicatedThreadRunner() override;

  bool PostTask(CefRefPtr<CefTask> task) override;
  bool RunsTasksOnCurrentThread() const override;

  // Takes no more tasks, runs those already posted, and ends the thread. Called from a task of this
  // runner, it ends the thread without waiting for it.
  void Stop();

 private:
  // Shared with the thread, which may outlive the runner when the runner is dropped by its own task.
  struct State {
    std::string name;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<CefRefPtr<CefTask>> queue;
    bool stopping = false;
  };
  static void Run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::thread thread_;
  std::thread::id threadId_;
};

// Installs (or, with none, removes) the runner of a named thread.
void SetTaskRunner(CefThreadId thread_id, std::shared_ptr<TaskRunner> runner);
std::shared_ptr<TaskRunner> GetTaskRunner(CefThreadId thread_id);

// Starts the IO thread when it does not run yet; called at engine start-up.
void StartIoThread();
// Stops the IO thread after its posted tasks have run; called at engine shutdown.
void StopIoThread();

}  // namespace cefstandin
