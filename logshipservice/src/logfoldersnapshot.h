#pragma once

#include <QHash>
#include <QString>

// The visible files directly in the logs folder as they were when the archive was made. After the
// upload only those files are deleted, and only when unchanged since: a log that a running program
// wrote on meanwhile, or a file that came later, was not uploaded in that state and stays. A log that a
// running program still holds open (the launcher's, which lives on after the lesson) stays too, so the
// next upload carries what it writes on.
class LogFolderSnapshot {
 public:
  static LogFolderSnapshot take(const QString& folder);

  // Deletes the listed files of folder that are unchanged and held by no program; returns how many were
  // deleted. Where the file system refuses the lock that tells whether a file is held, they all stay,
  // which one line of the log says.
  int removeUnchanged(const QString& folder) const;

  // The file (named relative to the folder) was not uploaded after all: it stays.
  void leaveOut(const QString& name) { m_files.remove(name); }

  bool isEmpty() const { return m_files.isEmpty(); }

 private:
  struct FileState {
    qint64 size = 0;
    qint64 modifiedMs = 0;
  };
  QHash<QString, FileState> m_files;
};
