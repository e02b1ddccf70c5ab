#include "logfolderzip.h"

#include <JlCompress.h>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Copy { Done, Unreadable, ZipFailed };

// The regular file at path, open for reading, or -1. Opening never waits: a pipe that took the name since
// the listing is no log.
int openRegularFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The file goes in only once it is open, so one that cannot be opened leaves no entry behind. A read
// that fails halfway leaves what was read; the file counts as unread and so stays.
Copy copyFile(QuaZip& zip, const QString& path, const QString& name) {
  const int fd = openRegularFile(path);
  if (fd < 0) return Copy::Unreadable;
  QFile in;
  if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return Copy::Unreadable;
  }
  QuaZipFile out(&zip);
  if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(name, path))) return Copy::ZipFailed;
  Copy result = Copy::Done;
  QByteArray buffer(64 * 1024, Qt::Uninitialized);
  for (;;) {
    const qint64 n = in.read(buffer.data(), buffer.size());
    if (n < 0) {
      result = Copy::Unreadable;
      break;
    }
    if (n == 0) break;
    if (out.write(buffer.constData(), n) != n) return Copy::ZipFailed;
  }
  out.close();
  return out.getZipError() == UNZ_OK ? result : Copy::ZipFailed;
}

bool addFolderEntry(QuaZip& zip, const QString& path, const QString& name) {
  QuaZipFile out(&zip);
  if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(name + "/", path))) return false;
  out.close();
  return out.getZipError() == UNZ_OK;
}

}  // namespace

LogFolderZip LogFolderZip::make(const QString& archivePath, const QString& folder) {
  LogFolderZip result;
  QDir().mkpath(QFileInfo(archivePath).absolutePath());
  QuaZip zip(archivePath);
  if (!zip.open(QuaZip::mdCreate)) {
    QFile::remove(archivePath);
    return result;
  }
  const QDir root(folder);
  bool written = true;
  // Folders still to list, walked without recursion: only real folders are entered, never a link.
  QStringList folders{root.absolutePath()};
  while (written && !folders.isEmpty()) {
    const QString current = folders.takeFirst();
    const QFileInfo currentInfo(current);
    const QString currentName = root.relativeFilePath(current);
    if (!currentInfo.isReadable() || !currentInfo.isExecutable()) {
      result.unreadable << currentName;
      continue;
    }
    if (current != root.absolutePath() && !addFolderEntry(zip, current, currentName)) {
      written = false;
      break;
    }
    const QFileInfoList entries = QDir(current).entryInfoList(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
      const QString path = entry.absoluteFilePath();
      const QString name = root.relativeFilePath(path);
      if (entry.isSymLink()) {
        written = JlCompress::compressFile(&zip, path, name);
      } else if (entry.isDir()) {
        folders << path;
      } else if (entry.isFile()) {
        const Copy copy = copyFile(zip, path, name);
        if (copy == Copy::Unreadable) result.unreadable << name;
        written = copy != Copy::ZipFailed;
      }
      if (!written) break;
    }
  }
  zip.close();
  result.made = written && zip.getZipError() == UNZ_OK;
  if (!result.made) QFile::remove(archivePath);
  return result;
}
