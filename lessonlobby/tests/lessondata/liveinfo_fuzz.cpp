// Courseware entries of a live-info answer, as the server may send anything: an entry that is kept must
// have all its paths inside its cache folder, and that folder inside one of the cache roots.
#include "comfunction.h"
#include "coursewareitem.h"
#include "platform/outsidejson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

namespace ComFunction {
QString appDataDir() { return QStringLiteral("/data/"); }
QString tempDir() { return QStringLiteral("/data/temp/"); }
}  // namespace ComFunction

namespace {

bool staysInside(const QString& path, const QString& folder) {
  if (!path.startsWith(folder)) return false;
  const QStringList parts = path.mid(folder.size()).split('/');
  for (const QString& part : parts) {
    if (part == "." || part == ".." || part.contains('\\') || part.contains(QChar(0))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QJsonObject root =
      platform::readOutsideJson(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size))).object();
  const QJsonArray entries = root.value("downAddress").toObject().value("courseWare").toArray();
  const QString cacheRoot = QStringLiteral("/data/courseware/");
  for (const QJsonValue& entry : entries) {
    CourseWareItem item;
    if (!courseware::itemFromEntry(entry.toObject(), cacheRoot, &item, nullptr)) continue;
    const bool underRoot = item.folder.startsWith(cacheRoot) || item.folder.startsWith("/data/FEResource/static/") ||
                           item.folder.startsWith("/data/FEResource/iframe/");
    if (!underRoot || item.folder.count('/') != cacheRoot.count('/') + (item.folder.startsWith(cacheRoot) ? 1 : 2) ||
        !staysInside(item.archivePath, item.folder) || !staysInside(item.contentFolder(), item.folder) ||
        !staysInside(item.tempPath, "/data/temp/")) {
      std::abort();
    }
  }
  return 0;
}
