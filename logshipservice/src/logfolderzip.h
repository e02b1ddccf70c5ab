#pragma once

#include <QString>
#include <QStringList>

// The logs folder zipped entry by entry, as QuaZip's JlCompress::compressDir zips a folder (the visible
// files and sub-folders, named relative to it), except that an entry that cannot be read is left out
// instead of failing the whole archive: one unreadable file does not hold back every other log. A link
// goes in as a link, as QuaZip stores one; nothing is read through it, so a link to a folder above it
// cannot take the walk round in circles.
struct LogFolderZip {
  bool made = false;       // the archive was written; else it was removed
  QStringList unreadable;  // entries left out, relative to the folder ("sub/x.log", "closed")

  static LogFolderZip make(const QString& archivePath, const QString& folder);
};
