#pragma once

#include "dailylog.h"

#include <QBuffer>
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <quazip.h>
#include <quazipfile.h>

#include <string>

namespace lumtest {

// A daily log inside an uploaded log archive (the zip bytes), every day's file in the order of their days;
// "" when the archive holds none. The test program links QuaZip.
inline QString dailyLogInArchive(const std::string& bytes, const QString& suffix) {
  QByteArray data = QByteArray::fromStdString(bytes);
  QBuffer buffer(&data);
  QuaZip zip(&buffer);
  if (!zip.open(QuaZip::mdUnzip)) return {};
  QMap<QString, QString> days;
  for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
    if (!isDailyLogName(zip.getCurrentFileName(), suffix)) continue;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly)) return {};
    days.insert(zip.getCurrentFileName().section('/', -1), QString::fromUtf8(file.readAll()));
  }
  return QStringList(days.values()).join(QString());
}

}  // namespace lumtest
