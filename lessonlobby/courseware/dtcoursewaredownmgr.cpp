#include "dtcoursewaredownmgr.h"

#include "comfunction.h"
#include "logline.h"
#include "platform/maskedtext.h"
#include "xdownloadmgr.h"
#include "xzipmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const char kManagerModule[] = "LumCourseResourceManager";
const char kStampFormat[] = "yyyy-MM-dd hh:mm:ss";
}  // namespace

DTCourseWareDownMgr::DTCourseWareDownMgr(QObject* parent) : QObject(parent) {
  qRegisterMetaType<COURSEWAVETYPE>("COURSEWAVETYPE");
  for (const QString& root : cacheRoots()) ClearCourseResource(root);
  m_downloadMgr = new xDownloadMgr(nullptr);
  connect(m_downloadMgr, &xDownloadMgr::finishDownload, this, &DTCourseWareDownMgr::onDownloadFinish);
  connect(m_downloadMgr, &xDownloadMgr::downloadError, this, &DTCourseWareDownMgr::onDownloadError);
  connect(m_downloadMgr, &xDownloadMgr::dataProgress, this, &DTCourseWareDownMgr::onDownloadProgress);
}

DTCourseWareDownMgr::~DTCourseWareDownMgr() {
  // At once rather than later: the downloads stop and the extraction's thread is joined before this
  // manager is gone, so a new manager never meets a half-written item still being written.
  delete m_zipManager;
  delete m_downloadMgr;
}

QStringList DTCourseWareDownMgr::cacheRoots() {
  const QString data = ComFunction::appDataDir();
  return {ComFunction::coursewareDir(), data + "FEResource/static/", data + "FEResource/iframe/"};
}

QStringList DTCourseWareDownMgr::requiredFiles(int fileType) {
  switch (fileType) {
    case 1:
      return {"index.html", "resourceMap.json", "cw_coursewaredetail.json"};
    case 2:
      return {"config.json"};
    case 3:
    case 4:
      return {"index.html"};
    case 5:
      return {"classroom.html"};
    default:
      return {QString()};
  }
}

bool DTCourseWareDownMgr::itemComplete(const CourseWareItem& item) {
  bool complete = true;
  for (const QString& name : requiredFiles(item.fileType)) {
    if (ComFunction::findFileRecursive(item.folder, name).isEmpty()) complete = false;  // all are searched
  }
  return complete && QFileInfo(stampPath(item)).isFile();
}

void DTCourseWareDownMgr::setCourseWareMap(const QMap<QString, CourseWareItem>& items) { m_items = items; }

bool DTCourseWareDownMgr::isComplete() {
  for (auto it = m_items.begin(); it != m_items.end();) {
    if (itemComplete(it.value())) {
      it = m_items.erase(it);
    } else {
      ++it;
    }
  }
  for (const CourseWareItem& item : m_items) {
    const QString folder = QFileInfo(item.archivePath).absolutePath();
    ComFunction::DelDir(folder);
    QDir().mkpath(folder);
    LUM_LOG_INFO(kManagerModule, "isComplete", __LINE__)
        << "download" << platform::maskedForLog(item.url) << "to" << item.archivePath;
    m_downloadMgr->addDownload(item.url, item.archivePath);
  }
  return m_items.isEmpty();
}

void DTCourseWareDownMgr::startUnzip() {
  if (m_unzipping) {
    LUM_LOG_WARNING(kManagerModule, "startUnzip", __LINE__) << "unzip already running";
    return;
  }
  // An earlier unpacking of this manager has finished or halted, and its threads have ended; it may be
  // the sender of the signal being handled.
  if (m_zipManager) m_zipManager->deleteLater();
  m_zipManager = new xZipManager(nullptr);
  connect(m_zipManager, &xZipManager::dataProgress, this,
          [this](qlonglong progress) { emit sigProgress(COURSEWAVE_UNZIP, static_cast<int>(progress), 0); });
  connect(m_zipManager, &xZipManager::zipError, this, &DTCourseWareDownMgr::onZipError);
  connect(m_zipManager, &xZipManager::finishZip, this, &DTCourseWareDownMgr::onZipFinished);
  m_unzipItems.clear();
  m_failedUnzips.clear();
  for (const CourseWareItem& item : m_items) {
    m_unzipItems.push_back(item);
    m_zipManager->addZip(item.archivePath, item.contentFolder(), {stampPath(item)});
  }
  m_unzipping = true;
  m_zipManager->startZip();
}

