// The live-room SDK stand-in against devservice's relay with a played teacher: init with the sign, the
// room's streams, publishing, playing a member's stream or an unknown one, refusals out of order, and
// callbacks that are never called once the SDK is uninitialised.
#include "devservice/rtcrelay.h"
#include "devservice/server.h"
#include "zegoliveroom/liveroom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace ZEGO::LIVEROOM;

// Every callback as one line of text, in arrival order.
class Recorder final : public IRoomCallback, public ILivePublisherCallback, public ILivePlayerCallback {
 public:
  void OnStreamUpdated(ZegoStreamUpdateType type, ZegoStreamInfo* streams, unsigned int count,
                       const char* roomId) override {
    for (unsigned int i = 0; i < count; ++i) {
      add(std::string(type == StreamAdded ? "added " : "deleted ") + streams[i].szStreamId + " " + roomId);
    }
  }
  void OnPublishStateUpdate(int state, const char* streamId, const ZegoPublishingStreamInfo&) override {
    add("publish " + std::to_string(state) + " " + streamId);
  }
  void OnPlayStateUpdate(int state, const char* streamId) override {
    add("play " + std::to_string(state) + " " + streamId);
  }

  bool waitFor(const std::string& line) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return std::count(lines_.begin(), lines_.end(), line) > 0; });
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  void add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

class LiveRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    relay_ = devservice::installRtcRelay(server_);
    server_.start();
    ::setenv("LUM_RTC_RELAY", devservice::rtcRelayUrl(server_).c_str(), 1);
    teacher_.sdk = "zego";
    teacher_.channel = "room-7";
    teacher_.uid = 9;
    ASSERT_TRUE(relay_->addParticipant(teacher_));
  }
  void TearDown() override {
    UnInitSDK();
    relay_->stop();
    server_.stop();
  }

  // As the classroom starts its SDK session: user, callbacks, then init with the sign's bytes.
  void init(Recorder& recorder) {
    ASSERT_TRUE(SetUseTestEnv(true));
    ASSERT_TRUE(SetUser("42", "name_42"));
    SetRoomCallback(&recorder);
    SetLivePublisherCallback(&recorder);
    SetLivePlayerCallback(&recorder);
    unsigned char sign[] = {0x01, 0xab, 0xff};
    ASSERT_TRUE(InitSDK(3003, sign, sizeof sign));
  }

  devservice::Server server_;
  std::shared_ptr<devservice::RtcRelay> relay_;
  devservice::RtcParticipant teacher_;
};

TEST_F(LiveRoom, LoginPublishAndPlayTheTeachersStream) {
  Recorder recorder;
  init(recorder);
  ASSERT_TRUE(LoginRoom("room-7", 1, "nihao"));
  ASSERT_TRUE(recorder.waitFor("added 9 room-7"));
  ASSERT_TRUE(relay_->waitForJoins(1, 5s));
  const devservice::RtcJoin join = relay_->joins().front();
  EXPECT_EQ(join.sdk, "zego");
  EXPECT_EQ(join.channel, "room-7");
  EXPECT_EQ(join.appId, "3003");
  EXPECT_EQ(join.uid, 42u);

  EXPECT_TRUE(StartPublishing("", "42", 0, ""));
  EXPECT_TRUE(recorder.waitFor("publish 0 42"));

  EXPECT_TRUE(StartPlayingStream("9", nullptr, ""));
  EXPECT_TRUE(recorder.waitFor("play 0 9"));
  EXPECT_TRUE(StopPlayingStream("9"));
  EXPECT_FALSE(StopPlayingStream("9"));  // no longer playing

  ASSERT_TRUE(relay_->removeParticipant("zego", "room-7", 9));
  EXPECT_TRUE(recorder.waitFor("deleted 9 room-7"));
}

TEST_F(LiveRoom, UnknownStreamsGetAnErrorState) {
  Recorder recorder;
  init(recorder);
  ASSERT_TRUE(LoginRoom("room-7", 1, "nihao"));
  ASSERT_TRUE(recorder.waitFor("added 9 room-7"));
  const std::string code = std::to_string(kStateStreamNotFound);
  for (const char* streamId : {"77", "abc", "9x", "0", "99999999999"}) {
    EXPECT_TRUE(StartPlayingStream(streamId, nullptr, "")) << streamId;
    EXPECT_TRUE(recorder.waitFor("play " + code + " " + streamId)) << streamId;
    EXPECT_FALSE(StopPlayingStream(streamId)) << streamId;
  }
}

TEST_F(LiveRoom, CallsOutOfOrderAreRefused) {
  Recorder recorder;
  unsigned char sign[] = {1};
  EXPECT_FALSE(LoginRoom("room-7", 1, "nihao"));  // before init
  EXPECT_FALSE(InitSDK(3003, nullptr, 0));
  EXPECT_FALSE(InitSDK(3003, sign, 0));
  init(recorder);
  EXPECT_FALSE(StartPublishing("", "42", 0, ""));  // before login
  EXPECT_FALSE(StartPlayingStream("9", nullptr, ""));
  EXPECT_FALSE(LoginRoom("", 1, "nihao"));
  EXPECT_TRUE(UnInitSDK());
  EXPECT_FALSE(UnInitSDK());
  EXPECT_FALSE(LoginRoom("room-7", 1, "nihao"));
  EXPECT_TRUE(recorder.lines().empty());
}

TEST_F(LiveRoom, NothingIsCalledAfterUnInit) {
  auto recorder = std::make_unique<Recorder>();
  init(*recorder);
  ASSERT_TRUE(LoginRoom("room-7", 1, "nihao"));
  ASSERT_TRUE(recorder->waitFor("added 9 room-7"));
  EXPECT_TRUE(StartPlayingStream("77", nullptr, ""));
  EXPECT_TRUE(UnInitSDK());
  const size_t seen = recorder->lines().size();
  recorder.reset();  // a late call would now touch freed memory (the sanitizer's build reports it)

  // The room keeps changing after the SDK has gone.
  ASSERT_TRUE(relay_->removeParticipant("zego", "room-7", 9));
  ASSERT_TRUE(relay_->waitForMembers("zego", "room-7", 0, 5s));
  EXPECT_GE(seen, 1u);

  // A new session does not reach the old callbacks either.
  Recorder next;
  init(next);
  ASSERT_TRUE(LoginRoom("room-7", 1, "nihao"));
  ASSERT_TRUE(relay_->addParticipant(teacher_));
  EXPECT_TRUE(next.waitFor("added 9 room-7"));
}

}  // namespace
