#pragma once

#include <QMutex>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

class QFile;
class QNetworkAccessManager;
class QTimer;

// A single-file downloader over Qt's network access, with a time-out of 10000 ms without data (the timer
// named "downloadTimeout"). It writes "<file>.part" and renames it to the file when the whole reply
// arrived; a failed download leaves no file behind. A reply outside 2xx (a redirect too: it is not
// followed) is a failure, and every failure is reported once through downloadError.
class QHttpDownload : public QObject {
  Q_OBJECT

 public:
  explicit QHttpDownload(QObject* parent = nullptr);
  ~QHttpDownload() override;

  // False while a download runs or when the file cannot be written.
  bool StartDownload(const QString& url, const QString& filePath);

 signals:
  void dataProgress(qlonglong recv, qlonglong total);
  void finishDownload();
  void downloadError(int nHttpRet);

 public slots:
  void httpFinished();
  void httpReadyRead();
  void httpError(QNetworkReply::NetworkError err);
  void onTimeout();
  void onDownloadSpeed(qlonglong recv, qlonglong total);

 private:
  QString partPath() const { return m_filePath + QStringLiteral(".part"); }

  QNetworkAccessManager* m_manager = nullptr;
  QUrl m_url;
  QString m_filePath;
  QFile* m_file = nullptr;
  QMutex m_mutex;
  QNetworkReply* m_reply = nullptr;
  QTimer* m_timer = nullptr;
  qint64 m_lastReceived = 0;
  bool m_timedOut = false;
  bool m_writeFailed = false;
};
