/*
 * Unpacks one zip archive into a target folder with QuaZip, and tells whether an archive still
 * needs unpacking. needsExtract and run both list the entries and map each name to a checked
 * destination under the target. run refuses the whole archive if any destination escapes the
 * target or lands on a kept file, writes nothing when every entry is already present, and
 * otherwise writes the entries in archive order, reporting errors with negative codes and progress
 * as whole percentages of all uncompressed bytes.
 */
#include "zipextraction.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <unzip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>

namespace {

struct Entry {
  QString name;         // as the archive names it
  QString destination;  // checked path under the target
  bool folder = false;
  qint64 size = 0;
};

// The archive's entries in archive order; false when its directory cannot be walked to the end.
bool listEntries(QuaZip& zip, QVector<Entry>& entries) {
  if (zip.getEntriesCount() == 0) return true;
  for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info)) return false;
    Entry entry;
    entry.name = info.name;
    entry.folder = QString(info.name).replace('\\', '/').endsWith('/');
    entry.size = static_cast<qint64>(info.uncompressedSize);
    entries.push_back(entry);
  }
  // The walk stops either at the end of the list or on a read error; only these two codes mean the
  // whole directory was read.
  return zip.getZipError() == UNZ_OK || zip.getZipError() == UNZ_END_OF_LIST_OF_FILE;
}

// An archive of no entries is only its end record, which the zip reader does not find at the very start
// of a file.
bool isEmptyArchive(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() < 22 || file.size() > 22 + 0xFFFF) return false;
  const QByteArray head = file.read(22);
  auto word = [&](int at) { return static_cast<int>(static_cast<uchar>(head[at]) | static_cast<uchar>(head[at + 1]) << 8); };
  // Both entry counts must be zero, and the file must be exactly 22 bytes plus the comment length
  // held in the record's last two bytes; for example, a 22-byte file whose record gives no comment
  // passes.
  return head.startsWith(QByteArray("PK\x05\x06", 4)) && word(8) == 0 && word(10) == 0 && 22 + word(20) == file.size();
}

// On Linux a folder's size is its block size: a folder entry is present when the folder exists.
bool present(const Entry& entry) {
  const QFileInfo info(entry.destination);
  if (entry.folder) return info.isDir();
  // Only the size is compared with the entry's uncompressed size. A file cut short by a stop
  // therefore counts as missing, while one of the right size but different content counts as
  // present.
  return info.exists() && !info.isDir() && info.size() == entry.size;
}

}  // namespace

ZipExtraction::ZipExtraction(const QString& archivePath, const QString& targetDir, const std::atomic<bool>& stop,
                             const QStringList& keptPaths)
    : archivePath_(archivePath), target_(normalisedTarget(targetDir)), kept_(keptPaths), stop_(stop) {
  // The archive is always kept, so no entry can write over the file being read.
  kept_.prepend(archivePath);
}

QString ZipExtraction::normalisedTarget(const QString& targetDir) {
  QString target = targetDir;
  target.replace('\\', '/');
  if (!target.endsWith('/')) target += '/';
  return target;
}

QString ZipExtraction::destinationOf(const QString& target, const QString& entryName) {
  QString name = entryName;
  name.replace('\\', '/');
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  if (name.startsWith('/') || drive.match(name).hasMatch() || name.contains(QChar(0))) return QString();
  const QString root = QDir::cleanPath(target);
  const QString cleaned = QDir::cleanPath(target + name);
  // Cleaning resolves "..", so the result must be the root itself or below it. With target
  // "/a/b/", "x/../y" gives "/a/b/y", but "../c" gives "/a/c" and is refused. A root of "/" is
  // tested against itself, not against "//".
  if (cleaned != root && !cleaned.startsWith(root == "/" ? root : root + '/')) return QString();
  return cleaned;
}

bool ZipExtraction::landsOn(const QString& destination, const QStringList& paths) {
  const QFileInfo landing(destination);
  const QString absolute = QDir::cleanPath(landing.absoluteFilePath());
  for (const QString& path : paths) {
    const QFileInfo kept(path);
    if (QDir::cleanPath(kept.absoluteFilePath()) == absolute) return true;
    // The same file reached by another spelling (a linked folder on the way).
    if (landing.exists() && kept.exists() && landing.canonicalFilePath() == kept.canonicalFilePath()) return true;
  }
  return false;
}

bool ZipExtraction::needsExtract(const QString& archivePath, const QString& targetDir) {
  if (isEmptyArchive(archivePath)) return false;
  QuaZip zip(archivePath);
  // An archive that cannot be opened or listed counts as needing extraction, so that run meets the
  // failure and reports it.
  if (!zip.open(QuaZip::mdUnzip)) return true;
  QVector<Entry> entries;
  if (!listEntries(zip, entries)) return true;
  const QString target = normalisedTarget(targetDir);
  for (Entry& entry : entries) {
    entry.destination = destinationOf(target, entry.name);
    // Only the archive itself is checked as a kept file here; run also checks the caller's kept
    // paths.
    if (entry.destination.isEmpty() || landsOn(entry.destination, {archivePath}) || !present(entry)) return true;
  }
  return false;
}

