/*
 * Runs one upload as a chain of replies. startUpload asks the header service for signed headers.
 * onGetUploadHeaderFinish snapshots and zips the logs folder. upload PUTs the archive.
 * onUploadFinish removes the archive and the unchanged logs, then sends the report. onResultFinish
 * ends the run. A failure emits UploadSuccesSignal(false), and the report's end emits true even
 * after a failed PUT, so the receiver keeps only the first outcome. Every request passes through
 * guard.
 */
#include "uploadlog.h"

#include "logfolderzip.h"
#include "replytimeguard.h"
#include "uploadanswer.h"
#include "uploadheaders.h"

#include "platform/secretmask.h"
#include "platform/outsidejson.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// Query values go into the address percent-encoded, so that a value (a file name from the service
// above all) can never add or change a parameter.
QString queryValue(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value, "/")); }

const char* errorName(QNetworkReply::NetworkError code) {
  const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
  return name ? name : "UnknownError";
}

// Each manager gets its own cookie jar seeded with the session cookie for the host's address, so
// each of its requests to that host carries it.
QNetworkAccessManager* managerWithCookies(QObject* parent, const QList<QNetworkCookie>& cookies, const QString& host) {
  auto* manager = new QNetworkAccessManager(parent);
  manager->cookieJar()->setCookiesFromUrl(cookies, QUrl(host));
  return manager;
}

}  // namespace

UploadLog::UploadLog(QObject* parent)
    : QObject(parent), m_timeStamp(QString::number(QDateTime::currentSecsSinceEpoch())) {}

// The timestamp is fixed in the constructor, so every call names the same archive; m_dataFolder is
// joined without a separator, so with "/d/", uid "9" and timestamp 1000 the archive is
// "/d/9_1000.zip".
QString UploadLog::zipFilePath() const { return m_dataFolder + m_uid + "_" + m_timeStamp + ".zip"; }

QString UploadLog::logFolder() const { return m_dataFolder + "logs//"; }

void UploadLog::removeZipFile() const {
  if (QFile::exists(zipFilePath())) QFile::remove(zipFilePath());
}

void UploadLog::guard(QNetworkReply* reply) const {
  guardAgainstIdleness(reply, m_idleTimeoutMs);
  limitTotalTime(reply, m_totalTimeoutMs);
}

void UploadLog::startUpload(const QByteArray& cookie, const QString& uid, const QString& host,
                            const QString& lessonId, const QString& dataFolder) {
  m_dataFolder = dataFolder;
  m_uid = uid;
  if (!host.isNull()) m_host = host;
  m_lessonId = lessonId;

  m_cookies = {QNetworkCookie("LUMUSS", cookie)};
  m_headerManager = managerWithCookies(this, m_cookies, m_host);
  m_uploadManager = managerWithCookies(this, m_cookies, m_host);
  // With one finished handler per manager, each reply goes to its own step: header answers to
  // onGetUploadHeaderFinish, and the PUT's to onUploadFinish.
  connect(m_headerManager, &QNetworkAccessManager::finished, this, &UploadLog::onGetUploadHeaderFinish);
  connect(m_uploadManager, &QNetworkAccessManager::finished, this, &UploadLog::onUploadFinish);

  // Lesson and uid are percent-encoded, and the extension goes in fileName, so lesson "123" and
  // uid "9" give the query liveId=123&lumUid=9&fileName=.zip.
  const QString url = QString("%1/tidal-bayhall/loginfo/getheader?liveId=%2&lumUid=%3&fileName=.%4")
                          .arg(m_host, queryValue(m_lessonId), queryValue(m_uid), "zip");
  QNetworkReply* reply = m_headerManager->get(QNetworkRequest(QUrl(url)));
  guard(reply);
  emit printLog(QString("%1/tidal-bayhall/loginfo/getheader?liveId=%2&fileName=%3").arg(m_host, m_lessonId, "zip"));
}

