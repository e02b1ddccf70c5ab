#pragma once

#include "connectionsettings.h"
#include "deadlinewatch.h"
#include "netkernel/asynchttp.h"
#include "platform/printabletext.h"
#include "taskcontrol.h"
#include "taskfailure.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace netkernel {

// The caller's event object of one task, owned by the task: every call is guarded (skipped when the
// event says it is no longer alive or the core tears down silently at exit; exceptions stay inside),
// and the object is deleted with the task, after its final callback.
class TaskEvent {
 public:
  TaskEvent(IXAsyncHttpEvent* event, const std::atomic<bool>* quiet) : event_(event), quiet_(quiet) {}
  ~TaskEvent();
  TaskEvent(const TaskEvent&) = delete;
  TaskEvent& operator=(const TaskEvent&) = delete;

  template <class Call>
  void call(Call&& call) {
    if (!event_ || (quiet_ && quiet_->load())) return;
    try {
      if (event_->isEventAlive()) call(*event_);
    } catch (...) {
    }
  }

 private:
  IXAsyncHttpEvent* event_;
  const std::atomic<bool>* quiet_;
};

// The core around its tasks.
class TaskOwner {
 public:
  // The task leaves the core's table (before its final callback).
  virtual void taskEnded(int taskId) = 0;
  virtual void taskLog(int level, const std::string& text) = 0;

 protected:
  ~TaskOwner() = default;
};

// What a task needs of the core around it.
struct TaskHooks {
  TaskOwner* owner = nullptr;
  const std::atomic<int>* logFloor = nullptr;  // the lowest level anyone reads (above every level: none)
  const std::atomic<bool>* quiet = nullptr;
  DeadlineWatch* deadlines = nullptr;
};

// One queued task: runs on a worker thread and ends with exactly one final callback. It carries its own
// stop switch, which the core's table of running tasks shares (see controlOf).
class NetTask {
 public:
  NetTask(int id, ConnectionSettings settings, IXAsyncHttpEvent* event, TaskHooks hooks);
  virtual ~NetTask() = default;
  NetTask(const NetTask&) = delete;
  NetTask& operator=(const NetTask&) = delete;

  void run();
  int id() const { return control_.id(); }
  // The stop switch of a task, kept alive with it.
  template <class Task>
  static std::shared_ptr<TaskControl> controlOf(const std::shared_ptr<Task>& task) {
    return std::shared_ptr<TaskControl>(task, &static_cast<NetTask&>(*task).control_);
  }

 protected:
  // Runs the task; calls end() and then the final callback on every road.
  virtual void execute() = 0;

  TaskControl& control() { return control_; }
  const ConnectionSettings& settings() const { return settings_; }
  TaskEvent& event() { return event_; }
  void log(int level, const std::string& text) const;
  // False when a line of the level would go nowhere (so that it need not be written).
  bool logs(int level) const { return !hooks_.logFloor || level >= hooks_.logFloor->load(std::memory_order_relaxed); }
  // The exchange's own lines (redirects, retries), passed to the event's onHttpLog.
  std::function<void(const std::string&)> eventLog();
  void end(const std::string& outcome);
  // Throws the cancellation when the task has been stopped.
  void checkStopped() const;
  // Bounds the task's whole time from now on while the guard lives: when it is up, the task's waits end
  // and its failure reads as a time-out. The guard stays where it is made.
  DeadlineWatch::Guard limitWholeTime(int ms);
  // The road of a download or upload: its start callback, the work filling the result, and exactly one
  // finish callback with the result (success, or the failure the work ended in).
  template <class Result, class Work>
  void runTransfer(const std::string& startLine, void (IXAsyncHttpEvent::*started)(int),
                   void (IXAsyncHttpEvent::*finished)(int, const Result&), Work work);

 private:
  TaskControl control_;
  ConnectionSettings settings_;
  TaskHooks hooks_;
  TaskEvent event_;
  bool ended_ = false;
};

template <class Result, class Work>
void NetTask::runTransfer(const std::string& startLine, void (IXAsyncHttpEvent::*started)(int),
                          void (IXAsyncHttpEvent::*finished)(int, const Result&), Work work) {
  Result result;
  try {
    checkStopped();
    log(0, startLine);
    event().call([&](IXAsyncHttpEvent& e) { (e.*started)(id()); });
    work(result);
    result.success = true;
  } catch (...) {
    const TaskFailure failure = currentFailure(control().stopped(), true);
    result.success = false;
    result.errNo = failure.code();
    result.errMsg = platform::printableText(failure.message());  // it may carry a peer's text (a status reason)
  }
  end(result.success ? "done" : "failed: " + result.errMsg);
  event().call([&](IXAsyncHttpEvent& e) { (e.*finished)(id(), result); });
}

// Turns bytes done into onProgress calls: one per whole percent when the total is known, one per MiB
// otherwise, and one for the final count.
class ProgressReporter {
 public:
  ProgressReporter(TaskEvent& event, int taskId, int64_t total) : event_(event), taskId_(taskId), total_(total) {}
  void advance(int64_t done);
  void finish(int64_t done);

 private:
  void report(int64_t done);

  TaskEvent& event_;
  int taskId_;
  int64_t total_;
  int64_t lastStep_ = -1;
  int64_t lastReported_ = -1;
};

// GET and POST: the reply body in memory, then onHttpSuccess (2xx) or onHttpFailed.
class RequestTask : public NetTask {
 public:
  RequestTask(int id, ConnectionSettings settings, IXAsyncHttpEvent* event, TaskHooks hooks, std::string method,
              std::string url, std::string body, XHttpRequestOptions options);

 protected:
  void execute() override;

 private:
  struct Outcome;
  Outcome exchange();

  std::string method_;
  std::string url_;
  std::string body_;
  XHttpRequestOptions options_;
};

class DownloadTask : public NetTask {
 public:
  DownloadTask(int id, ConnectionSettings settings, IXAsyncHttpEvent* event, TaskHooks hooks,
               XHttpDownloadParam param);

 protected:
  void execute() override;

 private:
  void transfer(NetKernel::XHttpDownloadResult& result);

  XHttpDownloadParam param_;
};

class UploadTask : public NetTask {
 public:
  UploadTask(int id, ConnectionSettings settings, IXAsyncHttpEvent* event, TaskHooks hooks, XHttpUploadParam param);

 protected:
  void execute() override;

 private:
  void transfer(NetKernel::XHttpUploadResult& result);

  XHttpUploadParam param_;
};

// Reads a whole reply body into memory, up to a limit that protects the process from endless replies.
class HttpExchange;
std::string readWholeBody(HttpExchange& exchange, const TaskControl& control);

}  // namespace netkernel
