/*
 * Keeps a queue of DownloadTask records, and only the head downloads, through an xDownLoadObj
 * built from a copy of the task. A finish removes the head and starts the next task. An error gets
 * one fresh attempt; a second error is reported and the queue stays where it is. Tasks are looked
 * up by the index they got when added, not by their position.
 */
#include "xdownloadmgr.h"

#include "xdownloadobj.h"

xDownloadMgr::xDownloadMgr(QObject* parent) : QObject(parent) {}

xDownloadMgr::~xDownloadMgr() {
  stopAll();
}

void xDownloadMgr::addDownload(const QString& url, const QString& filePath) {
  if (url.isEmpty()) {
    emit downloadError(-1);
    return;
  }
  auto* task = new DownloadTask;
  task->url = url;
  task->filePath = filePath;
  // Indexes keep growing over the manager's life, so an event from an attempt whose task was
  // already removed finds nothing and is dropped.
  task->index = m_nextIndex++;
  task->manager = this;
  task->downloadObject = new xDownLoadObj(*task);
  const bool first = m_queue.isEmpty();
  m_queue.append(task);
  m_taskCount = m_queue.size();
  // Only an empty queue starts the new task at once; otherwise it waits until the tasks ahead of
  // it finish.
  if (first) task->downloadObject->DowndloadFile();
}

DownloadTask* xDownloadMgr::find(int index) const {
  for (DownloadTask* task : m_queue) {
    if (task->index == index) return task;
  }
  return nullptr;
}

void xDownloadMgr::endAttempt(DownloadTask& task) {
  if (!task.downloadObject) return;
  task.downloadObject->stop();
  task.downloadObject->disconnect(task.manager);
  // The object may be the one whose signal is being handled.
  task.downloadObject->deleteLater();
  task.downloadObject = nullptr;
}

void xDownloadMgr::onDownloadFinish(int iIndex) {
  DownloadTask* task = find(iIndex);
  if (!task) return;
  endAttempt(*task);
  m_queue.removeOne(task);
  delete task;
  if (m_queue.isEmpty()) {
    emit finishDownload();
    return;
  }
  m_queue.first()->downloadObject->DowndloadFile();
}

void xDownloadMgr::onDownloadError(int nHttpRet, int iIndex) {
  DownloadTask* task = find(iIndex);
  if (!task) return;
  endAttempt(*task);
  // After the second failure the task keeps its place with no object, so nothing further starts
  // and finishDownload never comes.
  if (task->retried) {
    emit downloadError(nHttpRet);
    return;
  }
  task->retried = true;
  task->taskId.clear();
  task->downloadObject = new xDownLoadObj(*task);
  task->downloadObject->DowndloadFile();
}

void xDownloadMgr::onDownloadProgress(qlonglong recv, qlonglong total, int iIndex) {
  DownloadTask* task = find(iIndex);
  if (!task) return;
  task->received = recv;
  task->total = total;
  const float p = total > 0 ? static_cast<float>(recv) / static_cast<float>(total) * 100.0f : 0.0f;
  const float n = static_cast<float>(m_taskCount);
  // Both branches come to iIndex / n * 100 + p / n. For example, with 4 tasks, index 2 at 50%
  // gives 50 + 12.5 = 62. n is the queue length at the last addDownload.
  const float overall = iIndex >= 1 ? static_cast<float>(iIndex) / n * 100.0f + (1.0f / n) * p
                                    : static_cast<float>(iIndex + 1) / n * p;
  emit dataProgress(static_cast<qlonglong>(overall), 100);
}

void xDownloadMgr::stopAll() {
  for (DownloadTask* task : m_queue) {
    if (task->downloadObject) {
      task->downloadObject->stop();
      delete task->downloadObject;  // no handler of it runs now
      task->downloadObject = nullptr;
    }
    delete task;
  }
  m_queue.clear();
}
