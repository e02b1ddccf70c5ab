#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class QThread;

// The extractor of one archive. It lives on a thread of its own, started by the constructor; setZipFile
// hands it the archive, which it unpacks there (ZipExtraction) and reports through its signals. The
// thread ends with the archive. Deleting the extractor stops the extraction before the next entry or
// chunk and joins the thread.
class LumZiper : public QObject {
  Q_OBJECT

 public:
  explicit LumZiper(QObject* parent = nullptr);
  ~LumZiper() override;

  // keptPaths: files no entry may write over (the archive itself always is one).
  void setZipFile(const QString& archivePath, const QString& targetDir, const QStringList& keptPaths = {});
  void stop();
  bool needsExtract(const QString& archivePath, const QString& targetDir);

  QThread* workerThread() const { return m_thread; }

 signals:
  void sigExtract();
  void sigProgress(int progress);
  void sigError(int errCode, QString errMsg);
  void sigFinished();

 public slots:
  void onExtract();
  void onError(int errCode, QString errMsg);

 private:
  QThread* m_thread = nullptr;
  QString m_archivePath;
  QString m_targetDir;
  QStringList m_keptPaths;
  int m_lastError = 0;
  QString m_lastMessage;
  std::atomic<bool> m_stop{false};
};
