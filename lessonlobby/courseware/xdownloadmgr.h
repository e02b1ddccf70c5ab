#pragma once

#include <QList>
#include <QObject>
#include <QString>

class xDownloadMgr;
class xDownLoadObj;

// One queued file.
struct DownloadTask {
  QString url;
  QString filePath;
  int index = 0;
  xDownloadMgr* manager = nullptr;
  qint64 received = 0;
  qint64 total = 0;
  bool retried = false;
  QString taskId;
  xDownLoadObj* downloadObject = nullptr;
  bool started = false;  // in the object's copy: active
};

// Downloads a queue of files one after another through the network core (LUMLiveNetMgr), retries each
// failed file once, sums the progress into one percentage and reports the end of the queue or its first
// final failure. GUI thread only. Deleting it stops the running download.
class xDownloadMgr : public QObject {
  Q_OBJECT

 public:
  explicit xDownloadMgr(QObject* parent = nullptr);
  ~xDownloadMgr() override;

  // The first file starts at once; an empty url is refused with downloadError(-1).
  void addDownload(const QString& url, const QString& filePath);

 signals:
  void finishDownload();
  void downloadError(int nHttpRet);
  void dataProgress(qlonglong recv, qlonglong total);

 public slots:
  void onDownloadFinish(int iIndex);
  void onDownloadError(int nHttpRet, int iIndex);
  void onDownloadProgress(qlonglong recv, qlonglong total, int iIndex);

 private:
  DownloadTask* find(int index) const;
  // Ends the object's attempt: it hears no more events, its task is stopped, and it is deleted later.
  static void endAttempt(DownloadTask& task);
  void stopAll();

  QList<DownloadTask*> m_queue;
  int m_nextIndex = 0;
  int m_taskCount = 0;
};
