#pragma once

#include "xvideoframe.h"

#include "agorartc/mediaengine.h"

#include <QImage>
#include <QObject>

// Sees every captured and decoded picture of the RTC engine on the engine's threads, copies it into an
// XVideoFrame and hands the copy on by a signal; connected to an object of the GUI thread, the call is
// queued there with the record. The observer touches nothing but the picture and its own stack, so it
// needs no event loop of its own.
class XVideoFrameObserver : public QObject, public agora::media::IVideoFrameObserver {
  Q_OBJECT

 public:
  explicit XVideoFrameObserver(QObject* parent = nullptr);
  ~XVideoFrameObserver() override;

  /* agora::media::IVideoFrameObserver */
  bool onCaptureVideoFrame(agora::media::VideoFrame& videoFrame) override;
  bool onRenderVideoFrame(unsigned int uid, agora::media::VideoFrame& videoFrame) override;

 signals:
  void sigCurVideoFrame(XVideoFrame& frame);
  void sigRemoteVideoFrame(uint uid, XVideoFrame& frame);
  // Never emitted: pictures that arrive as images come from the live-room SDK's render callback.
  void sigRemoteVideoFrameZ(qlonglong uid, QImage img);
};
