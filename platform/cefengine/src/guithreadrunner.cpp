/*
 * Posts tasks to the Qt application object's event queue, so they run on its thread. One mutex
 * guards the stop flag, so no task is posted once Stop returns.
 */
#include "guithreadrunner.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace cefstandin {

bool GuiThreadRunner::PostTask(CefRefPtr<CefTask> task) {
  if (!task) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  QCoreApplication* application = QCoreApplication::instance();
  if (stopped_ || !application) return false;
  return QMetaObject::invokeMethod(application, [task] { task->Execute(); }, Qt::QueuedConnection);
}

bool GuiThreadRunner::RunsTasksOnCurrentThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  QCoreApplication* application = QCoreApplication::instance();
  return !stopped_ && application && QThread::currentThread() == application->thread();
}

void GuiThreadRunner::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
}

}  // namespace cefstandin
