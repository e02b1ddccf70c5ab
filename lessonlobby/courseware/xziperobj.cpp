#include "xziperobj.h"

#include "lumziper.h"

xZiperObj::xZiperObj(const ZipTask& task) : m_task(task) {}

xZiperObj::~xZiperObj() { delete m_task.extractor; }

void xZiperObj::start() {
  if (m_task.extractor) return;  // an object extracts once
  m_task.extractor = new LumZiper(nullptr);
  // With this object as context every report is queued to the GUI thread, in the order the worker made
  // them, and none arrives once this object is gone.
  connect(m_task.extractor, &LumZiper::sigProgress, this, [this](int progress) {
    if (m_task.started) emit sigZipProgress(static_cast<qlonglong>(progress), m_task.index);
  });
  connect(m_task.extractor, &LumZiper::sigError, this, [this](int code, const QString& message) {
    if (m_task.started) emit sigZipError(code, message, m_task.index);
  });
  connect(m_task.extractor, &LumZiper::sigFinished, this, [this] {
    if (!m_task.started) return;
    m_task.started = false;
    emit sigZipFinish(m_task.index);
    deleteLater();
  });
  m_task.started = true;
  m_task.extractor->setZipFile(m_task.archivePath, m_task.targetDir, m_task.keptPaths);
}
