/*
 * Runs the two periodic ticks that initialize starts. captureTick copies the camera, encoder and
 * link state under mutex_, then draws a test-pattern picture and hands it to the video observer.
 * Once per arming it fires the first-frame events, and it sends the picture on every link, adding
 * a half-size copy when dual stream is on. audioTick reports finished effects and makes a block of
 * tone, which goes to the audio observer, the WAV recorder and the links; it also drives the
 * recording-test volume report and, through indicateVolumes, the in-channel report.
 */
#include "engine.h"

#include "channellink.h"

#include "rtcsim/frame.h"
#include "rtcsim/testpattern.h"

// The capture clock (local pictures to the observer and the channels) and the audio clock (recorded
// blocks, effect ends, volume indications).
namespace agorartc {

using agora::rtc::IRtcEngineEventHandler;
using Clock = std::chrono::steady_clock;

namespace {

// Wall-clock milliseconds since the epoch, used to timestamp rendered and sent data; the ticks
// themselves are timed by steady_clock.
int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void Engine::captureTick() {
  agora::rtc::VideoEncoderConfiguration encoder;
  bool render = false;
  bool send = false;
  bool dual = false;
  int variant = 0;
  uint32_t uid = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool inChannel = main_ || sub_;
    // No picture is made unless video is enabled, capture is on, and either a preview is running
    // or a channel is joined.
    if (!videoEnabled_ || !captureOn_ || (!preview_ && !inChannel)) return;
    const std::string camera = selected_[rtcsim::DeviceKind::Camera];
    const auto device = rtcsim::DeviceCatalog::instance().find(rtcsim::DeviceKind::Camera, camera);
    if (!device || disabledDevices_.count(camera)) return;  // no picture from a camera that is gone
    // The camera's patternVariant is drawn into the pattern together with the uid and the frame
    // number.
    variant = device->patternVariant;
    encoder = encoder_;
    render = localRender_;
    dual = dualStream_;
    // The main link's uid takes precedence, and the sub link's uid is used only while the main one
    // is 0.
    if (main_) uid = main_->session().uid();
    if (!uid && sub_) uid = sub_->session().uid();
    // Pictures go out once a connection has its uid, so that every one sent carries it.
    send = videoSend_ && inChannel && uid != 0;
  }
  // The number rises for every picture produced, including those that are only rendered, so the
  // frame numbers that are sent can skip.
  const uint32_t number = ++frameNumber_;
  const std::vector<uint8_t> packed =
      rtcsim::testPattern(encoder.width, encoder.height, {uid, number, static_cast<uint8_t>(variant)});
  if (render) {
    rtcsim::I420Frame frame = rtcsim::I420Frame::fromPacked(packed.data(), encoder.width, encoder.height);
    frame.renderTimeMs = wallMs();
    videoObserver_.call([&](agora::media::IVideoFrameObserver* observer) {
      agora::media::VideoFrame out = videoFrameOf(frame);
      observer->onCaptureVideoFrame(out);
    });
  }
  // exchange reports the first frame exactly once per arming, even when the picture is not sent;
  // the size comes from the encoder copy taken above.
  if (firstLocalFramePending_.exchange(false)) {
    handler_.call([&](IRtcEngineEventHandler* handler) {
      handler->onCameraReady();
      handler->onFirstLocalVideoFrame(encoder.width, encoder.height, 0);
    });
  }
  if (!send) return;
  const uint64_t at = static_cast<uint64_t>(wallMs());
  std::vector<uint8_t> low;
  // The low stream halves each side and is made only if the result still meets the 64x8 minimum.
  // For example, 640x360 gives a 320x180 low stream, while 100x10 would give 50x5, so no low
  // stream is made.
  if (dual && encoder.width / 2 >= 64 && encoder.height / 2 >= 8) {
    low = rtcsim::testPattern(encoder.width / 2, encoder.height / 2, {uid, number, static_cast<uint8_t>(variant)});
  }
  // mutex_ is taken again while sending, because a leave moves a link out under this lock, so the
  // links cannot be taken away mid-send.
  std::lock_guard<std::mutex> lock(mutex_);
  forEachLink([&](ChannelLink& link) {
    // Stream 0 carries the full picture and stream 1 the low one; bytes are counted only when the
    // session accepts a frame.
    if (link.session().sendVideo(0, encoder.width, encoder.height, number, at, packed.data())) {
      link.countSent(packed.size());
    }
    if (!low.empty() && link.session().sendVideo(1, encoder.width / 2, encoder.height / 2, number, at, low.data())) {
      link.countSent(low.size());
    }
  });
}

void Engine::audioTick() {
  const auto now = Clock::now();
  // Finished effects are collected on every tick, before any audio checks, so
  // onAudioEffectFinished fires even without a microphone or a channel.
  for (int soundId : effects_.takeFinished(now)) {
    handler_.call([&](IRtcEngineEventHandler* handler) { handler->onAudioEffectFinished(soundId); });
  }
  int rate = 0;
  int channels = 0;
  int perCall = 0;
  bool inChannel = false;
  bool enabled = false;
  bool muted = false;
  int testInterval = 0;
  bool micPresent = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rate = recordRate_;
    channels = recordChannels_;
    perCall = samplesPerCall_;
    inChannel = main_ || sub_;
    enabled = audioEnabled_;
    muted = audioMuted_;
    testInterval = recordingTestIntervalMs_;
    const std::string mic = selected_[rtcsim::DeviceKind::Microphone];
    micPresent = rtcsim::DeviceCatalog::instance().find(rtcsim::DeviceKind::Microphone, mic) &&
                 !disabledDevices_.count(mic);
  }
  // A block is made only when audio is enabled, the microphone is present and something needs the
  // block: a channel, a recording test or an active recording.
  if (!enabled || !micPresent || (!inChannel && testInterval == 0 && !recorder_.recording())) return;
  if (tone_.sampleRate() != rate || tone_.channels() != channels) tone_.setFormat(rate, channels);
  std::vector<int16_t> block = tone_.next(static_cast<size_t>(perCall));
  const int level = rtcsim::pcmLevel(block.data(), block.size());
  // The observer sees blocks only in a channel or during a recording test, not when the recorder
  // is the only user.
  if (inChannel || testInterval > 0) {
    audioObserver_.call([&](agora::media::IAudioFrameObserver* observer) {
      agora::media::AudioFrame frame;
      frame.samples = perCall;
      frame.channels = channels;
      frame.samplesPerSec = rate;
      frame.buffer = block.data();
      frame.renderTimeMs = wallMs();
      observer->onRecordAudioFrame(frame);
    });
  }
  // The recorder gets every block, so muting affects what is sent and the level reported, but not
  // the recording.
  recorder_.write(block.data(), block.size(), rate, channels);
  if (inChannel && !muted) {
    std::lock_guard<std::mutex> lock(mutex_);
    forEachLink([&](ChannelLink& link) {
      // Sent bytes are counted as the block size times 2, the size of an int16_t sample.
      if (link.session().sendAudio(rate, channels, block.data(), perCall)) link.countSent(block.size() * 2);
    });
  }
  // Keeps the highest level seen between indications, and a muted block adds 0.
  localPeak_ = std::max(localPeak_, muted ? 0 : level);
  // The recording-test report has one entry, uid 0 with this block's level, sent at most once per
  // test interval whatever the channel state.
  if (testInterval > 0 && now - lastTestIndication_ >= std::chrono::milliseconds(testInterval)) {
    lastTestIndication_ = now;
    const agora::rtc::AudioVolumeInfo speaker{0, static_cast<unsigned int>(level)};
    handler_.call([&](IRtcEngineEventHandler* handler) { handler->onAudioVolumeIndication(&speaker, 1, level); });
  }
  // -1 marks muted, which leaves the local speaker out of the report.
  if (inChannel) indicateVolumes(now, muted ? -1 : level);
}

