#pragma once

#include <QJsonObject>
#include <QString>

// One courseware archive of a lesson, as the live-info answer lists it under "downAddress" "courseWare".
// The lesson data store keeps them keyed by the decoded download URL; the courseware manager downloads
// each archive to archivePath and unpacks it into contentFolder().
struct CourseWareItem {
  QString name;         // the archive's file name (".zip" appended when the server's name lacks it)
  QString url;          // the decoded download URL
  QString onlineUrl;
  QString md5;          // names the cache folder
  QString archivePath;  // folder + name
  QString folder;       // the item's cache folder, ending in "/"
  QString tempPath;
  int fileType = 0;     // 1 to 5

  // Where the archive's content lies once unpacked: folder + the archive's complete base name + "/".
  // The unpacking and the launch document both take it from here, so they always name the same folder.
  QString contentFolder() const;
};

namespace courseware {

// The archive name kept for a server name: ".zip" is appended unless the name holds ".zip" (letter case
// counts, so "LESSON.ZIP" becomes "LESSON.ZIP.zip").
QString archiveName(const QString& serverName);

// The content folder's name of an archive: its complete base name ("week1.part.zip" -> "week1.part").
QString contentName(const QString& archiveName);

// The item folder of a file type: data folder + "FEResource/static/" or "FEResource/iframe/" for types 3
// and 4, else coursewareRoot; then md5 + "/".
QString itemFolder(int fileType, const QString& md5, const QString& coursewareRoot);

// An MD5 as the server writes it: exactly 32 hex digits.
bool isMd5Text(const QString& text);

// A name that may be one path component under a cache root: not empty, not "." or "..", and without
// "/", "\" or NUL.
bool isSafeCacheName(const QString& name);

// The download URL of an entry: its "url" Base64-decoded, read as UTF-8; "" when there is none.
QString decodedUrl(const QJsonObject& entry);

// Builds the item of one "courseWare" entry. False, with the reason in *why, when the entry has no
// decodable URL, or when its MD5 or its archive or content folder name could lead a path out of the
// cache roots; such an entry is neither stored nor written into the launch document.
bool itemFromEntry(const QJsonObject& entry, const QString& coursewareRoot, CourseWareItem* item, QString* why);

}  // namespace courseware
