#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <string>

// The JSON texts that come with the browser library's notifications.

// The text's object; an empty object for no text, a text that is not a JSON object, or one that repeats
// a key.
QJsonObject notificationObject(const std::string* text);

// A value is read only when its key is there; otherwise its default stays.
struct LoadErrorNotice {
  int errorCode = 0;
  QString errorText;
  QString failedUrl;
};
LoadErrorNotice readLoadError(const QJsonObject& notification);

struct FileDialogNotice {
  QString mode;
  QStringList paths;  // each element as text
};
FileDialogNotice readFileDialog(const QJsonObject& notification);