// Returns unless an interval is set and has passed since the last report. Both the local peak and
// the remote levels are reset after each report, so every report covers one interval. The total is
// the loudest entry: local 40 with remotes at 90 and 10 gives 90. An empty list is passed as a
// null pointer with a count of 0.
void Engine::indicateVolumes(Clock::time_point now, int localLevel) {
  int interval = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    interval = volumeIntervalMs_;
  }
  if (interval <= 0 || now - lastIndication_ < std::chrono::milliseconds(interval)) return;
  lastIndication_ = now;
  std::vector<agora::rtc::AudioVolumeInfo> speakers;
  if (localLevel >= 0) speakers.push_back({0, static_cast<unsigned int>(localPeak_)});
  localPeak_ = 0;
  {
    std::lock_guard<std::mutex> lock(levelMutex_);
    for (const auto& [uid, level] : remoteLevels_) speakers.push_back({uid, static_cast<unsigned int>(level)});
    remoteLevels_.clear();
  }
  unsigned int total = 0;
  for (const auto& speaker : speakers) total = std::max(total, speaker.volume);
  handler_.call([&](IRtcEngineEventHandler* handler) {
    handler->onAudioVolumeIndication(speakers.empty() ? nullptr : speakers.data(),
                                     static_cast<unsigned int>(speakers.size()), static_cast<int>(total));
  });
}

}  // namespace agorartc
