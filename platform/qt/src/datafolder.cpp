/*
 * Derives the folder the programs share from one program's data location. The path, with a slash
 * added, is cut before each of the two listed program names it holds. The shared folder's name is
 * then appended, unless the path already contains it.
 */
#include "platform/datafolder.h"

#include <QStandardPaths>

namespace platform {

QString sharedDataFolder(const QString& programDataLocation) {
  QString folder = programDataLocation + "/";
  for (const char* program : {"LessonLobby", "LessonHall"}) {
    int at = folder.indexOf(QLatin1String(program));
    if (at >= 0) folder = folder.left(at);
  }
  if (folder.contains(QLatin1String("DTClass"))) return folder;
  return folder + "DTClass/";
}

QString sharedDataFolder() {
  return sharedDataFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

}  // namespace platform
