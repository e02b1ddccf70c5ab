#pragma once

#include "zegoliveroom/externalrender.h"

#include <QImage>
#include <QObject>

// Hands the ZEGO SDK's externally rendered pictures on as Qt signals: a played stream's under its uid, the
// own preview (empty or non-numeric stream id) under 0. Each image is a copy made during the callback,
// since the SDK's buffer is valid only then; the signals are emitted on the SDK's render thread.
class XExternalRenderCallback : public QObject, public ZEGO::EXTERNAL_RENDER::IZegoExternalRenderCallback2 {
  Q_OBJECT

 public:
  explicit XExternalRenderCallback(QObject* parent = nullptr);

  void OnVideoDataCallback(const unsigned char* data, unsigned int length, const char* streamId, int width,
                           int height, int strides[4]) override;

 signals:
  void sigCurVideoFrameZ(qlonglong uid, const QImage& img);
  void sigRemoteVideoFrameZ(qlonglong uid, const QImage& img);
};
