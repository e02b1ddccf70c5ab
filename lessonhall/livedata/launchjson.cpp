// The launch document: everything about the lesson, written by the launcher and handed to the classroom
// as its last command-line argument. Keys not read here are ignored.
#include "logline.h"
#include "lumlivenetmgr.h"
#include "platform/outsidejson.h"
#include "platform/secretmask.h"
#include "xglobaldata.h"

#include <QJsonObject>

void XGlobalData::iniLiveRoomData(const QString& text) {
  // The document carries the login cookie and the RTC keys: the log gets them masked.
  LUM_LOG_INFO("Main", "iniLiveRoomData", __LINE__)
      << "Msg: " + QString::fromStdString(platform::maskSecretsInText(text.toStdString()));

  const QJsonObject root = platform::readOutsideJson(text.toUtf8()).object();
  if (root.isEmpty()) {
    LUM_LOG_INFO("XGlobalData", "iniLiveRoomData", __LINE__) << "initLiveRoomData is error!";
    return;
  }
  const ApiAccess access = readLaunchDocument(root);
  LUMLiveNetMgr* manager = LUMLiveNetMgr::instance();
  manager->setAppHost(access.appHost);
  manager->setLiveId(access.liveId);
  manager->setCookie("lumuss", access.cookie);
}
