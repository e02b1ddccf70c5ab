#pragma once

#include "newestpictures.h"
#include "xvideoframe.h"

#include "agorartc/mediaengine.h"

#include <QImage>
#include <QObject>

// Sees every captured and decoded picture of the RTC engine on the engine's threads and copies it into
// an XVideoFrame that waits here, the newest one per uid, until the GUI thread takes it. A signal says
// that a picture waits; it is emitted only when none of that uid waited before, so connected to an object
// of the GUI thread at most one call per uid is queued there however many pictures come meanwhile, and
// the call takes the newest. The observer needs no event loop of its own.
class XVideoFrameObserver : public QObject, public agora::media::IVideoFrameObserver {
  Q_OBJECT

 public:
  explicit XVideoFrameObserver(QObject* parent = nullptr);
  ~XVideoFrameObserver() override;

  /* agora::media::IVideoFrameObserver */
  bool onCaptureVideoFrame(agora::media::VideoFrame& videoFrame) override;
  bool onRenderVideoFrame(unsigned int uid, agora::media::VideoFrame& videoFrame) override;

  // The waiting captured picture, or uid's decoded one, moved into frame; false when none waits.
  bool takeCurVideoFrame(XVideoFrame& frame);
  bool takeRemoteVideoFrame(uint uid, XVideoFrame& frame);
  // Drop the waiting decoded picture of uid, or the captured one, when its tile goes or its user leaves:
  // the call queued for it then draws nothing.
  void forgetRemoteVideoFrame(uint uid);
  void forgetCurVideoFrame();
  // Pictures waiting now, captured and decoded.
  int waitingFrames() const;

 signals:
  // A captured picture waits: takeCurVideoFrame.
  void sigCurVideoFrame();
  // A decoded picture of uid waits: takeRemoteVideoFrame.
  void sigRemoteVideoFrame(uint uid);
  // Never emitted: pictures that arrive as images come from the live-room SDK's render callback.
  void sigRemoteVideoFrameZ(qlonglong uid, QImage img);

 private:
  NewestPictures<XVideoFrame> m_captured;
  NewestPictures<XVideoFrame> m_decoded;
};
