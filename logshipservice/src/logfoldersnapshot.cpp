/*
 * Records each listed file's size and modification time in take, lets leaveOut drop names from
 * that record, and after the upload has removeUnchanged delete only the recorded files that still
 * match and that no program holds. Only files directly in the folder are listed, so nothing in a
 * sub-folder is ever recorded or removed.
 */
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
  int unlockable = 0;
  for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
    auto it = m_files.constFind(info.fileName());
    if (it == m_files.constEnd()) continue;
    // A file whose size or time no longer matches the record, say 120 bytes recorded and 180 now,
    // was written on after the archive was made and stays.
    if (it->size != info.size() || it->modifiedMs != info.lastModified().toMSecsSinceEpoch()) continue;
    switch (platform::removeUnlessHeld(QFile::encodeName(info.absoluteFilePath()).toStdString())) {
      case platform::HeldFileRemoval::Removed: ++removed; break;
      case platform::HeldFileRemoval::NotLockable: ++unlockable; break;
      default: break;
    }
  }
  // Nothing tells there whether a running program still writes a log: none goes, and the next upload
  // carries them again.
  if (unlockable > 0) {
    qWarning("%d uploaded logs kept: the logs folder's file system refuses file locks, so a log a running "
             "program still writes cannot be told apart; they are uploaded again", unlockable);
  }
  return removed;
}
