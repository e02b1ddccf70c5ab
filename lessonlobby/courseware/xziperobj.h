#pragma once

#include "xzipmanager.h"

#include <QObject>

// One queued archive: makes its extractor and passes the extractor's reports on, tagged with the
// archive's index, on the GUI thread. Deleting it deletes the extractor (stop and join).
class xZiperObj : public QObject {
  Q_OBJECT

 public:
  explicit xZiperObj(const ZipTask& task);
  ~xZiperObj() override;

  void start();
  bool isActive() const { return m_task.started; }

 signals:
  void sigZipFinish(int iIndex);
  void sigZipError(int nHttpRet, QString errMsg, int iIndex);
  void sigZipProgress(qlonglong progress, int iIndex);

 private:
  ZipTask m_task;
};
