/*
 * Reads the header service's JSON answer into a plain struct, and checks that an upload address
 * has a web scheme.
 */
#include "uploadanswer.h"

#include "platform/outsidejson.h"

#include <QJsonObject>
#include <QUrl>

UploadHeaderAnswer readUploadHeaderAnswer(const QByteArray& body) {
  const QJsonObject root = platform::readOutsideJson(body).object();
  const QJsonObject data = root.value("data").toObject();
  UploadHeaderAnswer answer;
  answer.errNo = root.value("errNo").toInt();
  answer.errstr = root.value("errstr").toString();
  answer.header = data.value("header").toArray();
  answer.uploadUrl = data.value("uploadUrl").toString();
  answer.fileName = data.value("fileName").toString();
  return answer;
}

bool isWebAddress(const QString& address) {
  // A relative address such as "storage/upload.zip" has an empty scheme and is refused; toLower
  // lets "HTTPS" pass as "https".
  const QString scheme = QUrl(address).scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
