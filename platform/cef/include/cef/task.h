#pragma once

#include "cef/refcount.h"

#include <functional>

// The engine's named threads and task posting. The UI thread is whatever runner the host installed for
// it (the Qt GUI thread once the Qt adapter runs); the IO thread is one thread of the stand-in that runs
// its tasks one at a time, in the order they were posted (cef/taskrunners.h).
enum cef_thread_id_t {
  TID_UI,
  TID_IO,
};
typedef cef_thread_id_t CefThreadId;

class CefTask : public virtual CefBaseRefCounted {
 public:
  virtual void Execute() = 0;
};

// False when the thread does not run (no runner installed, or stopped); the task is then released.
bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task);
bool CefCurrentlyOn(CefThreadId thread_id);

// A task that runs the function.
CefRefPtr<CefTask> CefCreateClosureTask(std::function<void()> closure);
