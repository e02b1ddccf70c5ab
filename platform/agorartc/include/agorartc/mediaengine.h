#pragma once

#include <cstdint>

// The RTC SDK's raw media interface (stand-in): the observers that see every captured and decoded
// picture and every recorded sound block, and the media engine that registers them. Observers are called
// on the engine's threads (capture, one decode thread per remote user, audio); once a registration with
// another observer or with null returns, or the engine is released, the old observer is never called
// again.
namespace agora {
namespace media {

// One I420 picture. The planes belong to the engine and are valid during the call only; rows are padded
// to multiples of 64 bytes, and the chroma planes have (height + 1) / 2 rows.
struct VideoFrame {
  int type = 0;  // 0: I420
  int width = 0;
  int height = 0;
  int yStride = 0;
  int uStride = 0;
  int vStride = 0;
  void* yBuffer = nullptr;
  void* uBuffer = nullptr;
  void* vBuffer = nullptr;
  int rotation = 0;
  int64_t renderTimeMs = 0;
  int avsync_type = 0;
};

class IVideoFrameObserver {
 public:
  virtual ~IVideoFrameObserver() = default;
  // The local camera's picture, on the capture thread.
  virtual bool onCaptureVideoFrame(VideoFrame& videoFrame) = 0;
  // A remote user's decoded picture, on that user's decode thread.
  virtual bool onRenderVideoFrame(unsigned int uid, VideoFrame& videoFrame) = 0;
};

// One block of interleaved 16-bit PCM, valid during the call only.
struct AudioFrame {
  int type = 0;            // 0: 16-bit PCM
  int samples = 0;         // per channel
  int bytesPerSample = 2;
  int channels = 0;
  int samplesPerSec = 0;
  void* buffer = nullptr;
  int64_t renderTimeMs = 0;
  int avsync_type = 0;
};

class IAudioFrameObserver {
 public:
  virtual ~IAudioFrameObserver() = default;
  // The microphone's block every 10 ms (48000 Hz stereo unless the capture format was set), on the audio
  // thread.
  virtual bool onRecordAudioFrame(AudioFrame& audioFrame) = 0;
  virtual bool onPlaybackAudioFrame(AudioFrame& audioFrame) = 0;
  virtual bool onMixedAudioFrame(AudioFrame& audioFrame) = 0;
  virtual bool onPlaybackAudioFrameBeforeMixing(unsigned int uid, AudioFrame& audioFrame) = 0;
};

// Interface id 4 of the engine; release after use (registrations stay with the engine).
class IMediaEngine {
 public:
  virtual void release() = 0;
  // null unregisters. 0 on success.
  virtual int registerAudioFrameObserver(IAudioFrameObserver* observer) = 0;
  virtual int registerVideoFrameObserver(IVideoFrameObserver* observer) = 0;

 protected:
  virtual ~IMediaEngine() = default;
};

}  // namespace media
}  // namespace agora
