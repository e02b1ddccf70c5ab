#pragma once

#include "classroompage.h"
#include "recordingroom.h"
#include "roomparts.h"
#include "showntoasts.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariant>
#include <QWidget>

// One recorded action as text: the call's name and its values, blank-separated.
inline QString actionLine(const QString& call, const QVariantList& args) {
  QStringList parts{call};
  for (const QVariant& value : args) {
    if (value.type() == QVariant::List) parts << value.toStringList().join(',');
    else if (value.canConvert<QJsonObject>() && value.userType() == QMetaType::QJsonObject)
      parts << QString::fromUtf8(QJsonDocument(value.toJsonObject()).toJson(QJsonDocument::Compact));
    else parts << value.toString();
  }
  return parts.join(' ');
}

// The classroom API requests the windows made through their actions since the case began, by the path
// they go to (see ApiAnswers).
inline QHash<QString, int>& requestsMade() {
  static QHash<QString, int> made;
  return made;
}

class NullPlayer : public QWidget, public ClassroomVideoPlayer {
 public:
  explicit NullPlayer(QWidget* parent) : QWidget(parent) {}
  void sendVideoControl(const QString&) override {}
};

// The window over a recording RTC facade, recording every action its signalling takes; the actions of the
// window's video player and one-bean reward are played here under their names, without a browser page or
// an animation.
class SignallingRoom : public XDTClassRoom {
  Q_OBJECT

 public:
  RecordingFacade facade;
  // The RTC facade the window drives: the recording one unless a test puts in another before the set-up.
  XMeidaFactory* mediaFacade = &facade;
  // The courseware page's face (the actions are recorded by the room; the page only has to exist).
  StubClassroomPage page;
  QStringList actions;
  QList<int> deliveredIds;

  SignallingRoom() { setCoursewarePage(&page); }

  Q_INVOKABLE void notified(int notificationId, int ret, QString value) {
    XDTClassRoom::notified(notificationId, ret, value);
    deliveredIds << notificationId;
  }

  // Only the actions named, in order.
  QStringList taken() {
    QStringList all = actions;
    actions.clear();
    return all;
  }

 protected:
  XMeidaFactory* media() const override { return mediaFacade; }
  void act(const QString& call, const QVariantList& args, const std::function<void()>& run) override {
    actions << actionLine(call, args);
    static const QHash<QString, QString> paths{{"getimage", "/tidal-bayhall/room/getimage"},
                                               {"getMediaPlayback", "/tidal-bayhall/message/getmediaplayback"},
                                               {"getPosition", "/tidal-bayhall/room/getposition"},
                                               {"attendRoom", "/tidal-bayhall/room/attendroom"}};
    if (paths.contains(call)) ++requestsMade()[paths.value(call)];
    if (call == QLatin1String("showVideoPlayerWnd")) {
      setWebVideoPlayer(new NullPlayer(this));
    } else if (call == QLatin1String("onWebVideoClose")) {
      setWebVideoPlayer(nullptr);
    } else if (call != QLatin1String("playOneBeanGif")) {
      XDTClassRoom::act(call, args, run);
    }
  }
};