ZipExtraction::Outcome ZipExtraction::run(const Progress& progress, const Error& error) {
  // An empty archive has nothing to write, so it finishes without creating the target.
  if (isEmptyArchive(archivePath_)) return Outcome::Finished;
  QuaZip zip(archivePath_);
  QVector<Entry> entries;
  if (!zip.open(QuaZip::mdUnzip) || !listEntries(zip, entries)) {
    error(-1, archivePath_ + "  archive file open failed.");
    return Outcome::Failed;
  }
  // The whole archive is refused before anything is written.
  for (Entry& entry : entries) {
    entry.destination = destinationOf(target_, entry.name);
    if (entry.destination.isEmpty()) {
      error(-8, QStringLiteral("xFile:%1 outside dst path").arg(entry.name));
      return Outcome::Failed;
    }
    if (landsOn(entry.destination, kept_)) {
      error(-8, QStringLiteral("xFile:%1 writes over a kept file").arg(entry.name));
      return Outcome::Failed;
    }
  }
  // mkdir makes only the last folder, so the target's parent must already exist.
  if (!QDir(target_).exists() && !QDir().mkdir(target_)) {
    error(-2, QStringLiteral("create dst path failed."));
    return Outcome::Failed;
  }

  qint64 total = 0;
  bool needed = false;
  for (const Entry& entry : entries) {
    if (stop_) return Outcome::Stopped;
    total += entry.size;
    if (!needed && !present(entry)) needed = true;
  }
  // When every entry is already present, nothing is written and no progress is sent.
  if (!needed) return Outcome::Finished;

  qint64 written = 0;
  int shown = -1;
  QByteArray buffer(4096, Qt::Uninitialized);
  int index = 0;
  // This second walk reads entries in the same order as listEntries, so index picks the matching
  // Entry; entries beyond the listed count are not read.
  for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile(), ++index) {
    if (stop_) return Outcome::Stopped;
    if (index >= entries.size()) break;
    const Entry& entry = entries[index];
    if (entry.folder) {
      if (!QDir().mkpath(entry.destination)) {
        error(-3, QStringLiteral("create sub dir:%1 make failed").arg(entry.destination));
        return Outcome::Failed;
      }
      continue;
    }
    const QString parent = QFileInfo(entry.destination).path();
    if (!QDir().mkpath(parent)) {
      error(-4, QStringLiteral("create sub dir:%1 path failed").arg(parent));
      return Outcome::Failed;
    }
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly)) {
      error(-5, QStringLiteral("xFile:%1 open dst file failed").arg(zip.getZipName()));
      return Outcome::Failed;
    }
    // Never write through a link left at the destination.
    if (QFileInfo(entry.destination).isSymLink()) QFile::remove(entry.destination);
    QFile out(entry.destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      error(-6, QStringLiteral("dstFile:%1 open dst file failed").arg(entry.destination));
      return Outcome::Failed;
    }
    bool readFailed = false;
    for (;;) {
      // A stop inside a file leaves that file partly written; its wrong size makes present, and so
      // needsExtract, treat it as missing.
      if (stop_) return Outcome::Stopped;
      const qint64 n = in.read(buffer.data(), buffer.size());
      if (n < 0) {
        readFailed = true;
        break;
      }
      if (n == 0) break;
      if (out.write(buffer.constData(), n) != n) {
        out.close();
        QFile::remove(entry.destination);
        error(-6, QStringLiteral("dstFile:%1 write dst file failed").arg(entry.destination));
        return Outcome::Failed;
      }
      written += n;
      // With a total of 8192 bytes, a first 4096-byte chunk gives 50; only a change in the whole
      // percentage is reported.
      const double share = total > 0 ? static_cast<double>(written) / static_cast<double>(total) * 100.0 : 100.0;
      const int percent = static_cast<int>(std::clamp(share, 0.0, 100.0));
      if (percent != shown) {
        shown = percent;
        progress(percent);
      }
    }
    if (!out.flush()) {
      out.close();
      QFile::remove(entry.destination);
      error(-6, QStringLiteral("dstFile:%1 write dst file failed").arg(entry.destination));
      return Outcome::Failed;
    }
    out.close();
    in.close();
    // A read error, or one that closing the entry leaves in the archive, is reported as -7. The
    // file stays, the next entry is unpacked, and the run can still end as Finished.
    if (readFailed || in.getZipError() != UNZ_OK) {
      error(-7, QStringLiteral("xFile:%1 read sub file failed").arg(entry.name));
    }
  }
  return Outcome::Finished;
}
