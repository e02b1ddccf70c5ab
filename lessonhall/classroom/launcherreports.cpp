/*
 * Builds each launcher report as a one-line JSON object with a "Type" key. Some reports add a
 * "msg" text, and initError adds its "errorCode" as a JSON number.
 */
#include "launcherreports.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace launcherreports {

namespace {

// Compact output keeps each report on one line, with no whitespace between keys.
QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

}  // namespace

QByteArray initSucceed() {
  return compact({{"Type", "InitSucceed"}, {"msg", QString::fromUtf8("教室初始化成功！")}});
}

QByteArray initError(const QString& msg, int errorCode) {
  return compact({{"Type", "InitError"}, {"msg", msg}, {"errorCode", errorCode}});
}

QByteArray reloadClassroom() { return compact({{"Type", "reloadClassroom"}}); }

QByteArray roomExit() { return compact({{"Type", "RoomExit"}}); }

QByteArray backLogin() { return compact({{"Type", "backLogin"}, {"msg", QString::fromUtf8("返回登陆！")}}); }

}  // namespace launcherreports
