#pragma once

// The one way this code base reads JSON that comes from outside (server replies, page messages, launch
// documents, files, pushed frames) into Qt's JSON types. Qt 5's reader leaks the object or array that a
// repeated key replaces; no peer of ours writes one, so such a text is refused before Qt sees it. Every
// other text is read exactly as Qt's reader reads it.
#include "platform/repeatedjsonkey.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstddef>
#include <string_view>

namespace platform {

// The document of `text`, or a null document with `error` filled when Qt's reader refuses the text or it
// repeats a key within one object (then reported as an illegal value at offset 0).
inline QJsonDocument readOutsideJson(const QByteArray& text, QJsonParseError* error = nullptr) {
  if (jsonRepeatsAKey(std::string_view(text.constData(), static_cast<size_t>(text.size())))) {
    if (error) {
      error->offset = 0;
      error->error = QJsonParseError::IllegalValue;
    }
    return QJsonDocument();
  }
  return QJsonDocument::fromJson(text, error);
}

}  // namespace platform
