/*
 * Runs one archive's extraction on a worker thread of its own. The constructor moves the object
 * onto that thread and starts it; setZipFile stores the paths and posts sigExtract; onExtract then
 * runs ZipExtraction on the worker, passing progress and errors out as signals, and quits the
 * thread when done. The destructor raises the stop flag that ZipExtraction polls, then joins the
 * thread.
 */
#include "lumziper.h"

#include "logline.h"
#include "zipextraction.h"

#include <QThread>

LumZiper::LumZiper(QObject* parent) : QObject(parent) {
  m_thread = new QThread;
  m_thread->setObjectName(QStringLiteral("LumZiper"));
  moveToThread(m_thread);
  // Queued, so onExtract runs on the worker's event loop, not on the thread that called
  // setZipFile.
  connect(this, &LumZiper::sigExtract, this, &LumZiper::onExtract, Qt::QueuedConnection);
  // Kept on the worker as the error is raised, before its thread ends with the archive.
  connect(this, &LumZiper::sigError, this, &LumZiper::onError, Qt::DirectConnection);
  m_thread->start(QThread::InheritPriority);
}

LumZiper::~LumZiper() {
  // Set before quit and wait, so a running extraction returns at its next check instead of holding
  // wait until the whole archive is written.
  m_stop = true;
  m_thread->quit();
  m_thread->wait();
  delete m_thread;
}

void LumZiper::setZipFile(const QString& archivePath, const QString& targetDir, const QStringList& keptPaths) {
  m_archivePath = archivePath;
  m_targetDir = targetDir;
  m_keptPaths = keptPaths;
  emit sigExtract();
}

void LumZiper::stop() { m_stop = true; }

bool LumZiper::needsExtract(const QString& archivePath, const QString& targetDir) {
  return ZipExtraction::needsExtract(archivePath, targetDir);
}

void LumZiper::onExtract() {
  ZipExtraction extraction(m_archivePath, m_targetDir, m_stop, m_keptPaths);
  const ZipExtraction::Outcome outcome =
      extraction.run([this](int percent) { emit sigProgress(percent); },
                     [this](int code, const QString& message) {
                       LUM_LOG_WARNING("LumZiper", "onExtract", __LINE__) << code << message;
                       emit sigError(code, message);
                     });
  if (outcome == ZipExtraction::Outcome::Finished) emit sigFinished();
  m_thread->quit();
}

void LumZiper::onError(int errCode, QString errMsg) {
  m_lastError = errCode;
  m_lastMessage = errMsg;
}
