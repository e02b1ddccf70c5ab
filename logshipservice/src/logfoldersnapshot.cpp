#include "logfoldersnapshot.h"

#include "platform/heldfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

LogFolderSnapshot LogFolderSnapshot::take(const QString& folder) {
  LogFolderSnapshot snapshot;
  for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
    snapshot.m_files.insert(info.fileName(), {info.size(), info.lastModified().toMSecsSinceEpoch()});
  }
  return snapshot;
}

int LogFolderSnapshot::removeUnchanged(const QString& folder) const {
  int removed = 0;
  for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
    auto it = m_files.constFind(info.fileName());
    if (it == m_files.constEnd()) continue;
    if (it->size != info.size() || it->modifiedMs != info.lastModified().toMSecsSinceEpoch()) continue;
    if (platform::removeUnlessHeld(QFile::encodeName(info.absoluteFilePath()).toStdString())) ++removed;
  }
  return removed;
}