void DTCourseWareDownMgr::onZipError(int code, const QString& message, int index) {
  m_failedUnzips.insert(index);
  if (stopsUnpacking(code)) {
    m_unzipping = false;  // the queue has halted
    discardContent(index);
  }
  emit sigError(COURSEWAVE_UNZIP, code, message);
}

// A content folder whose unpacking stopped is no lesson, and this open ends with it: it goes at once rather
// than at the next clean-up. The extraction has ended by then.
void DTCourseWareDownMgr::discardContent(int index) {
  if (index < 0 || index >= m_unzipItems.size()) return;
  const QString folder = m_unzipItems[index].contentFolder();
  if (QFileInfo::exists(folder) && !QDir(folder).removeRecursively()) {
    LUM_LOG_WARNING(kManagerModule, "discardContent", __LINE__) << "not removed:" << folder;
  }
}

void DTCourseWareDownMgr::onZipFinished() {
  m_unzipping = false;
  const QString now = QDateTime::currentDateTime().toString(kStampFormat);
  for (int i = 0; i < m_unzipItems.size(); ++i) {
    // An item with an unreadable entry keeps the entries that were written: the classroom starts right
    // after this and opens the lesson with them. It gets no stamp, and that alone makes the next check find
    // it incomplete (its required files may all be there), delete its folder and fetch and unpack it again.
    if (m_failedUnzips.contains(i)) continue;
    QFile stamp(stampPath(m_unzipItems[i]));
    if (!stamp.open(QIODevice::WriteOnly | QIODevice::Truncate) || stamp.write(now.toUtf8()) < 0 || !stamp.flush()) {
      LUM_LOG_WARNING(kManagerModule, "onZipFinished", __LINE__) << "stamp not written:" << stamp.fileName();
    }
  }
  emit sigFinish(COURSEWAVE_UNZIP);
}

void DTCourseWareDownMgr::onDownloadFinish() {
  emit sigFinish(COURSEWAVE_DOWNLOAD);
  startUnzip();
}

void DTCourseWareDownMgr::onDownloadError(int error) { emit sigError(COURSEWAVE_DOWNLOAD, error, QString()); }

void DTCourseWareDownMgr::onDownloadProgress(qlonglong recv, qlonglong total) {
  emit sigProgress(COURSEWAVE_DOWNLOAD, static_cast<int>(recv), static_cast<int>(total));
}

void DTCourseWareDownMgr::ClearCourseResource(const QString& folder) {
  ClearCourseResource(folder, QDateTime::currentDateTime());
}

void DTCourseWareDownMgr::ClearCourseResource(const QString& folder, const QDateTime& now) {
  const QDir dir(folder);
  if (!dir.exists()) return;
  auto age = [&](const QDateTime& time) { return time.isValid() ? time.secsTo(now) : qint64(0); };
  for (const QFileInfo& entry :
       dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted)) {
    QDateTime created = entry.birthTime();
    if (!created.isValid()) created = entry.metadataChangeTime();
    QDateTime stamped = created;
    QFile stamp(entry.filePath() + "/" + entry.fileName());
    if (!entry.isSymLink() && stamp.open(QIODevice::ReadOnly | QIODevice::Text)) {
      stamped = QDateTime::fromString(QString::fromUtf8(stamp.readAll()), kStampFormat);
    }
    if (age(stamped) <= m_retention || age(created) <= m_retention) continue;
    // A link is removed itself; what it points to is not this cache's.
    const bool removed =
        entry.isSymLink() ? QFile::remove(entry.filePath()) : QDir(entry.filePath()).removeRecursively();
    if (!removed) {
      LUM_LOG_WARNING(kManagerModule, "ClearCourseResource", __LINE__) << "removeRecursively failed." << entry.filePath();
    }
  }
}
