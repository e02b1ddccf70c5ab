#pragma once

#include "xvideoframe.h"

#include <QObject>
#include <QString>

class QTimer;

// Uploads a small picture of the student's own camera when the service asks for one: the first a minute
// after the start, each later one after the "nextTakeTime" the service answered to the last upload (none
// or 0: no more). The tile manager asks isCollecting for every own camera picture and hands it over while
// the answer is yes. GUI thread only.
class xImageCollection : public QObject {
  Q_OBJECT

 public:
  static constexpr int kFirstTakeMs = 60000;
  static constexpr int kSampleWidth = 320;
  static constexpr int kSampleHeight = 180;

  explicit xImageCollection(QObject* parent = nullptr);
  ~xImageCollection() override;

  // Observes the upload's result.
  void init();
  void scheduleFirstTake();
  bool isCollecting() const { return m_bCollect; }
  // The top-left 320 x 180 pixels of the picture, unscaled (a smaller picture whole), as JPEG.
  void collectVideoFrame(const XVideoFrame& frame);
  // A ready Base64 JPEG text.
  void uploadImage(const QString& base64Jpeg);

  Q_INVOKABLE void notified(int notificationId, int ret, QString value);

 signals:
  void collection();

 private:
  void upload(const QString& base64Jpeg);

  bool m_bCollect = false;
  QTimer* m_pFirstTakeTimer = nullptr;
  QTimer* m_pNextTakeTimer = nullptr;
};
