#pragma once

#include <platform/outsidejson.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

// The object of a JSON text that came from outside (the service, the page); empty for anything else,
// a text that repeats a key included.
inline QJsonObject readOutsideObject(const QByteArray& text) { return platform::readOutsideJson(text).object(); }
