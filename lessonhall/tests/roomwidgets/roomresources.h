#pragma once

#include <widgetkit/widgetkit.h>

#include <QCoreApplication>
#include <QDir>

// Points the widget library at the room's pictures drawn beside the programs, as the program does for a
// screen of the given multiple.
inline void useRoomPictures(int multiple = 1) {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/resources/%1rx").arg(multiple);
  QDir::setSearchPaths(QStringLiteral("resources"), {folder});
  widgetkit* settings = widgetkit::instance();
  settings->setImageMultiple(multiple);
  settings->setCtrIsScale(true);
  settings->setSearchPrefix(QStringLiteral("resources"));
  settings->setSkin(QStringLiteral("young"));
  settings->setImageSuffix(QStringLiteral("png"));
}
