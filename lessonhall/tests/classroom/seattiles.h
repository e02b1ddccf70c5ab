#pragma once

// The students' seats as the classroom API answers them, and what a seat's tile shows of a speaker.
#include "xvideownd.h"
#include "widgetkit/ximagebuttons.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

namespace lumtest {

// One student of a group's seat list: named "S<uid>", with 3 beans, online, camera and microphone on,
// unless the case says otherwise.
class SeatedStudent {
 public:
  SeatedStudent(quint64 uid, int pos)
      : seat_{{"studentUid", qint64(uid)}, {"pos", pos},         {"studentName", QString("S%1").arg(uid)},
              {"studentBean", 3},          {"onlineStatus", 1}, {"cameraStatus", 1},
              {"micStatus", 1}} {}

  SeatedStudent& beans(int count) { return set("studentBean", count); }
  SeatedStudent& offline() { return set("onlineStatus", 0); }
  SeatedStudent& cameraOff() { return set("cameraStatus", 0); }
  SeatedStudent& microphoneOff() { return set("micStatus", 0); }

  operator QJsonValue() const { return seat_; }

 private:
  SeatedStudent& set(const char* key, int value) {
    seat_.insert(key, value);
    return *this;
  }

  QJsonObject seat_;
};

// The seat answer's group list with one group.
inline QJsonArray seatList(int groupId, const QJsonArray& students) {
  return QJsonArray{QJsonObject{{"groupId", groupId}, {"groupstudentsList", students}}};
}

// The volume icon a tile shows.
inline QString volumeIcon(XVideoWnd* tile) { return tile->findChild<XBorderLabel*>("volumeIcon")->imagePath(); }

// The icon a tile with its microphone on shows for a volume.
inline QString iconOfVolume(int volume) {
  XVideoWnd tile(nullptr, false);
  tile.setAudioMuted(false);
  tile.setVolume(volume);
  return volumeIcon(&tile);
}

}  // namespace lumtest
