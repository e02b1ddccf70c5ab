/*
 * Registers the picture bundle at most once per process.
 */
#include "lobbypictures.h"

#include <QtGlobal>
#include <QDir>

void lobbyInitPictures() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(lobbypictures);
    return true;
  }();
  Q_UNUSED(registered);
}
