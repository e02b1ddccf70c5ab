/*
 * Debug-only frame observers: each callback writes one line with the frame's format to qDebug and
 * returns true, and the capture callback also overwrites the chroma planes.
 * registerAgoraDiagnosticObservers asks the engine for its media engine, attaches one
 * function-static pair of observers, and releases the interface again.
 */
#include "agoradiagnosticobservers.h"

#include <QDebug>
#include <QString>

#include <cstring>

namespace {

void debugLine(const QString& line) { qDebug().noquote() << line; }

void audioLine(const char* method, const agora::media::AudioFrame& frame) {
  debugLine(QString::asprintf("%s: samples=%d, channel=%d, fs=%d\n", method, frame.samples, frame.channels,
                              frame.samplesPerSec));
}

}  // namespace

bool AgoraAudioFrameObserver::onRecordAudioFrame(agora::media::AudioFrame& audioFrame) {
  audioLine("onRecordAudioFrame", audioFrame);
  return true;
}

bool AgoraAudioFrameObserver::onPlaybackAudioFrame(agora::media::AudioFrame& audioFrame) {
  audioLine("onPlaybackAudioFrame", audioFrame);
  return true;
}

bool AgoraAudioFrameObserver::onMixedAudioFrame(agora::media::AudioFrame& audioFrame) {
  audioLine("onMixedAudioFrame", audioFrame);
  return true;
}

bool AgoraAudioFrameObserver::onPlaybackAudioFrameBeforeMixing(unsigned int uid,
                                                               agora::media::AudioFrame& audioFrame) {
  debugLine(QString::asprintf("%s: uid=%u, samples=%d, channel=%d, fs=%d\n", "onPlaybackAudioFrameBeforeMixing", uid,
                              audioFrame.samples, audioFrame.channels, audioFrame.samplesPerSec));
  return true;
}

bool AgoraVideoFrameObserver::onCaptureVideoFrame(agora::media::VideoFrame& videoFrame) {
  debugLine(QString::asprintf("%s: width=%d, height=%d\n", "onCaptureVideoFrame", videoFrame.width,
                              videoFrame.height));
  // The chroma planes have half the height, rounded up: a height of 481 gives 241 rows. Each plane
  // is cleared for stride × rows bytes, and the sizes are taken as size_t so the product cannot
  // overflow an int.
  const int chromaRows = (videoFrame.height + 1) / 2;
  if (videoFrame.uBuffer && videoFrame.uStride > 0 && chromaRows > 0) {
    // 128 is the neutral chroma value, so only the luma remains.
    std::memset(videoFrame.uBuffer, 128, size_t(videoFrame.uStride) * size_t(chromaRows));
  }
  if (videoFrame.vBuffer && videoFrame.vStride > 0 && chromaRows > 0) {
    std::memset(videoFrame.vBuffer, 128, size_t(videoFrame.vStride) * size_t(chromaRows));
  }
  return true;
}

bool AgoraVideoFrameObserver::onRenderVideoFrame(unsigned int uid, agora::media::VideoFrame& videoFrame) {
  debugLine(QString::asprintf("%s: uid=%u, width=%d, height=%d\n", "onRenderVideoFrame", uid, videoFrame.width,
                              videoFrame.height));
  return true;
}

bool registerAgoraDiagnosticObservers(agora::rtc::IRtcEngine* engine) {
  // Function statics live for the whole process, so the engine may keep calling them after this
  // returns; calling it again registers the same pair.
  static AgoraAudioFrameObserver audioObserver;
  static AgoraVideoFrameObserver videoObserver;
  void* inter = nullptr;
  // Nothing is registered unless queryInterface returns 0 and a non-null pointer.
  if (!engine || engine->queryInterface(agora::rtc::kMediaEngine, &inter) != 0 || !inter) return false;
  auto* media = static_cast<agora::media::IMediaEngine*>(inter);
  const bool audio = media->registerAudioFrameObserver(&audioObserver) == 0;
  const bool video = media->registerVideoFrameObserver(&videoObserver) == 0;
  // The interface is released once both registrations have been tried, whether they succeeded or
  // failed.
  media->release();
  // True only when both registrations returned 0; when false, one of them may still have
  // succeeded.
  return audio && video;
}
