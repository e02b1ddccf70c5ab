#pragma once
// The tracking batch files a test step wrote. Batch files are named by a fresh GUID each, so a new one may
// sort anywhere among the earlier ones: what a step wrote is the files it added.

#include "comfunction.h"
#include "dotlog.h"
#include "xlogger.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <string>

namespace lumtest {

// The tracking batch files written so far, by name.
using TrackingFiles = QMap<QString, QByteArray>;

inline TrackingFiles trackingFiles() {
  dotLogger().flushToFiles();
  TrackingFiles files;
  const QString folder = ComFunction::appDataDir() + "GlobalLog";
  for (const QString& name : QDir(folder).entryList(QDir::Files)) {
    QFile file(folder + "/" + name);
    if (file.open(QIODevice::ReadOnly)) files.insert(name, file.readAll());
  }
  return files;
}

// The records written since `before` was taken, as one text.
inline std::string trackingTextSince(const TrackingFiles& before) {
  std::string text;
  const TrackingFiles now = trackingFiles();
  for (auto file = now.cbegin(); file != now.cend(); ++file)
    if (!before.contains(file.key())) text += file.value().toStdString();
  return text;
}

}  // namespace lumtest
