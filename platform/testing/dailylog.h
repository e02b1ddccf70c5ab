#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace lumtest {

// What the programs wrote to a daily log ("<yyyy_MM_dd><suffix>" in the folder), every day's file in the
// order of their days. A program names its log once, on the day it starts, so a case that runs over
// midnight finds the lines in the file named the day before, not in today's.
inline QString dailyLogText(const QString& folder, const QString& suffix) {
  QString text;
  const QStringList names = QDir(folder).entryList({"????_??_??" + suffix}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    QFile file(QDir(folder).filePath(name));
    if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
  }
  return text;
}

// Whether a file name (with or without its folders) is one of a daily log's.
inline bool isDailyLogName(const QString& name, const QString& suffix) {
  const QString base = name.section('/', -1);
  if (base.size() != 10 + suffix.size() || !base.endsWith(suffix)) return false;
  for (int i = 0; i < 10; ++i) {
    const bool separator = i == 4 || i == 7;
    if (separator ? base[i] != '_' : !base[i].isDigit()) return false;
  }
  return true;
}

}  // namespace lumtest
