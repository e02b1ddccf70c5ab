/*
 * Queues archives as ZipTask records, each with an xZiperObj that owns its extraction. startZip
 * starts the head; each finish removes the head and starts the next, so one archive unpacks at a
 * time. Errors are passed on with the archive's index but do not move the queue; only a finish
 * does.
 */
#include "xzipmanager.h"

#include "xziperobj.h"

xZipManager::xZipManager(QObject* parent) : QObject(parent) {}

xZipManager::~xZipManager() {
  for (ZipTask* task : m_queue) {
    delete task->ziperObject;
    delete task;
  }
  m_queue.clear();
}

void xZipManager::addZip(const QString& archivePath, const QString& targetDir, const QStringList& keptPaths) {
  auto* task = new ZipTask;
  task->archivePath = archivePath;
  task->targetDir = targetDir;
  task->keptPaths = keptPaths;
  task->index = m_nextIndex++;
  task->manager = this;
  task->ziperObject = new xZiperObj(*task);
  connect(task->ziperObject, &xZiperObj::sigZipProgress, this, &xZipManager::onZipProgress);
  connect(task->ziperObject, &xZiperObj::sigZipError, this,
          [this](int code, const QString& message, int index) { emit zipError(code, message, index); });
  connect(task->ziperObject, &xZiperObj::sigZipFinish, this, &xZipManager::onZipFinish);
  m_queue.append(task);
  // m_taskCount is the queue length at the last add and is not reduced as archives finish, so each
  // archive's share of the progress stays fixed.
  m_taskCount = m_queue.size();
}

void xZipManager::startZip() {
  if (m_queue.isEmpty()) {
    emit finishZip();
    return;
  }
  xZiperObj* head = m_queue.first()->ziperObject;
  if (!head->isActive()) head->start();
}

ZipTask* xZipManager::find(int index) const {
  for (ZipTask* task : m_queue) {
    if (task->index == index) return task;
  }
  return nullptr;
}

void xZipManager::onZipFinish(int iIndex) {
  ZipTask* task = find(iIndex);
  if (!task) return;
  m_queue.removeOne(task);
  delete task;  // its object deletes itself once its extractor has finished
  if (m_queue.isEmpty()) {
    emit finishZip();
    return;
  }
  m_queue.first()->ziperObject->start();
}

void xZipManager::onZipProgress(qlonglong total, int iIndex) {
  const float c = static_cast<float>(static_cast<int>(total));
  const float n = static_cast<float>(m_taskCount);
  const float overall = iIndex >= 1 ? static_cast<float>(iIndex) / n * 100.0f + (1.0f / n) * c
                                    : static_cast<float>(iIndex + 1) / n * c;
  emit dataProgress(static_cast<qlonglong>(overall));
}
