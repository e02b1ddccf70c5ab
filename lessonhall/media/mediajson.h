#pragma once

#include "platform/repeatedjsonkey.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace media {

// The JSON document of a text from outside (a server answer, a pushed notice, a message); a text that
// repeats a key is refused before Qt's reader, which leaks the value a repeated key replaces.
inline QJsonDocument readOutsideJsonText(const QByteArray& text, QJsonParseError* error = nullptr) {
  if (platform::jsonRepeatsAKey(text.toStdString())) {
    if (error) {
      error->error = QJsonParseError::IllegalValue;
      error->offset = 0;
    }
    return QJsonDocument();
  }
  return QJsonDocument::fromJson(text, error);
}

}  // namespace media
