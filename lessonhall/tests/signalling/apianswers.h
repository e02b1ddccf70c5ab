#pragma once

#include "cnotificationcenter.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "lumrequestids.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <string>
#include <vector>

// The classroom API's answers that reach the process-wide receivers (the snapshot factory above all) by
// request id. An answer still on its way when a case ends would land in the next case's window, so each
// case waits, as it ends, until every request the service received of these kinds was answered here.
class ApiAnswers : public QObject {
  Q_OBJECT

 public:
  ApiAnswers() {
    for (const Kind& kind : kinds()) CNotificationCenter::instance()->addObserver(kind.id, this);
  }
  ~ApiAnswers() override { CNotificationCenter::instance()->removeObserver(this); }

  Q_INVOKABLE void notified(int notificationId, int, QString) { ++answered_[notificationId]; }

  // Whether every request of these kinds that server received (and at least made of each path, for the
  // requests a case made without waiting for their arrival) has had its answer delivered; false after the
  // generous limit.
  bool waitForAll(const devservice::Server& server, const QHash<QString, int>& made = {}) {
    return lumtest::processEventsUntil([&] {
      for (const Kind& kind : kinds()) {
        const size_t received = server.requests(kind.path).size();
        if (received < size_t(made.value(QString::fromLatin1(kind.path)))) return false;
        if (size_t(answered_.value(kind.id)) < received) return false;
      }
      return true;
    });
  }

 private:
  struct Kind {
    int id;
    const char* path;
  };
  static const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all{{LUM_HTTP_ID_GET_IMAGEINFO, "/tidal-bayhall/room/getimage"},
                                       {LUM_HTTP_ID_GET_MEDIAMESSAGE, "/tidal-bayhall/message/getmediaplayback"},
                                       {LUM_HTTP_ID_GET_POSITION, "/tidal-bayhall/room/getposition"},
                                       {LUM_HTTP_ID_ATTEND_ROOM, "/tidal-bayhall/room/attendroom"}};
    return all;
  }

  QHash<int, int> answered_;
};
