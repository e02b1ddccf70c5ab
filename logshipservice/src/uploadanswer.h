#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

// The header service's answer: {"errNo": integer, "errstr": text, "data": {"header": [texts],
// "uploadUrl": text, "fileName": text}}. A body that is no JSON object reads as errNo 0 with nothing
// else; a member of another type reads as missing.
struct UploadHeaderAnswer {
  int errNo = 0;
  QString errstr;
  QJsonArray header;
  QString uploadUrl;
  QString fileName;
};

UploadHeaderAnswer readUploadHeaderAnswer(const QByteArray& body);

// The archive goes to a web storage only: an http or https address. Any other scheme the service names
// (a "file:" address above all, which would overwrite a local file with the archive) is refused.
bool isWebAddress(const QString& address);
