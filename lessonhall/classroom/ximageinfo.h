#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// The student's current copy of the classroom state: whose it is and the merged state document.
class xImageInfo : public QObject {
  Q_OBJECT

 public:
  explicit xImageInfo(QObject* parent = nullptr) : QObject(parent) {}

  void setJson(QJsonObject json);
  void Print() const;

  QString liveId;
  QString toUid;  // the own uid in decimal
  int command = 0;
  qint64 time = 0;  // milliseconds since the epoch
  int serialNumber = 0;
  QJsonObject json;
};
