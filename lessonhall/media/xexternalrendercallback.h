#pragma once

#include "newestpictures.h"

#include "zegoliveroom/externalrender.h"

#include <QImage>
#include <QObject>

// Hands the ZEGO SDK's externally rendered pictures on to the GUI thread: a played stream's under its uid,
// the own preview (empty or non-numeric stream id) under 0. Each image is a copy made during the callback,
// since the SDK's buffer is valid only then; it waits here, the newest one per uid, until taken. The
// signals say that a picture waits and are emitted on the SDK's render thread only when none of that uid
// waited before, so at most one call per uid is queued to the GUI thread.
class XExternalRenderCallback : public QObject, public ZEGO::EXTERNAL_RENDER::IZegoExternalRenderCallback2 {
  Q_OBJECT

 public:
  explicit XExternalRenderCallback(QObject* parent = nullptr);

  void OnVideoDataCallback(const unsigned char* data, unsigned int length, const char* streamId, int width,
                           int height, int strides[4]) override;

  // The waiting own preview picture, or uid's played one, moved into image; false when none waits.
  bool takeCurVideoFrameZ(QImage& image);
  bool takeRemoteVideoFrameZ(qlonglong uid, QImage& image);
  // Drop the waiting picture of uid, or the own preview's, when its tile goes or its user leaves.
  void forgetRemoteVideoFrameZ(qlonglong uid);
  void forgetCurVideoFrameZ();
  // Pictures waiting now, own and played.
  int waitingFrames() const;

 signals:
  // The own preview's picture waits (uid is 0): takeCurVideoFrameZ.
  void sigCurVideoFrameZ(qlonglong uid);
  // A played stream's picture of uid waits: takeRemoteVideoFrameZ.
  void sigRemoteVideoFrameZ(qlonglong uid);

 private:
  NewestPictures<QImage> m_own;
  NewestPictures<QImage> m_played;
};
