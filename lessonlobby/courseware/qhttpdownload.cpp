#include "qhttpdownload.h"

#include "logline.h"
#include "platform/maskedtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

namespace {
const char kDownloadModule[] = "QHttpDownload";
}

QHttpDownload::QHttpDownload(QObject* parent) : QObject(parent) {
  m_manager = new QNetworkAccessManager(this);
  m_timer = new QTimer(this);
  m_timer->setObjectName(QStringLiteral("downloadTimeout"));
  m_timer->setSingleShot(true);
  m_timer->setInterval(10000);
  connect(m_timer, &QTimer::timeout, this, &QHttpDownload::onTimeout);
}

QHttpDownload::~QHttpDownload() {
  m_timer->stop();
  if (m_reply) {
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
  }
  if (m_file) {
    m_file->close();
    m_file->remove();
    delete m_file;
    m_file = nullptr;
    m_mutex.unlock();
  }
}

bool QHttpDownload::StartDownload(const QString& url, const QString& filePath) {
  if (!m_mutex.tryLock()) {
    LUM_LOG_WARNING(kDownloadModule, "StartDownload", __LINE__) << "fail to get lock";
    return false;
  }
  const QString folder = QFileInfo(filePath).absolutePath();
  if (!QDir(folder).exists()) QDir().mkpath(folder);
  m_filePath = filePath;
  m_url = QUrl(url);
  m_file = new QFile(partPath());
  if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    LUM_LOG_WARNING(kDownloadModule, "StartDownload", __LINE__) << "open file fail";
    delete m_file;
    m_file = nullptr;
    m_mutex.unlock();
    return false;
  }
  LUM_LOG_INFO(kDownloadModule, "StartDownload", __LINE__)
      << "download file and url is " << platform::maskedForLog(url);
  LUM_LOG_INFO(kDownloadModule, "StartDownload", __LINE__) << "and file is" << filePath;
  // These flags and the byte count belong to one download, since one object can run several
  // downloads in turn.
  m_timedOut = false;
  m_writeFailed = false;
  m_lastReceived = 0;
  m_reply = m_manager->get(QNetworkRequest(m_url));
  connect(m_reply, &QNetworkReply::finished, this, &QHttpDownload::httpFinished);
  connect(m_reply, &QNetworkReply::errorOccurred, this, &QHttpDownload::httpError);
  connect(m_reply, &QNetworkReply::readyRead, this, &QHttpDownload::httpReadyRead);
  connect(m_reply, &QNetworkReply::downloadProgress, this, &QHttpDownload::dataProgress);
  m_timer->start();
  return true;
}

void QHttpDownload::httpReadyRead() {
  if (!m_reply || !m_file) return;
  const QByteArray data = m_reply->readAll();
  m_lastReceived += data.size();
  // After a failed write the remaining data is still read and dropped, so the reply can finish;
  // the failure is reported when it does.
  if (!m_writeFailed && m_file->write(data) != data.size()) m_writeFailed = true;
  // Restarted on every chunk, so the 10000 ms limit applies to silence, not to the whole download.
  m_timer->start();
}

void QHttpDownload::httpFinished() {
  QNetworkReply* reply = m_reply;
  if (!reply) return;
  const QNetworkReply::NetworkError error = reply->error();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Data still buffered in the reply is written before the file is closed; otherwise the file
  // would lose its tail.
  if (reply->bytesAvailable() > 0) httpReadyRead();
  m_timer->stop();
  const bool written = !m_writeFailed && m_file->flush();
  m_file->close();
  // A reply that ended without a network error still fails with a status outside 200–299,
  // including status 0 when no HTTP answer arrived.
  const bool success = error == QNetworkReply::NoError && status >= 200 && status <= 299 && written;
  if (success) {
    // QFile::rename does not replace an existing file, so the old target is removed first.
    QFile::remove(m_filePath);
    if (!m_file->rename(m_filePath)) m_writeFailed = true;
  }
  if (!success || m_writeFailed) m_file->remove();
  reply->deleteLater();
  m_reply = nullptr;
  delete m_file;
  m_file = nullptr;
  // Released before the signals, so a handler can start the next download on this same object.
  m_mutex.unlock();

  LUM_LOG_INFO(kDownloadModule, "Finish", __LINE__) << "download finished err =" << error;
  if (success && !m_writeFailed) {
    emit finishDownload();
    return;
  }
  // The time-out reported its own failure when it aborted the reply.
  if (m_timedOut) return;
  LUM_LOG_WARNING(kDownloadModule, "Error", __LINE__) << "download error: err =" << error << " ;httpRet =" << status;
  emit downloadError(status);
}

void QHttpDownload::httpError(QNetworkReply::NetworkError err) {
  m_timer->stop();
  LUM_LOG_WARNING(kDownloadModule, "Error", __LINE__) << "download error: err =" << err;
}

void QHttpDownload::onTimeout() {
  if (!m_reply) return;
  // Set before abort so that httpFinished, which the abort runs, removes the part file but leaves
  // the report to the emit below.
  m_timedOut = true;
  LUM_LOG_WARNING(kDownloadModule, "Error", __LINE__) << "download time out";
  LUM_LOG_INFO(kDownloadModule, "Error", __LINE__) << "download speed is " + QString::number(m_lastReceived / 10 / 1024) + "kb/s";
  m_reply->abort();  // finishes the reply, which reports nothing more
  emit downloadError(4);
}

void QHttpDownload::onDownloadSpeed(qlonglong recv, qlonglong) { m_lastReceived = recv; }
