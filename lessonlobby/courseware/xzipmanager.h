#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class LumZiper;
class xZiperObj;
class xZipManager;

// One queued archive.
struct ZipTask {
  LumZiper* extractor = nullptr;     // in the object's copy: made by start
  xZiperObj* ziperObject = nullptr;  // in the manager's copy
  QString archivePath;
  QString targetDir;
  QStringList keptPaths;  // files no entry may write over
  int index = 0;
  xZipManager* manager = nullptr;
  bool started = false;  // in the object's copy: active
};

// Unpacks a queue of archives one after another and sums their progress into one percentage. Every
// signal comes on the GUI thread. Deleting the manager stops the running extraction and joins its thread.
class xZipManager : public QObject {
  Q_OBJECT

 public:
  explicit xZipManager(QObject* parent = nullptr);
  ~xZipManager() override;

  void addZip(const QString& archivePath, const QString& targetDir, const QStringList& keptPaths = {});
  // Starts the head of the queue; an empty queue is finished at once. A queue already started is left
  // as it runs.
  void startZip();

 signals:
  void finishZip();
  void zipError(int errCode, QString errMsg, int nIndex);
  void dataProgress(qlonglong progress);

 public slots:
  void onZipFinish(int iIndex);
  void onZipProgress(qlonglong total, int iIndex);

 private:
  ZipTask* find(int index) const;

  QList<ZipTask*> m_queue;
  int m_nextIndex = 0;
  int m_taskCount = 0;
};
