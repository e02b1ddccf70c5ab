#pragma once

#include "agorartc/mediaengine.h"
#include "agorartc/rtcengine.h"

// Frame observers for looking at what the engine hands out: one debug line per frame with its format.
// The video observer also greys the local picture (both chroma planes set to 128), so a peer can tell
// the observed stream. Nothing in the classroom registers them.
class AgoraAudioFrameObserver : public agora::media::IAudioFrameObserver {
 public:
  bool onRecordAudioFrame(agora::media::AudioFrame& audioFrame) override;
  bool onPlaybackAudioFrame(agora::media::AudioFrame& audioFrame) override;
  bool onMixedAudioFrame(agora::media::AudioFrame& audioFrame) override;
  bool onPlaybackAudioFrameBeforeMixing(unsigned int uid, agora::media::AudioFrame& audioFrame) override;
};

class AgoraVideoFrameObserver : public agora::media::IVideoFrameObserver {
 public:
  bool onCaptureVideoFrame(agora::media::VideoFrame& videoFrame) override;
  bool onRenderVideoFrame(unsigned int uid, agora::media::VideoFrame& videoFrame) override;
};

// Registers one process-wide pair with the engine's media engine; false when it cannot be had.
bool registerAgoraDiagnosticObservers(agora::rtc::IRtcEngine* engine);
