/*
 * Shared helpers for the courseware tests: they write and read files, creating parent folders as
 * needed, write a zip built by devservice::makeZip to a path, list a folder's tree as sorted
 * relative names, and supply a small lesson archive. Tests use writeFile and writeZip to lay out
 * inputs, then readFile and treeOf to check what the code under test left on disk.
 */
#pragma once

#include "devservice/zipwriter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace coursewaretest {

using devservice::ZipEntry;

inline void writeFile(const QString& path, const QByteArray& bytes) {
  // Parent folders are made first, so a test can write a deep path straight into an empty
  // temporary folder.
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(bytes);
}

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  // A file that can't be opened reads as empty bytes, the same as an empty file.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the archive made of entries to path.
inline QString writeZip(const QString& path, const std::vector<ZipEntry>& entries) {
  // The path is returned, so a call can both write the archive and name it.
  writeFile(path, QByteArray::fromStdString(devservice::makeZip(entries)));
  return path;
}

// Every file and folder below folder, relative, sorted.
inline QStringList treeOf(const QString& folder) {
  QStringList names;
  const QDir root(folder);
  std::function<void(const QString&)> walk = [&](const QString& path) {
    for (const QFileInfo& info : QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                                            QDir::System)) {
      // Folders get a trailing "/", so "img/" and a file "img" differ; a symbolic link to a folder
      // is listed without the slash and never entered, which keeps the walk inside the tree.
      names << root.relativeFilePath(info.filePath()) + (info.isDir() && !info.isSymLink() ? "/" : "");
      if (info.isDir() && !info.isSymLink()) walk(info.filePath());
    }
  };
  walk(folder);
  // Sorting makes the list independent of the order the file system returns entries in.
  names.sort();
  return names;
}

// A lesson archive: two folders with their folder entries, three files.
inline std::vector<ZipEntry> lessonEntries() {
  return {ZipEntry::folder("lesson"), ZipEntry::file("lesson/index.html", "<html>page</html>"),
          ZipEntry::folder("lesson/img"), ZipEntry::file("lesson/img/a.png", std::string(10000, 'p'), false),
          ZipEntry::file("lesson/resourceMap.json", "{\"a\":1}")};
}

}  // namespace coursewaretest
