/*
 * Holds the classroom state document. initDefaults replaces it wholesale with the default keys,
 * and each snapshot is merged over it one top-level key at a time. The message id always comes
 * from global data, never from the snapshot.
 */
#include "ximagegenerator.h"

#include "xglobaldata.h"

void xImageGenerator::initDefaults() {
  m_json = QJsonObject{
      {"serialNumber", 0},
      {"curPage", 1},
      {"curTool", 1},
      {"curGroupId", "0"},
      {"forbiddentalk", 1},
      {"curMsgId", 0},
      {"turboIsOpen", 0},
      {"interactiveExercise", QJsonObject{{"state", 0}, {"examId", -1}}},
      {"videoInfo", QJsonObject{{"isPlaying", 0}, {"videoUrl", ""}}},
      {"teacherWndRect", QJsonObject{{"x", 0},
                                     {"y", 0},
                                     {"width", 0},
                                     {"height", 0},
                                     {"uid", 0},
                                     {"teacherAudioMute", 0},
                                     {"teacherVideoMute", 0}}},
  };
}

QJsonObject& xImageGenerator::merge(const QJsonObject& snapshot) {
  // The merge is shallow. For example, a snapshot videoInfo of {control:1} replaces the default
  // videoInfo whole, dropping isPlaying.
  for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it) m_json.insert(it.key(), it.value());
  m_json.insert("curMsgId", XGlobalData::instance()->getCurMsgId());
  return m_json;
}
