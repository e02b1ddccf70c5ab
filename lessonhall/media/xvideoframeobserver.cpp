#include "xvideoframeobserver.h"

#include "logline.h"

#include <exception>

XVideoFrameObserver::XVideoFrameObserver(QObject* parent) : QObject(parent) {
  registerVideoFrameTypes();
}

XVideoFrameObserver::~XVideoFrameObserver() = default;

// A picture that cannot be read (no size, no planes) is not handed on; the engine is always told the
// picture was taken, so that it releases its buffer at once.
bool XVideoFrameObserver::onCaptureVideoFrame(agora::media::VideoFrame& videoFrame) {
  try {
    XVideoFrame copy = XVideoFrame::copyOf(videoFrame);
    if (copy.yBuffer) emit sigCurVideoFrame(copy);
  } catch (const std::exception& e) {
    LUM_LOG_CRITICAL("XVideoFrameObserver", "onCaptureVideoFrame", __LINE__) << "CException: " << e.what();
  }
  return true;
}

bool XVideoFrameObserver::onRenderVideoFrame(unsigned int uid, agora::media::VideoFrame& videoFrame) {
  try {
    XVideoFrame copy = XVideoFrame::copyOf(videoFrame);
    if (copy.yBuffer) emit sigRemoteVideoFrame(uid, copy);
  } catch (const std::exception& e) {
    LUM_LOG_CRITICAL("XVideoFrameObserver", "onRenderVideoFrame", __LINE__) << "CException: " << e.what();
  }
  return true;
}
