/*
 * A record of the classroom state document. setJson stores the document and updates serialNumber
 * only when that key is present. Print logs the record's fields and the compact JSON, with secrets
 * masked.
 */
#include "ximageinfo.h"

#include "logline.h"
#include "signalpayload.h"

#include "platform/secretmask.h"

#include <QJsonDocument>

void xImageInfo::setJson(QJsonObject document) {
  json = document;
  if (document.contains("serialNumber")) serialNumber = signalread::jsonInt32(document.value("serialNumber"));
}

void xImageInfo::Print() const {
  const QString text = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
  LUM_LOG_INFO("xImageInfo", "Print()", __LINE__)
      << "LiveId" << liveId << "UserID" << toUid << "Command" << command << "Time" << time << "Json"
      << QString::fromStdString(platform::maskSecretsInText(text.toStdString()));
}
