#include "ximagecollection.h"

#include "cnotificationcenter.h"
#include "logline.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "platform/outsidejson.h"
#include "xglobaldata.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QTimer>

#include <libyuv/convert_argb.h>

#include <algorithm>
#include <vector>

xImageCollection::xImageCollection(QObject* parent) : QObject(parent) {
  m_pFirstTakeTimer = new QTimer(this);
  m_pFirstTakeTimer->setObjectName("firstTakeTimer");
  m_pFirstTakeTimer->setSingleShot(true);
  m_pFirstTakeTimer->setTimerType(Qt::CoarseTimer);
  connect(m_pFirstTakeTimer, &QTimer::timeout, this, [this] { m_bCollect = true; });
  m_pNextTakeTimer = new QTimer(this);
  m_pNextTakeTimer->setObjectName("nextTakeTimer");
  m_pNextTakeTimer->setSingleShot(true);
  connect(m_pNextTakeTimer, &QTimer::timeout, this, [this] { m_bCollect = true; });
}

xImageCollection::~xImageCollection() { CNotificationCenter::instance()->removeObserver(this); }

void xImageCollection::init() { CNotificationCenter::instance()->addObserver(LUM_HTTP_IMAGE_COLLECTION, this); }

void xImageCollection::scheduleFirstTake() { m_pFirstTakeTimer->start(kFirstTakeMs); }

void xImageCollection::collectVideoFrame(const XVideoFrame& frame) {
  m_bCollect = false;
  // Never more than the picture has: a smaller camera picture is taken whole.
  const int width = frame.isDrawable() ? std::min(kSampleWidth, int(frame.width)) : 0;
  const int height = frame.isDrawable() ? std::min(kSampleHeight, int(frame.height)) : 0;
  QImage picture;
  if (width > 0 && height > 0) {
    std::vector<uint8_t> argb(static_cast<size_t>(width) * height * 4);
    if (libyuv::I420ToARGB(frame.yBuffer, frame.yStride, frame.uBuffer, frame.uStride, frame.vBuffer, frame.vStride,
                           argb.data(), width * 4, width, height) == 0) {
      picture = QImage(argb.data(), width, height, width * 4, QImage::Format_ARGB32).copy();
    }
  }
  if (picture.isNull()) {
    m_bCollect = true;  // the next picture is tried
    return;
  }
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "JPG", 100)) {
    LUM_LOG_WARNING("xImageCollection", "collectVideoFrame", __LINE__) << "the picture cannot be written as JPEG";
    return;
  }
  upload(QString::fromLatin1(jpeg.toBase64()));
}

void xImageCollection::uploadImage(const QString& base64Jpeg) {
  upload(base64Jpeg);
  m_bCollect = false;
}

void xImageCollection::upload(const QString& base64Jpeg) {
  LUMLiveNetMgr::instance()->saveStreamPic(XGlobalData::instance()->getLiveInfo().liveId, base64Jpeg);
}

void xImageCollection::notified(int notificationId, int ret, QString value) {
  if (notificationId != LUM_HTTP_IMAGE_COLLECTION || ret != 0) return;
  const QJsonObject answer = platform::readOutsideJson(value.toUtf8()).object();
  const int seconds = answer.value("nextTakeTime").toInt();
  LUM_LOG_INFO("xImageCollection", "notified", __LINE__) << "nextTakeTime: " << seconds;
  if (seconds <= 0) return;
  const qint64 ms = qint64(seconds) * 1000;
  m_pNextTakeTimer->setTimerType(ms >= 2000 ? Qt::CoarseTimer : Qt::PreciseTimer);
  m_pNextTakeTimer->start(int(std::min<qint64>(ms, INT_MAX)));
}
