#pragma once

// The one way this code base reads JSON that comes from outside (server replies, page messages, launch
// documents, files, pushed frames) into Qt's JSON types. Qt 5's reader leaks the object or array that a
// repeated key replaces; no peer of ours writes one, so such a text is refused before Qt sees it.
// Needs Poco::JSON (lum_platformqt carries it).
#include "platform/repeatedjsonkey.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace platform {

// The document of `text`, or a null document with `error` filled when the text is not JSON or repeats a
// key within one object (then reported as an illegal value at offset 0).
inline QJsonDocument readOutsideJson(const QByteArray& text, QJsonParseError* error = nullptr) {
  if (jsonRepeatsAKey(text.toStdString())) {
    if (error) {
      error->offset = 0;
      error->error = QJsonParseError::IllegalValue;
    }
    return QJsonDocument();
  }
  return QJsonDocument::fromJson(text, error);
}

}  // namespace platform
