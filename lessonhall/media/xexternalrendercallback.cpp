#include "xexternalrendercallback.h"

#include <QByteArray>

XExternalRenderCallback::XExternalRenderCallback(QObject* parent) : QObject(parent) {}

void XExternalRenderCallback::OnVideoDataCallback(const unsigned char* data, unsigned int length,
                                                  const char* streamId, int width, int height, int strides[4]) {
  if (!data || !strides || width <= 0 || height <= 0) return;
  const int stride = strides[0];
  // A picture that does not fit the buffer it came in is dropped rather than read past.
  if (stride < width * 4 || static_cast<qulonglong>(stride) * static_cast<qulonglong>(height) > length) return;
  const QImage image = QImage(data, width, height, stride, QImage::Format_ARGB32).copy();
  if (image.isNull()) return;
  bool ok = false;
  const qlonglong uid = QByteArray(streamId ? streamId : "").toLongLong(&ok, 10);
  if (ok && uid != 0) {
    emit sigRemoteVideoFrameZ(uid, image);
  } else {
    emit sigCurVideoFrameZ(0, image);
  }
}
