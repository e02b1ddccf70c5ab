/*
 * Turns one "courseWare" entry of the live-info answer into a CourseWareItem whose paths all stay
 * under a cache root. The download URL is decoded first, then the MD5 and the archive and content
 * names are checked with isMd5Text and isSafeCacheName before any path is built from them. Only
 * after those checks are the temp path, the item folder and the archive path derived.
 * contentFolder() works the content folder out from name on each call, so it always follows the
 * stored name.
 */
#include "coursewareitem.h"

#include "comfunction.h"

#include <QByteArray>
#include <QFileInfo>
#include <QJsonValue>

QString CourseWareItem::contentFolder() const { return folder + courseware::contentName(name) + "/"; }

namespace courseware {

QString archiveName(const QString& serverName) {
  // Any occurrence counts, not only a suffix: "notes.zip.bak" is kept as it is, while "notes"
  // becomes "notes.zip".
  if (serverName.contains(QLatin1String(".zip"), Qt::CaseSensitive)) return serverName;
  return serverName + QLatin1String(".zip");
}

QString contentName(const QString& archiveName) { return QFileInfo(archiveName).completeBaseName(); }

QString itemFolder(int fileType, const QString& md5, const QString& coursewareRoot) {
  if (fileType == 3) return ComFunction::appDataDir() + "FEResource/static/" + md5 + "/";
  if (fileType == 4) return ComFunction::appDataDir() + "FEResource/iframe/" + md5 + "/";
  return coursewareRoot + md5 + "/";
}

bool isMd5Text(const QString& text) {
  if (text.size() != 32) return false;
  for (const QChar c : text) {
    // Only ASCII hex digits pass; other Unicode digits and letters fail.
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool isSafeCacheName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  return !name.contains('/') && !name.contains('\\') && !name.contains(QChar(0));
}

QString decodedUrl(const QJsonObject& entry) {
  return QString::fromUtf8(QByteArray::fromBase64(entry.value("url").toString().toUtf8()));
}

bool itemFromEntry(const QJsonObject& entry, const QString& coursewareRoot, CourseWareItem* item, QString* why) {
  // The item is built in a local copy, so *item stays unchanged on every failure path; why may be
  // null.
  CourseWareItem made;
  made.fileType = entry.value("fileType").toInt();
  made.name = archiveName(entry.value("name").toString());
  made.url = decodedUrl(entry);
  if (made.url.isEmpty()) {
    if (why) *why = QStringLiteral("no download url");
    return false;
  }
  made.onlineUrl = entry.value("onlineUrl").toString();
  made.md5 = entry.value("md5").toString();
  // The MD5 and the names become folder and file names under the cache roots, which later get
  // emptied and deleted: nothing from the answer may point outside them.
  if (!isMd5Text(made.md5)) {
    if (why) *why = QStringLiteral("md5 is not 32 hex digits: ") + made.md5;
    return false;
  }
  const QString content = contentName(made.name);  // empty for ".zip": the content lies in the item folder
  if (!isSafeCacheName(made.name) || (!content.isEmpty() && !isSafeCacheName(content))) {
    if (why) *why = QStringLiteral("unusable archive name: ") + made.name;
    return false;
  }
  made.tempPath = ComFunction::tempDir() + made.md5;
  made.folder = itemFolder(made.fileType, made.md5, coursewareRoot);
  made.archivePath = made.folder + made.name;
  *item = made;
  return true;
}

}  // namespace courseware
