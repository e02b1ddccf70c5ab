#pragma once

#include "cef/taskrunners.h"

#include <mutex>

// The engine's UI thread is the Qt GUI thread: tasks go to the application object's event queue.
namespace cefstandin {

class GuiThreadRunner final : public TaskRunner {
 public:
  bool PostTask(CefRefPtr<CefTask> task) override;
  bool RunsTasksOnCurrentThread() const override;
  // Takes no more tasks; those already queued are dropped with the application's queue.
  void Stop();

 private:
  mutable std::mutex mutex_;
  bool stopped_ = false;
};

}  // namespace cefstandin
