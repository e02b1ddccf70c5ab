// A second engine in a process of its own: joins a channel through the relay of "LUM_RTC_RELAY" with
// video on, reports what it sees on standard output, and leaves once it has decoded a few pictures whose
// pattern names the user that sent them and another member has said "seen" on a data stream (so that
// member has had its pictures too before the leave drops what is still queued).
//
//   lum_agorartc_peer <uid> <channel>
//
// Lines: "joined <uid>", "userJoined <uid>", "firstDecoded <uid> <w>x<h>", "seen <uid>" (pictures of that
// user carried its mark), "left". Exit 0 after leaving, 3 when nothing was seen within 30 s.
#include "agorartc/mediaengine.h"
#include "agorartc/ordinals.h"
#include "agorartc/rtcengine.h"
#include "platform/ordinallibrary.h"
#include "rtcsim/testpattern.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

std::mutex outputMutex;

void say(const std::string& line) {
  std::lock_guard<std::mutex> lock(outputMutex);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class Peer : public agora::rtc::IRtcEngineEventHandler, public agora::media::IVideoFrameObserver {
 public:
  void onJoinChannelSuccess(const char*, agora::rtc::uid_t uid, int) override { say("joined " + std::to_string(uid)); }
  void onUserJoined(agora::rtc::uid_t uid, int) override { say("userJoined " + std::to_string(uid)); }
  void onFirstRemoteVideoDecoded(agora::rtc::uid_t uid, int width, int height, int) override {
    say("firstDecoded " + std::to_string(uid) + " " + std::to_string(width) + "x" + std::to_string(height));
  }
  void onLeaveChannel(const agora::rtc::RtcStats&) override {
    say("left");
    std::lock_guard<std::mutex> lock(mutex_);
    left_ = true;
    changed_.notify_all();
  }
  void onStreamMessage(agora::rtc::uid_t, int, const char* data, size_t length) override {
    if (std::string(data, length) != "seen") return;
    std::lock_guard<std::mutex> lock(mutex_);
    seenByOther_ = true;
    changed_.notify_all();
  }
  bool onCaptureVideoFrame(agora::media::VideoFrame&) override { return true; }
  bool onRenderVideoFrame(unsigned int uid, agora::media::VideoFrame& frame) override {
    const auto mark = rtcsim::readPatternMark(static_cast<const uint8_t*>(frame.yBuffer), frame.yStride, frame.width,
                                              frame.height);
    std::lock_guard<std::mutex> lock(mutex_);
    if (mark && mark->uid == uid && ++seen_ == 3) {
      say("seen " + std::to_string(uid));
      changed_.notify_all();
    }
    return true;
  }
  bool waitSeen() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return seen_ >= 3 && seenByOther_; });
  }
  bool waitLeft() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return left_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int seen_ = 0;
  bool seenByOther_ = false;
  bool left_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <uid> <channel>\n", argv[0]);
    return 2;
  }
  std::string folder = argv[0];
  folder = folder.substr(0, folder.rfind('/') + 1);
  char resolved[4096];
  if (!realpath(folder.c_str(), resolved)) return 2;
  platform::OrdinalLibrary library;
  if (!library.load(std::string(resolved) + "/libagora_rtc_sdk.so")) {
    std::fprintf(stderr, "%s\n", library.errorText().c_str());
    return 2;
  }
  auto create = library.function<agorartc::CreateEngineFunction>(agorartc::kOrdinalCreateEngine);
  agora::rtc::IRtcEngine* engine = create();
  Peer peer;
  agora::rtc::RtcEngineContext context;
  context.eventHandler = &peer;
  context.appId = "peer-app";
  engine->initialize(context);
  engine->enableVideo();
  agora::rtc::VideoEncoderConfiguration encoder;
  encoder.width = 320;
  encoder.height = 180;
  engine->setVideoEncoderConfiguration(encoder);
  void* media = nullptr;
  engine->queryInterface(agora::rtc::kMediaEngine, &media);
  static_cast<agora::media::IMediaEngine*>(media)->registerVideoFrameObserver(&peer);
  static_cast<agora::media::IMediaEngine*>(media)->release();
  engine->joinChannel("peer-token", argv[2], "", static_cast<agora::rtc::uid_t>(std::strtoul(argv[1], nullptr, 10)));
  const bool seen = peer.waitSeen();
  engine->leaveChannel();
  peer.waitLeft();
  engine->release(false);
  return seen ? 0 : 3;
}
