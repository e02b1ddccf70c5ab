/*
 * Builds the texts and maps sent to the courseware page and reshapes what it returns. Most helpers
 * fill a QJsonObject and serialize it, compact or indented. necessarySettings gathers user, live
 * and path facts from XGlobalData and takes problemPath from a registry value when one exists. No
 * helper keeps state between calls.
 */
#include "pageeventdata.h"

#include "platform/registry.h"
#include "xglobaldata.h"

#include <QDir>

namespace coursewarepage {

namespace {

QString compactText(const QJsonObject& object) {
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
QString indented(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)); }

// The absolute path of the folder above the given one.
QString folderAbove(const QString& path) {
  // The result is absolute even for a relative input.
  QDir folder(path);
  folder.cdUp();
  return folder.absolutePath();
}

QString problemPath(const XFeConfig& fe) {
  const auto key = platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass");
  // A "url" value in the registry key takes precedence over the configured template path.
  if (key->contains("url")) return key->value("url").toString();
  return fe.templatePath;
}

}  // namespace

QString platformFactsText() {
  return compactText(QJsonObject{{"vc", kVersionCode}, {"os", "windows"}, {"platformType", 2}});
}

QString studentStateText(const XGlobalData& data) {
  QJsonArray students;
  // Cast to uint to compare with groupId; when no group matches, studentList is empty.
  const uint current = static_cast<uint>(data.getCurGroupId());
  for (const XGroupInfo& group : data.getGroupList()) {
    if (group.groupId != current) continue;
    for (const XUserInfo& student : group.students)
      students.append(QJsonObject{{"uid", static_cast<double>(student.uid)},
                                  {"state", student.onlineStatus},
                                  {"position", student.pos}});
  }
  return compactText(QJsonObject{{"studentList", students}});
}

QVariantMap necessarySettings(XGlobalData& data, const QString& appHost) {
  const XFeConfig& fe = data.getFeConfig();
  const XUserInfo user = data.getCurUserInfo();
  // groupId goes as text, userId as a number, and role is always "2".
  const QJsonObject userInfo{{"groupId", QString::number(data.getCurGroupId())},
                             {"userId", static_cast<double>(user.uid)},
                             {"role", "2"},
                             {"userName", user.userName},
                             {"position", user.pos}};
  const QJsonObject liveInfo{{"liveId", data.getLiveIdString()},
                             {"courseId", data.getLiveInfo().courseId},
                             {"os", "windows"},
                             {"platformType", 2},
                             {"vc", kVersionCode}};
  // Example: templatePath "D:/res/tpl/web-mobile/index.html" gives "D:/res/tpl/web-mobile", and
  // removing "/web-mobile" leaves "D:/res/tpl".
  QString templateFolder = folderAbove(fe.templatePath);
  if (templateFolder.contains("web-mobile")) templateFolder.remove("/web-mobile");
  const QJsonObject pathInfo{{"coursePath", fe.pptPath},
                             {"problemPath", problemPath(fe)},
                             {"host", appHost},
                             {"localSourcePath", folderAbove(fe.questionPath) + "/"},
                             {"localTemplatePath", templateFolder}};
  return QVariantMap{{"petPath", fe.classPetUrl},
                     {"userInfo", indented(userInfo)},
                     {"liveInfo", indented(liveInfo)},
                     {"pathInfo", indented(pathInfo)}};
}

QJsonArray beanList(const QVariantList& list) {
  QJsonArray beans;
  for (const QVariant& item : list) {
    const QVariantMap entry = item.toMap();
    // The uid is read unsigned and stored signed, so a uid above the qint64 maximum becomes
    // negative.
    beans.append(QJsonObject{{"uid", static_cast<qint64>(entry.value("uid").toULongLong())},
                             {"count", entry.value("count").toInt()}});
  }
  return beans;
}

std::map<std::string, std::string> usageEventContent(const QVariantMap& map, int courseId, const QString& liveId,
                                                     quint64 uid) {
  std::map<std::string, std::string> content;
  // Each entry except "name" is copied with its value as text. The four fixed keys are written
  // afterwards, so a page entry with one of those names is overwritten.
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    if (it.key() == "name") continue;
    content[it.key().toStdString()] = it.value().toString().toStdString();
  }
  content["appId"] = "aulavo";
  content["courseID"] = std::to_string(courseId);
  content["liveID"] = liveId.toStdString();
  content["uid"] = std::to_string(uid);
  return content;
}

std::optional<QVariantMap> recordStopData(const QVariantList& list, int resultTime, const XLiveInfo& live) {
  // A result of any other length gives no data at all.
  if (list.size() != 4) return std::nullopt;
  return QVariantMap{{"errorNo", list.at(0).toInt()},   {"data", list.at(1).toString()},
                     {"tokenId", list.at(2).toString()}, {"voiceType", list.at(3).toInt()},
                     {"resultTime", resultTime},        {"courseId", live.courseId},
                     {"productId", live.productId},     {"chapterId", live.unitId}};
}

QString examPageText(const QJsonObject& question, int position) {
  return indented(QJsonObject{{"examData", question}, {"position", position}});
}

QVariantMap nativeCall(const QString& handler, const QString& data) {
  return QVariantMap{{"handler", handler}, {"data", data}};
}

QString barrageStateText(bool isShowTime) { return indented(QJsonObject{{"isShowTime", isShowTime}}); }

QString speechResultText(const QVariantList& list) {
  // On a shorter list, value() falls back to defaults: empty data and state 0.
  return indented(QJsonObject{{"data", list.value(1).toString()}, {"state", list.value(0).toInt()}});
}

QString nativeSynchText(const QString& data) { return indented(QJsonObject{{"data", data}}); }

}  // namespace coursewarepage
