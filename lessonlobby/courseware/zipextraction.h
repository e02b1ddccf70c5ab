#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// One archive unpacked into a target folder on the calling thread: the work of the extractor's worker
// thread, kept apart from the thread so that it can also run alone (the fuzz target does).
//
// Every entry name is checked before anything is written: backslashes count as "/", as Windows reads
// them, and an absolute name or one whose cleaned path leaves the target refuses the whole archive.
// Entries are written as plain files whatever the archive says they are (a link entry's text becomes a
// file), and a file's missing parent folders are made. No entry may land on the archive being read or on
// a kept path the caller names (the item's completeness stamp): such a name refuses the archive too.
// The zip reader yields no more of an entry than the directory declares; the rest fails its CRC (-7).
class ZipExtraction {
 public:
  enum class Outcome { Finished, Failed, Stopped };
  using Progress = std::function<void(int percent)>;
  using Error = std::function<void(int code, const QString& message)>;

  // stop is read before every entry and every chunk.
  ZipExtraction(const QString& archivePath, const QString& targetDir, const std::atomic<bool>& stop,
                const QStringList& keptPaths = {});

  // Unpacks when some entry is missing under the target or has another size. Progress comes only when
  // the whole percentage of the archive changes. Finished also after -7 (an entry that could not be
  // read or failed its CRC): the other entries are still written.
  Outcome run(const Progress& progress, const Error& error);

  // True when the archive cannot be opened or run() would write.
  static bool needsExtract(const QString& archivePath, const QString& targetDir);

  // "C:\cache\a" -> "C:/cache/a/".
  static QString normalisedTarget(const QString& targetDir);
  // Where entryName lands under target (a normalised target), or "" when it would leave it.
  static QString destinationOf(const QString& target, const QString& entryName);
  // True when destination names the same file as one of paths.
  static bool landsOn(const QString& destination, const QStringList& paths);

 private:
  QString archivePath_;
  QString target_;
  QStringList kept_;
  const std::atomic<bool>& stop_;
};
