#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <string>

class QWebEnginePage;

// The host test program: a program that starts the browser context before its application object, as
// the real hosts do. LUM_ENGINE_HOST_MODE chooses the run: "" (the engine's children run browserhelper),
// "self" (the host's own executable is the engine's subprocess program) or "hold" (loads one page,
// prints "ready", and waits to be killed).
namespace enginehost {

std::string mode();

// What the settings file of the run set.
extern const char kUserAgent[];
extern const char kLocale[];
extern const char kChildSwitchValue[];
extern const char kObjectName[];
std::string cachePath();
std::string logFile();

// Loads the URL in the page through the engine's UI thread, after what the IO thread has pending (a
// cookie just set goes with the load); true when the load finished well.
bool load(QWebEnginePage& page, const QUrl& url);
// The result of a script in the page's main world.
QVariant run(QWebEnginePage& page, const QString& script);

}  // namespace enginehost
