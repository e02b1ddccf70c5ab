#pragma once

#include <platform/repeatedjsonkey.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

// The object of a JSON text that came from outside (the service, the page); empty for anything else,
// a text that repeats a key included (Qt's reader leaks the value a repeated key replaces).
inline QJsonObject readOutsideObject(const QByteArray& text) {
  if (platform::jsonRepeatsAKey(text.toStdString())) return QJsonObject();
  return QJsonDocument::fromJson(text).object();
}
