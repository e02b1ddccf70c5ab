#pragma once

#include "logfoldersnapshot.h"

#include <QJsonArray>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class QNetworkAccessManager;

// Zips the logs folder, asks the service where to put it, uploads it by PUT and reports the upload.
// The outcome is told once by UploadSuccesSignal.
class UploadLog : public QObject {
  Q_OBJECT

 public:
  explicit UploadLog(QObject* parent = nullptr);

  // A request that moves no byte for this long ends with an error (0: never).
  void setIdleTimeout(int ms) { m_idleTimeoutMs = ms; }
  // A request not over this long after it started ends with an error, however it moves (0: never).
  void setTotalTimeout(int ms) { m_totalTimeoutMs = ms; }

  void startUpload(const QByteArray& cookie, const QString& uid, const QString& host, const QString& lessonId,
                   const QString& dataFolder);

 signals:
  void UploadSuccesSignal(bool success);
  void printLog(QString text);

 private slots:
  void onGetUploadHeaderFinish(QNetworkReply* reply);
  void onUploadFinish(QNetworkReply* reply);
  void onResultFinish(QNetworkReply* reply);
  void onHttpError(QNetworkReply::NetworkError code);

 private:
  void upload(const QJsonArray& headerList, const QString& uploadUrl);
  QString zipFilePath() const;
  QString logFolder() const;
  void removeZipFile() const;
  void guard(QNetworkReply* reply) const;

  QNetworkAccessManager* m_headerManager = nullptr;
  QNetworkAccessManager* m_uploadManager = nullptr;
  QString m_host;
  QString m_uid;
  QString m_dataFolder;
  QString m_lessonId;
  QList<QNetworkCookie> m_cookies;
  QString m_timeStamp;
  QString m_fileName;
  LogFolderSnapshot m_zippedLogs;
  int m_idleTimeoutMs = 0;
  int m_totalTimeoutMs = 0;
};