void UploadLog::onGetUploadHeaderFinish(QNetworkReply* reply) {
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError) {
    qDebug("handle errors here!");
    qDebug("found error ....code: %d %d\n", reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
           static_cast<int>(reply->error()));
    qDebug() << reply->errorString();
    emit UploadSuccesSignal(false);
    return;
  }

  const UploadHeaderAnswer answer = readUploadHeaderAnswer(reply->readAll());
  emit printLog(answer.errstr);
  if (answer.errNo != 0) {
    qDebug() << "get headlist error:" << answer.errstr;
    emit UploadSuccesSignal(false);
    return;
  }

  const QJsonArray& headerList = answer.header;
  const QString& uploadUrl = answer.uploadUrl;
  m_fileName = answer.fileName;
  // Without a logs folder no archive is made, so upload later fails to open it and the run ends as
  // a failed upload.
  if (QDir(logFolder()).exists()) {
    // The snapshot is taken before zipping, so a file changed while the archive is written no
    // longer matches its record and is kept.
    m_zippedLogs = LogFolderSnapshot::take(logFolder());
    const LogFolderZip zipped = LogFolderZip::make(zipFilePath(), logFolder());
    if (!zipped.made) qDebug("zip error");
    // Not uploaded, so not removed: it goes with a later upload once it can be read.
    for (const QString& name : zipped.unreadable) {
      qWarning() << "log left out of the upload, it cannot be read:" << name;
      m_zippedLogs.leaveOut(name);
    }
  }

  // An empty list ends the run before any PUT, and the archive made above stays in the data
  // folder.
  if (headerList.isEmpty()) {
    qDebug() << "This log upload faild! HeaderList is null!"
             << "m_strZipFilePath" << zipFilePath();
    emit UploadSuccesSignal(false);
    return;
  }
  upload(headerList, uploadUrl);
  qDebug() << "m_strZipFilePath" << zipFilePath();
}

void UploadLog::upload(const QJsonArray& headerList, const QString& uploadUrl) {
  // A pre-signed address carries its signature, credential and token in the query.
  const QString shownUrl = QString::fromStdString(platform::maskSecretsInText(uploadUrl.toStdString()));
  qDebug() << "UploadLogUrl is " << shownUrl;
  emit printLog("UploadLogUrl is " + shownUrl);

  // The address is checked before the archive is read, so a refused address sends nothing, removes
  // the archive through onHttpError and leaves every log in place.
  if (!isWebAddress(uploadUrl)) {
    qCritical() << "upload address is no web address:" << QUrl(uploadUrl).scheme();
    onHttpError(QNetworkReply::ProtocolUnknownError);
    return;
  }

  QNetworkRequest request{QUrl(uploadUrl)};
  applyHeaders(request, uploadHeaders(headerList));

  QFile archive(zipFilePath());
  if (!archive.open(QIODevice::ReadOnly)) {
    onHttpError(QNetworkReply::UnknownContentError);
    return;
  }
  const QByteArray body = archive.readAll();
  archive.close();

  QNetworkReply* reply = m_uploadManager->put(request, body);
  // For the same reply, errorOccurred comes before finished, so a failed PUT reports false before
  // onUploadFinish runs.
  connect(reply, &QNetworkReply::errorOccurred, this, &UploadLog::onHttpError);
  guard(reply);
  qDebug() << "currentUploadFilePath is " << zipFilePath();
  emit printLog("currentUploadFilePath is " + zipFilePath());
}

void UploadLog::onHttpError(QNetworkReply::NetworkError code) {
  removeZipFile();
  qCritical() << "upload error:" << errorName(code);
  emit UploadSuccesSignal(false);
}

void UploadLog::onUploadFinish(QNetworkReply* reply) {
  reply->deleteLater();
  removeZipFile();
  if (reply->error() != QNetworkReply::NoError) {
    qCritical("upload log error finish:");
  } else {
    qDebug("upload log sucess");
    // Logs are removed only after a PUT without error, and only those recorded and unchanged; a
    // failed PUT leaves all of them.
    if (QDir(logFolder()).exists()) m_zippedLogs.removeUnchanged(logFolder());
  }

  // The report is sent whether or not the PUT succeeded; its manager is a child of this object.
  QNetworkAccessManager* reportManager = managerWithCookies(this, m_cookies, m_host);
  connect(reportManager, &QNetworkAccessManager::finished, this, &UploadLog::onResultFinish);
  const QString url = QString("%1/tidal-bayhall/loginfo/loguploadnew?liveId=%2&fileName=%3&os=windows")
                          .arg(m_host, queryValue(m_lessonId), queryValue(m_fileName));
  QNetworkReply* report = reportManager->get(QNetworkRequest(QUrl(url)));
  guard(report);
  emit printLog(QString("%1/tidal-bayhall/loginfo/loguploadnew?liveId=%2&fileName=%3").arg(m_host, m_lessonId, m_fileName));
}

void UploadLog::onResultFinish(QNetworkReply* reply) {
  qDebug() << "reply.error()" << errorName(reply->error());
  if (reply->error() == QNetworkReply::NoError) {
    // Nothing depends on the service's answer; it is only noted.
    const QJsonObject root = platform::readOutsideJson(reply->readAll()).object();
    qDebug() << "report answered errNo" << root.value("errNo").toInt() << root.value("errstr").toString();
  }
  reply->deleteLater();
  // true is emitted whatever the report returned, an error included; after a failed PUT, the false
  // from onHttpError came first.
  emit UploadSuccesSignal(true);
}
