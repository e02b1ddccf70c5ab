#include "xexternalrendercallback.h"

#include <QByteArray>

#include <utility>

XExternalRenderCallback::XExternalRenderCallback(QObject* parent) : QObject(parent) {}

void XExternalRenderCallback::OnVideoDataCallback(const unsigned char* data, unsigned int length,
                                                  const char* streamId, int width, int height, int strides[4]) {
  if (!data || !strides || width <= 0 || height <= 0) return;
  const int stride = strides[0];
  // A picture that does not fit the buffer it came in is dropped rather than read past.
  if (stride < width * 4 || static_cast<qulonglong>(stride) * static_cast<qulonglong>(height) > length) return;
  QImage image = QImage(data, width, height, stride, QImage::Format_ARGB32).copy();
  if (image.isNull()) return;
  bool ok = false;
  const qlonglong uid = QByteArray(streamId ? streamId : "").toLongLong(&ok, 10);
  if (ok && uid != 0) {
    if (m_played.put(uid, std::move(image))) emit sigRemoteVideoFrameZ(uid);
  } else {
    if (m_own.put(0, std::move(image))) emit sigCurVideoFrameZ(0);
  }
}

bool XExternalRenderCallback::takeCurVideoFrameZ(QImage& image) { return m_own.take(0, image); }

bool XExternalRenderCallback::takeRemoteVideoFrameZ(qlonglong uid, QImage& image) { return m_played.take(uid, image); }

void XExternalRenderCallback::forgetRemoteVideoFrameZ(qlonglong uid) { m_played.forget(uid); }

void XExternalRenderCallback::forgetCurVideoFrameZ() { m_own.forget(0); }

int XExternalRenderCallback::waitingFrames() const { return m_own.waiting() + m_played.waiting(); }
