/*
 * Runs one attempt at a queued download through LUMLiveNetMgr and turns the core's events into the
 * manager's signals. DowndloadFile registers for LUM_HTTP_ID_DOWNLOAD, starts the core task and
 * keeps its id; notified filters events by that id and reports progress, finish or failure with
 * the task's index. The started flag in its task copy gates every report, so once stop or a final
 * event clears it, nothing more is passed on.
 */
#include "xdownloadobj.h"

#include "cnotificationcenter.h"
#include "logline.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "platform/maskedtext.h"
#include "platform/outsidejson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

namespace {
const char kObjectModule[] = "LumCourseResourceManager";
}

xDownLoadObj::xDownLoadObj(const DownloadTask& task) : m_task(task) {}

xDownLoadObj::~xDownLoadObj() {
  CNotificationCenter::instance()->removeObserver(this);
  // An empty id or "0" means the core started no task, so there is nothing to stop.
  if (!m_task.taskId.isEmpty() && m_task.taskId != QLatin1String("0")) {
    LUMLiveNetMgr::instance()->stopDownload(m_task.taskId);
  }
}

void xDownLoadObj::DowndloadFile() {
  if (m_task.started) return;
  CNotificationCenter::instance()->removeObserver(LUM_HTTP_ID_DOWNLOAD, this);
  CNotificationCenter::instance()->addObserver(LUM_HTTP_ID_DOWNLOAD, this);
  m_task.taskId = LUMLiveNetMgr::instance()->startDownload(m_task.url, m_task.filePath, QVariantMap());
  if (m_task.manager) {
    connect(this, &xDownLoadObj::sigDownloadFinish, m_task.manager, &xDownloadMgr::onDownloadFinish);
    connect(this, &xDownLoadObj::sigDownloadError, m_task.manager, &xDownloadMgr::onDownloadError);
    connect(this, &xDownLoadObj::sigDownloadProgress, m_task.manager, &xDownloadMgr::onDownloadProgress);
  }
  m_task.started = true;
  if (m_task.taskId.isEmpty() || m_task.taskId == QLatin1String("0")) {
    // No task started, so no event will ever come: the attempt has failed. Reported from the event loop,
    // as a failure of a started task would be.
    LUM_LOG_WARNING(kObjectModule, "DowndloadFile", __LINE__)
        << "download not started:" << platform::maskedForLog(m_task.url);
    CNotificationCenter::instance()->removeObserver(LUM_HTTP_ID_DOWNLOAD, this);
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The check drops the report when stop ran before the queued call arrived, as it does
          // when the manager ends this attempt.
          if (!m_task.started) return;
          m_task.started = false;
          emit sigDownloadError(-1, m_task.index);
        },
        Qt::QueuedConnection);
  }
}

void xDownLoadObj::stop() {
  CNotificationCenter::instance()->removeObserver(LUM_HTTP_ID_DOWNLOAD, this);
  if (!m_task.taskId.isEmpty() && m_task.taskId != QLatin1String("0")) {
    LUMLiveNetMgr::instance()->stopDownload(m_task.taskId);
  }
  m_task.started = false;
}

void xDownLoadObj::notified(int notificationId, int ret, QString value) {
  if (notificationId != LUM_HTTP_ID_DOWNLOAD) return;
  if (ret != 0) {
    LUM_LOG_WARNING(kObjectModule, "notified", __LINE__) << "LUM_HTTP_ID_DOWNLOAD ret != 0";
    return;
  }
  const QJsonObject event = platform::readOutsideJson(value.toUtf8()).object();
  // Another manager's task shares the notification id.
  const QJsonValue taskId = event.value(QStringLiteral("taskId"));
  // The core sends the id as a number. It is written back as decimal text and compared with the id
  // that startDownload returned; an event without a numeric id is ignored.
  if (!taskId.isDouble() || QString::number(taskId.toVariant().toLongLong()) != m_task.taskId) return;

  const QString kind = event.value(QStringLiteral("event")).toString();
  if (kind == QLatin1String("started")) return;
  if (kind == QLatin1String("progress")) {
    const double progress = event.value(QStringLiteral("progress")).toDouble();
    // The core's percentage goes out as recv with a total of 100, so the manager's share for this
    // file is that percentage.
    emit sigDownloadProgress(static_cast<qint64>(progress), 100, m_task.index);
    return;
  }
  if (kind == QLatin1String("finished")) {
    m_task.started = false;
    // The manager handles this at once, stopping this object and deleting it later, so m_task is
    // still valid for the call below.
    emit sigDownloadFinish(m_task.index);
    LUMLiveNetMgr::instance()->stopDownload(m_task.taskId);
    return;
  }
  if (kind == QLatin1String("failed")) {
    const int errNo = event.value(QStringLiteral("errNo")).toInt();
    // A failure with errNo 207 does not end the attempt; it stays active and keeps listening.
    if (errNo == 207) return;
    m_task.started = false;
    emit sigDownloadError(errNo, m_task.index);
    CNotificationCenter::instance()->removeObserver(LUM_HTTP_ID_DOWNLOAD, this);
    LUMLiveNetMgr::instance()->stopDownload(m_task.taskId);
    LUM_LOG_WARNING(kObjectModule, "notified", __LINE__) << "download failed." << value;
    return;
  }
  LUM_LOG_WARNING(kObjectModule, "notified", __LINE__) << "unknown event." << value;
}

void xDownLoadObj::finishDownload() {
  // These slots forward only while the attempt is active, the same gate the core's events pass
  // through.
  if (m_task.started) emit sigDownloadFinish(m_task.index);
}

void xDownLoadObj::downloadError(int nHttpRet) {
  if (m_task.started) emit sigDownloadError(nHttpRet, m_task.index);
}

void xDownLoadObj::dataProgress(qlonglong recv, qlonglong total) {
  if (m_task.started) emit sigDownloadProgress(recv, total, m_task.index);
}
