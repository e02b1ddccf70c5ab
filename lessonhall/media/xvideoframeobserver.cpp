/*
 * Bridges the engine's frame callbacks to the GUI. Each callback copies the picture and drops it
 * if unreadable. It then puts the picture in a store that keeps the newest one per uid, and emits
 * only when put reports that nothing waited for that key. The GUI takes or forgets pictures
 * through the same two stores, with the captured picture under key 0.
 */
#include "xvideoframeobserver.h"

#include "logline.h"

#include <exception>
#include <utility>

XVideoFrameObserver::XVideoFrameObserver(QObject* parent) : QObject(parent) {
  registerVideoFrameTypes();
}

XVideoFrameObserver::~XVideoFrameObserver() = default;

// A picture that cannot be read (no size, no planes) is not kept; the engine is always told the picture
// was taken, so that it releases its buffer at once.
bool XVideoFrameObserver::onCaptureVideoFrame(agora::media::VideoFrame& videoFrame) {
  try {
    XVideoFrame copy = XVideoFrame::copyOf(videoFrame);
    // A copy without a Y buffer was refused by isDrawable. put's answer decides whether a signal
    // is needed. A failed allocation lands in the catch below and only loses this picture.
    if (copy.yBuffer && m_captured.put(0, std::move(copy))) emit sigCurVideoFrame();
  } catch (const std::exception& e) {
    LUM_LOG_CRITICAL("XVideoFrameObserver", "onCaptureVideoFrame", __LINE__) << "CException: " << e.what();
  }
  return true;
}

bool XVideoFrameObserver::onRenderVideoFrame(unsigned int uid, agora::media::VideoFrame& videoFrame) {
  try {
    XVideoFrame copy = XVideoFrame::copyOf(videoFrame);
    if (copy.yBuffer && m_decoded.put(uid, std::move(copy))) emit sigRemoteVideoFrame(uid);
  } catch (const std::exception& e) {
    LUM_LOG_CRITICAL("XVideoFrameObserver", "onRenderVideoFrame", __LINE__) << "CException: " << e.what();
  }
  return true;
}

bool XVideoFrameObserver::takeCurVideoFrame(XVideoFrame& frame) { return m_captured.take(0, frame); }

bool XVideoFrameObserver::takeRemoteVideoFrame(uint uid, XVideoFrame& frame) { return m_decoded.take(uid, frame); }

void XVideoFrameObserver::forgetRemoteVideoFrame(uint uid) { m_decoded.forget(uid); }

void XVideoFrameObserver::forgetCurVideoFrame() { m_captured.forget(0); }

int XVideoFrameObserver::waitingFrames() const { return m_captured.waiting() + m_decoded.waiting(); }
