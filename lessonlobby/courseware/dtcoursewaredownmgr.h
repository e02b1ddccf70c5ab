#pragma once

#include "coursewareitem.h"

#include <QDateTime>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class xDownloadMgr;
class xZipManager;

// The phase a courseware signal refers to.
enum COURSEWAVETYPE { COURSEWAVE_DOWNLOAD = 1, COURSEWAVE_UNZIP = 2 };
Q_DECLARE_METATYPE(COURSEWAVETYPE)

// Makes every courseware archive of the lesson lie unpacked in the local cache: checks which items are
// complete, downloads the others one after another and unpacks them one after another, reporting each
// phase through its three signals. One manager serves one request, on the GUI thread.
//
// An item is complete when its required files lie anywhere under its folder and its stamp file
// (<item folder>/<md5>, the time it was unpacked, "yyyy-MM-dd hh:mm:ss") exists; the stamp is written
// only once an item unpacked without any error, so an unpacking cut short, or one that left out an
// unreadable entry, is done again at the next check. Deleting the manager stops its downloads and its
// extraction at once.
class DTCourseWareDownMgr : public QObject {
  Q_OBJECT

 public:
  explicit DTCourseWareDownMgr(QObject* parent = nullptr);
  ~DTCourseWareDownMgr() override;

  void setCourseWareMap(const QMap<QString, CourseWareItem>& items);
  // True when every held item is complete; otherwise the incomplete items' folders are emptied and
  // their downloads queued (the first one starts at once).
  bool isComplete();
  // Unpacks every held item; ignored while an unpacking of this manager runs.
  void startUnzip();

  // Removes the sub-folders of folder whose stamp and creation are both older than three days.
  void ClearCourseResource(const QString& folder);
  void ClearCourseResource(const QString& folder, const QDateTime& now);

  // The names that must lie under the folder of an item of the type ("" for an unknown type: never found).
  static QStringList requiredFiles(int fileType);
  static QString stampPath(const CourseWareItem& item) { return item.folder + item.md5; }
  static bool itemComplete(const CourseWareItem& item);
  // Whether an unpacking error stops the unpacking: every one but -7 (one entry unreadable), after which
  // the queue goes on and the phase can still finish.
  static bool stopsUnpacking(int code) { return code != -7; }
  // The folders the retention clean-up looks at: the courseware folder and the two "FEResource" ones.
  static QStringList cacheRoots();

 signals:
  void sigFinish(COURSEWAVETYPE type);
  void sigError(COURSEWAVETYPE type, int nErrCode, QString errMsg);
  void sigProgress(COURSEWAVETYPE type, int nRecByte, int nTotalByte);

 public slots:
  void onDownloadFinish();
  void onDownloadError(int error);
  void onDownloadProgress(qlonglong recv, qlonglong total);

 private:
  void onZipError(int code, const QString& message, int index);
  void onZipFinished();
  void discardContent(int index);

  QMap<QString, CourseWareItem> m_items;
  xZipManager* m_zipManager = nullptr;
  xDownloadMgr* m_downloadMgr = nullptr;
  qint64 m_retention = 259200;
  bool m_unzipping = false;
  QVector<CourseWareItem> m_unzipItems;  // by the unzip queue's index
  QSet<int> m_failedUnzips;
};
