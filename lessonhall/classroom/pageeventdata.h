#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <map>
#include <optional>
#include <string>

class XGlobalData;
struct XLiveInfo;

// What the courseware page is sent and what it hands over, as texts and maps. Ids of 64 bits and
// structured values travel as texts, since the page receives neither 64-bit integers nor maps.
namespace coursewarepage {

// The program's version as the page learns it.
inline constexpr const char* kVersionName = "27_2.0.6_34";
inline constexpr int kVersionCode = 34;

// A text the page handed over, read as JSON; a null document when it is none or repeats a key.
QJsonDocument readPageJson(const QString& text);

// {"os":"windows","platformType":2,"vc":34}
QString platformFactsText();

// The "data" member of a command text, or "" when it is missing, no text, or the command is no JSON.
QString commandDataText(const QString& json);

// {"studentList":[{"position","state","uid"},...]} of the students of the current group, compact.
QString studentStateText(const XGlobalData& data);

// The jsNecessarySettings data: userInfo, liveInfo, pathInfo (indented JSON texts) and petPath.
QVariantMap necessarySettings(XGlobalData& data, const QString& appHost);

// The bean list of the page as the "CtrlAddBean" bus argument: [{"uid": signed 64-bit, "count"}, ...].
QJsonArray beanList(const QVariantList& list);

// The stage texts of the page: every element that is a JSON text, its object and its "userId".
struct StageEntries {
  QVariantList objects;  // one QJsonObject per parsed text
  QList<qint64> userIds;
};
StageEntries readStageEntries(const QVariantList& texts);

// The usage event's content: the page's entries except "name", then appId, courseID, liveID and uid.
std::map<std::string, std::string> usageEventContent(const QVariantMap& map, int courseId, const QString& liveId,
                                                     quint64 uid);

// jsRecordStop's data from a result of exactly four elements [errorNo, data, tokenId, voiceType].
std::optional<QVariantMap> recordStopData(const QVariantList& list, int resultTime, const XLiveInfo& live);

// {"examData": question, "position": position}, indented.
QString examPageText(const QJsonObject& question, int position);

// The nativeCallWeb event's data.
QVariantMap nativeCall(const QString& handler, const QString& data);
// {"isShowTime": bool}, indented.
QString barrageStateText(bool isShowTime);
// {"data": text, "state": int} of a speech-recognition result [state, text], indented.
QString speechResultText(const QVariantList& list);
// {"data": text}, indented.
QString nativeSynchText(const QString& data);

}  // namespace coursewarepage
