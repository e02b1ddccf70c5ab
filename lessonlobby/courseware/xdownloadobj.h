#pragma once

#include "xdownloadmgr.h"

#include <QObject>
#include <QString>

// One attempt at downloading a queued file: starts the core's download task and turns the task's events
// (notification 100) into signals to its manager. It acts only on events that carry its own task id, so
// two managers downloading at once each hear their own file. Deleting it stops its task.
class xDownLoadObj : public QObject {
  Q_OBJECT

 public:
  explicit xDownLoadObj(const DownloadTask& task);
  ~xDownLoadObj() override;

  void DowndloadFile();
  // Leaves notification 100, stops the task and becomes inactive.
  void stop();

  QString taskId() const { return m_task.taskId; }
  bool isActive() const { return m_task.started; }

  Q_INVOKABLE void notified(int notificationId, int ret, QString value);

 signals:
  void sigDownloadFinish(int iIndex);
  void sigDownloadError(int nHttpRet, int iIndex);
  void sigDownloadProgress(qlonglong recv, qlonglong total, int iIndex);

 public slots:
  void finishDownload();
  void downloadError(int nHttpRet);
  void dataProgress(qlonglong recv, qlonglong total);

 private:
  DownloadTask m_task;
};
