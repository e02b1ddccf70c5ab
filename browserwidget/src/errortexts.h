#pragma once

#include <QString>
#include <QVariantMap>

// The error page's line for a failed load: "error[<code>]: <message>".
QString loadErrorText(int errorCode, const QString& errorMsg);
// The error page's line for an uncaught page script error: "jsError[<file>]: <message>", with "local "
// before it when the script was served from a local file.
QString scriptErrorText(const QVariantMap& errInfo);
