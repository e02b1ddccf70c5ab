/*
 * Parses a notification's JSON text through platform::readOutsideJson into an object, then reads
 * the load-error or file-dialog fields from it.
 */
#include "notificationtext.h"

#include "platform/outsidejson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QVariant>

QJsonObject notificationObject(const std::string* text) {
  if (!text) return QJsonObject();
  const QJsonDocument document = platform::readOutsideJson(QByteArray::fromStdString(*text));
  return document.isObject() ? document.object() : QJsonObject();
}

LoadErrorNotice readLoadError(const QJsonObject& notification) {
  LoadErrorNotice notice;
  // A key present with a value of another type still counts and gives 0 or empty text; for
  // example, "errorCode":"7" gives 0.
  if (notification.contains("errorCode")) notice.errorCode = notification.value("errorCode").toInt();
  if (notification.contains("errorText")) notice.errorText = notification.value("errorText").toString();
  if (notification.contains("failedUrl")) notice.failedUrl = notification.value("failedUrl").toString();
  return notice;
}

FileDialogNotice readFileDialog(const QJsonObject& notification) {
  FileDialogNotice notice;
  notice.mode = notification.value("mode").toString();
  for (const QJsonValue& path : notification.value("file_paths").toArray()) {
    // A missing or non-array "file_paths" gives no paths. A number element becomes its text, so 5
    // gives "5".
    notice.paths << path.toVariant().toString();
  }
  return notice;
}
