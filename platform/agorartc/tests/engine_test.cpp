// The RTC SDK stand-in through its ordinal table, against devservice's relay: engines meeting in a
// channel (also across two processes), threads, frame layout, parameters that act, volume indications,
// data streams, refused joins, bans and lost connections, device managers, scripted errors and device
// events, effects, the log, and observers that are never called once unregistered or released.
#include "agorartc/mediaengine.h"
#include "agorartc/ordinals.h"
#include "agorartc/rtcengine.h"
#include "agorartc/testing/calllog.h"
#include "childrun.h"
#include "devservice/rtcrelay.h"
#include "devservice/server.h"
#include "devservice/tricklingend.h"
#include "platform/ordinallibrary.h"
#include "platform/secretmask.h"
#include "recording.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using agoratest::Handler;
using agoratest::Picture;

// An engine together with its event handler and frame observers. The engine holds their addresses,
// so each Peer lives in a unique_ptr and never moves.
struct Peer {
  Handler handler;
  agoratest::VideoObserver video;
  agoratest::AudioObserver audio;
  agora::rtc::IRtcEngine* engine = nullptr;
};

// Each test starts a relay on a development server, points LUM_RTC_RELAY at it so engines connect
// there, loads the built library, and finds the create function by ordinal.
class AgoraEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    relay_ = devservice::installRtcRelay(server_);
    server_.start();
    ::setenv("LUM_RTC_RELAY", devservice::rtcRelayUrl(server_).c_str(), 1);
    // The relay URL is set in the environment before the library loads and before any engine is
    // created.
    ASSERT_TRUE(library_.load(lumtest::binaryDir() + "/libagora_rtc_sdk.so")) << library_.errorText();
    create_ = library_.function<agorartc::CreateEngineFunction>(agorartc::kOrdinalCreateEngine);
    ASSERT_NE(create_, nullptr);
  }
  // Engines are released before the relay and server stop. Engines released during a test set
  // their pointer to nullptr and are skipped here.
  void TearDown() override {
    for (auto& peer : peers_) {
      if (peer->engine) peer->engine->release(false);
    }
    relay_->stop();
    server_.stop();
  }

  // Creates and initialises an engine with this peer's handler, turns on video at the given
  // encoder size and registers both observers. The media interface is released straight away; the
  // registrations stay in place.
  Peer& peer(int width = 320, int height = 180) {
    peers_.push_back(std::make_unique<Peer>());
    Peer& p = *peers_.back();
    p.engine = create_();
    agora::rtc::RtcEngineContext context;
    context.eventHandler = &p.handler;
    context.appId = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(p.engine->initialize(context), 0);
    EXPECT_EQ(p.engine->enableVideo(), 0);
    agora::rtc::VideoEncoderConfiguration encoder;
    encoder.width = width;
    encoder.height = height;
    EXPECT_EQ(p.engine->setVideoEncoderConfiguration(encoder), 0);
    auto* media = query<agora::media::IMediaEngine>(p, agora::rtc::kMediaEngine);
    media->registerVideoFrameObserver(&p.video);
    media->registerAudioFrameObserver(&p.audio);
    media->release();
    return p;
  }
  // Fails the test if the id is refused. The caller owns the returned interface and must release()
  // it.
  template <class T>
  static T* query(Peer& p, int id) {
    void* inter = nullptr;
    EXPECT_EQ(p.engine->queryInterface(id, &inter), 0);
    return static_cast<T*>(inter);
  }
  // Takes a parameter interface for a single call and releases it, returning the engine's result
  // code.
  static int parameters(Peer& p, const std::string& text) {
    auto* parameter = query<agora::rtc::IRtcEngineParameter>(p, agora::rtc::kParameterInterface);
    const int result = parameter->setParameters(text.c_str());
    parameter->release();
    return result;
  }
  static int object(Peer& p, const std::string& key, const std::string& text) {
    auto* parameter = query<agora::rtc::IRtcEngineParameter>(p, agora::rtc::kParameterInterface);
    const int result = parameter->setObject(key.c_str(), text.c_str());
    parameter->release();
    return result;
  }
  // Joins with the token "token-<uid>" and waits until the handler logs the join, so callers may
  // assume the engine is in the channel.
  static void join(Peer& p, agora::rtc::uid_t uid, const std::string& channel = "room") {
    ASSERT_EQ(p.engine->joinChannel(("token-" + std::to_string(uid)).c_str(), channel.c_str(),
                                    R"({"owner":true,"width":640,"height":480,"bitrate":500})", uid),
              0);
    ASSERT_TRUE(p.handler.waitFor("joined " + channel + " " + std::to_string(uid)));
  }
  // Creates a data stream with both flags true and returns its id.
  static int dataStream(Peer& p) {
    int id = 0;
    EXPECT_EQ(p.engine->createDataStream(&id, true, true), 0);
    return id;
  }
  static void send(Peer& p, int stream, const std::string& text) {
    ASSERT_EQ(p.engine->sendStreamMessage(stream, text.data(), text.size()), 0);
  }
  // Frames from uid 0 are the engine's own capture; returns 0 when none has arrived yet.
  static uint32_t lastCaptured(Peer& p) {
    const auto local = p.video.from(0);
    return local.empty() ? 0 : local.back().frameNumber;
  }

  devservice::Server server_;
  std::shared_ptr<devservice::RtcRelay> relay_;
  platform::OrdinalLibrary library_;
  agorartc::CreateEngineFunction create_ = nullptr;
  // Owns every Peer made by peer(), so TearDown can release their engines.
  std::vector<std::unique_ptr<Peer>> peers_;
};

TEST_F(AgoraEngine, TwoEnginesMeetAndSeeEachOthersPatternOnTheEnginesThreads) {
  Peer& a = peer();
  Peer& b = peer();
  join(a, 1);
  join(b, 2);
  ASSERT_TRUE(a.handler.waitFor("userJoined 2"));
  ASSERT_TRUE(b.handler.waitFor("userJoined 1"));
  // The first decoded frame is reported with the sender's uid and the 320x180 encoder size set in
  // peer().
  ASSERT_TRUE(a.handler.waitFor("firstDecoded 2 320x180"));
  ASSERT_TRUE(a.video.waitForFrom(2, 3));
  ASSERT_TRUE(b.video.waitForFrom(1, 3));
  ASSERT_TRUE(a.audio.waitForBlocks(3));
  // Each picture carries its sender's uid as a mark, and the expected strides pad the rows: 320
  // luma keeps 320, while 160 chroma becomes 192.
  for (const Picture& picture : a.video.from(2)) {
    EXPECT_EQ(picture.markUid, 2u);
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.yStride, 320);
    EXPECT_EQ(picture.uStride, 192);
    EXPECT_EQ(picture.vStride, 192);
  }
  for (const Picture& picture : b.video.from(1)) EXPECT_EQ(picture.markUid, 1u);
  // a's own preview, reported as uid 0, carries a's mark 1.
  ASSERT_TRUE(a.video.waitFor([](const auto& pictures) {
    for (const auto& p : pictures) {
      if (p.uid == 0 && p.markUid == 1) return true;
    }
    return false;
  }));

  // Capture, decoding, audio and events each on threads of the engine, never the caller's.
  const auto me = std::this_thread::get_id();
  // Threads are read from the latest local picture, remote picture and audio block to show that
  // capture, decoding and audio run on three different engine threads.
  const std::thread::id capture = a.video.from(0).back().thread;
  const std::thread::id decode = a.video.from(2).back().thread;
  const std::thread::id audio = a.audio.blocks().back().thread;
  EXPECT_NE(capture, me);
  EXPECT_NE(decode, me);
  EXPECT_NE(audio, me);
  EXPECT_NE(capture, decode);
  EXPECT_NE(audio, decode);
  EXPECT_NE(audio, capture);
  EXPECT_FALSE(a.handler.threads().count(me));

  // Leaving is a quit, a dropped connection a drop.
  EXPECT_EQ(b.engine->leaveChannel(), 0);
  ASSERT_TRUE(b.handler.waitFor("left"));
  ASSERT_TRUE(a.handler.waitFor("userOffline 2 0"));
  Peer& c = peer();
  join(c, 3);
  ASSERT_TRUE(a.handler.waitFor("userJoined 3"));
  // A relay-side drop, with no leave call, must reach the other peer as an offline event too.
  relay_->dropConnectionsOf(3);
  ASSERT_TRUE(a.handler.waitFor("userOffline 3 1"));
  EXPECT_FALSE(b.handler.threads().count(me));
}

// A second process runs the peer program with uid 77 in channel "across". The watcher thread waits
// for a picture marked 77 and then sends "seen", which the child prints before it leaves.
TEST_F(AgoraEngine, TwoEnginesInTwoProcesses) {
  Peer& a = peer();
  join(a, 1, "across");
  int stream = 0;
  ASSERT_EQ(a.engine->createDataStream(&stream, true, true), 0);
  // The child stays until this side has had its marked pictures.
  bool marked = false;
  std::thread watcher([&] {
    marked = a.video.waitFor([](const std::vector<Picture>& pictures) {
      return std::any_of(pictures.begin(), pictures.end(), [](const Picture& p) { return p.markUid == 77; });
    });
    a.engine->sendStreamMessage(stream, "seen", 4);
  });
  // Returns once the child has ended; its output then holds the lines checked below.
  const lumtest::ChildRun child = lumtest::runChild(lumtest::binaryDir() + "/lum_agorartc_peer", {"77", "across"});
  watcher.join();
  ASSERT_TRUE(child.finished) << child.output;
  EXPECT_EQ(child.exitCode, 0) << child.output;
  EXPECT_NE(child.output.find("userJoined 1"), std::string::npos) << child.output;
  EXPECT_NE(child.output.find("firstDecoded 1 320x180"), std::string::npos) << child.output;
  EXPECT_NE(child.output.find("seen 1"), std::string::npos) << child.output;
  ASSERT_TRUE(a.handler.waitFor("userOffline 77 0"));
  // A zero wait only checks lines that are already there, since the join took place long before
  // the leave.
  EXPECT_TRUE(a.handler.waitFor("userJoined 77", 0ms));
  EXPECT_TRUE(a.handler.waitFor("firstDecoded 77 320x180"));
  EXPECT_TRUE(marked);
}

TEST_F(AgoraEngine, FramesHavePaddedStridesAndOddHeightsTheirLastChromaRow) {
  struct Case {
    int width, height, yStride, chromaStride;
  } cases[] = {{416, 312, 448, 256}, {320, 180, 320, 192}, {320, 181, 320, 192}, {640, 360, 640, 320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Peer& p = peer(c.width, c.height);
    // Preview alone produces local frames, with no channel joined.
    ASSERT_EQ(p.engine->startPreview(), 0);
    ASSERT_TRUE(p.video.waitForFrom(0, 2));
    const Picture picture = p.video.from(0).back();
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.yStride, c.yStride);
    EXPECT_EQ(picture.uStride, c.chromaStride);
    EXPECT_EQ(picture.vStride, c.chromaStride);
    EXPECT_EQ(p.engine->stopPreview(), 0);
  }
}

TEST_F(AgoraEngine, StreamTypeGivesTheSendersSizeOrHalfWithDualStream) {
  Peer& a = peer();
  Peer& b = peer();
  // b turns dual stream on with both keys in one text.
  ASSERT_EQ(parameters(b, R"({"rtc.dual_stream_mode":true,"che.video.enableLowBitRateStream":1})"), 0);
  join(a, 1);
  join(b, 2);
  ASSERT_TRUE(a.video.waitForFrom(2, 2));
  // Asking for stream 1 of uid 2 should bring 160x90 frames, half of the sender's 320x180, still
  // marked with uid 2.
  ASSERT_EQ(parameters(a, R"({"rtc.video.set_remote_video_stream":{"uid":2,"stream":1}, "che.video.setstream":{"uid":2,"stream":1}})"), 0);
  // Frames received before the switch are cleared so they cannot satisfy the wait.
  a.video.clear();
  ASSERT_TRUE(a.video.waitFor([](const auto& pictures) {
    for (const auto& p : pictures) {
      if (p.uid == 2 && p.width == 160 && p.height == 90 && p.markUid == 2) return true;
    }
    return false;
  }));
  // Back to stream 0, the sender's full 320 width returns.
  ASSERT_EQ(parameters(a, R"({"rtc.video.set_remote_video_stream":{"uid":2,"stream":0}})"), 0);
  a.video.clear();
  ASSERT_TRUE(a.video.waitFor([](const auto& pictures) {
    for (const auto& p : pictures) {
      if (p.uid == 2 && p.width == 320) return true;
    }
    return false;
  }));
}

TEST_F(AgoraEngine, MutingAPeersVideoStopsItsFrames) {
  Peer& a = peer();
  Peer& b = peer();
  join(a, 1);
  join(b, 2);
  const int aStream = dataStream(a);
  const int bStream = dataStream(b);
  ASSERT_TRUE(a.video.waitForFrom(2, 2));
  // Muting uid 2's video on a's side must stop the relay forwarding b's frames to a.
  ASSERT_EQ(object(a, "rtc.video.mute_peer", R"({"uid":2,"mute":true})"), 0);
  // a's words reach the relay in order: once b hears "muted", the relay forwards none of b's later pictures.
  send(a, aStream, "muted");
  ASSERT_TRUE(b.handler.waitFor("message 1 " + std::to_string(aStream) + " muted"));
  send(b, bStream, "ack");
  // Frame number of b's latest capture once b has heard "muted"; any forwarded frame after it
  // would break the mute.
  const uint32_t before = lastCaptured(b);
  // Waits until b has captured five more frames, so frames sent after the mute have had time to
  // reach a.
  ASSERT_TRUE(b.video.waitFor([&](const auto& pictures) {
    for (const auto& p : pictures) {
      if (p.uid == 0 && p.frameNumber >= before + 5) return true;
    }
    return false;
  }));
  // Because the relay keeps order, a receiving "ack2" means any frame b sent before it would have
  // arrived already.
  send(b, bStream, "ack2");
  ASSERT_TRUE(a.handler.waitFor("message 2 " + std::to_string(bStream) + " ack2"));
  // before + 1 allows for a frame already in flight when the mute took effect.
  for (const Picture& picture : a.video.from(2)) EXPECT_LE(picture.frameNumber, before + 1);

  ASSERT_EQ(object(a, "rtc.video.mute_peer", R"({"uid":2,"mute":false})"), 0);
  // After the unmute, frames newer than b's latest capture at this point must arrive again.
  const uint32_t resumed = lastCaptured(b);
  ASSERT_TRUE(a.video.waitFor([&](const auto& pictures) {
    for (const auto& p : pictures) {
      if (p.uid == 2 && p.frameNumber > resumed + 1) return true;
    }
    return false;
  }));
}

TEST_F(AgoraEngine, VolumeIndicationAtTheIntervalAndMuteMeLeavesIt) {
  Peer& a = peer();
  Peer& b = peer();
  // Asks for volume indications every 100 ms with smoothing 3 before either peer joins.
  ASSERT_EQ(object(a, "che.audio.volume_indication", R"({"interval":100,"smooth":3})"), 0);
  join(a, 1);
  join(b, 2);
  // Both speak: the local user as uid 0 and the other by its uid, levels 0..255 from the tone (half scale).
  ASSERT_TRUE(a.handler.waitFor([](const auto& lines) {
    for (const auto& l : lines) {
      if (l.rfind("volume 0:", 0) == 0 && l.find(" 2:") != std::string::npos) return true;
    }
    return false;
  }));
  for (const std::string& line : a.handler.withPrefix("volume 0:")) {
    // substr(7) drops "volume " and leaves "0:... 2:... total ...", whose words are read up to
    // "total".
    std::istringstream words(line.substr(7));
    std::string word;
    while (words >> word && word != "total") {
      const int level = std::stoi(word.substr(word.find(':') + 1));
      EXPECT_GE(level, 0);
      EXPECT_LE(level, 255);
      if (word.rfind("2:", 0) == 0) {
        EXPECT_NEAR(level, 127, 3) << line;
      }
    }
  }
  // b mutes itself through both mute keys in one text.
  ASSERT_EQ(parameters(b, R"({"rtc.audio.mute_me":true,"che.audio.mute_me":true})"), 0);
  const int stream = dataStream(b);
  // The message marks a point after b's mute, so volume lines that come later must reflect it.
  send(b, stream, "muted");
  ASSERT_TRUE(a.handler.waitFor("message 2 " + std::to_string(stream) + " muted"));
  const size_t seen = a.handler.withPrefix("volume").size();
  // Two more volume lines after the marker; the latest one must still start with the local user
  // but no longer list uid 2.
  ASSERT_TRUE(a.handler.waitForPrefix("volume", seen + 2));
  const auto lines = a.handler.withPrefix("volume");
  EXPECT_EQ(lines.back().find(" 2:"), std::string::npos) << lines.back();
  EXPECT_EQ(lines.back().rfind("volume 0:", 0), 0u) << lines.back();
}

TEST_F(AgoraEngine, DataStreamsAreReliableAndOrderedAndADropIsReported) {
  struct Case {
    devservice::RtcDataMode mode;
    int count;
    std::vector<std::string> expected;
    bool error;
  } cases[] = {
      {devservice::RtcDataMode::Reorder, 6, {"1", "2", "3", "4", "5", "6"}, false},
      {devservice::RtcDataMode::Duplicate, 4, {"1", "2", "3", "4"}, false},
      {devservice::RtcDataMode::Drop, 5, {"1", "2", "4", "5"}, true},
  };
  // Each case takes the next two uids and its own channel: the first case joins 11 and 12 in
  // "data10", so uid - 1 is always the sender.
  agora::rtc::uid_t uid = 10;
  for (const Case& c : cases) {
    // The relay's data mode applies to the pair of peers created next; the expected lists show
    // that reordering and duplication are hidden from the receiver.
    relay_->setDataMode(c.mode);
    Peer& from = peer();
    Peer& to = peer();
    const std::string channel = "data" + std::to_string(uid);
    join(from, ++uid, channel);
    join(to, ++uid, channel);
    ASSERT_TRUE(from.handler.waitFor("userJoined " + std::to_string(uid)));
    const int stream = dataStream(from);
    for (int i = 1; i <= c.count; ++i) send(from, stream, std::to_string(i));
    const std::string prefix = "message " + std::to_string(uid - 1) + " " + std::to_string(stream) + " ";
    // Waits for as many messages as expected; in Drop mode message 3 never arrives, and the
    // receiver must also get a messageError line.
    ASSERT_TRUE(to.handler.waitForPrefix(prefix, c.expected.size()));
    if (c.error) {
      ASSERT_TRUE(to.handler.waitFor("messageError " + std::to_string(uid - 1) + " " + std::to_string(stream) + " 1 2"));
    }
    std::vector<std::string> got;
    for (const auto& line : to.handler.withPrefix(prefix)) got.push_back(line.substr(prefix.size()));
    EXPECT_EQ(got, c.expected);
  }
  Peer& lone = peer();
  const int stream = dataStream(lone);
  // Three refusals on an engine that never joined: no channel, a stream id that was never created,
  // and a 1025-byte message.
  EXPECT_NE(lone.engine->sendStreamMessage(stream, "x", 1), 0) << "not in a channel";
  EXPECT_NE(lone.engine->sendStreamMessage(stream + 1, "x", 1), 0) << "no such stream";
  const std::string big(1025, 'x');
  EXPECT_NE(lone.engine->sendStreamMessage(stream, big.data(), big.size()), 0);
}

// The relay is told to refuse token-5 before anyone joins.
TEST_F(AgoraEngine, RefusedTokenAndBanFailTheConnectionAndALostRelayIsJoinedAgain) {
  relay_->refuseToken("token-5");
  Peer& refused = peer();
  // The join call itself still returns 0; the refusal only shows up later in the handler's state
  // and error lines.
  ASSERT_EQ(refused.engine->joinChannel("token-5", "room", "", 5), 0);
  ASSERT_TRUE(refused.handler.waitFor("state 5 8"));
  EXPECT_TRUE(refused.handler.waitFor("error 110 invalid token"));

  Peer& banned = peer();
  join(banned, 6);
  // The ban comes after a successful join, and the engine must report it on its own handler.
  relay_->ban(6);
  ASSERT_TRUE(banned.handler.waitFor("state 5 3"));
  EXPECT_TRUE(banned.handler.waitFor("banned"));
  EXPECT_TRUE(banned.handler.waitForPrefix("error 123"));

  Peer& lost = peer();
  join(lost, 7);
  // After a dropped connection, the engine joins the same room again with no new call from the
  // test.
  relay_->dropConnectionsOf(7);
  ASSERT_TRUE(lost.handler.waitFor("state 4 2"));
  ASSERT_TRUE(lost.handler.waitFor("rejoined room 7"));
  EXPECT_EQ(lost.handler.withPrefix("state").back(), "state 3 1");
}

// Leaving the channel (the classroom's end) waits for no relay: here one that takes the join, then sends a
// frame of 200 bytes a byte every 100 ms. Before, the leave waited for the frame's last byte.
TEST_F(AgoraEngine, LeavingWaitsForNoRelayThatTricklesAFrame) {
  // A server that accepts the join and sends a 200-byte frame one byte every 100 ms; it is reached
  // through LUM_RTC_RELAY only while this peer joins.
  devservice::TricklingEnd relay(
      devservice::TricklingEnd::trickledWebSocketFrame({R"({"type":"joined","uid":8,"channel":"room"})"}));
  ::setenv("LUM_RTC_RELAY", ("ws://127.0.0.1:" + std::to_string(relay.port()) + "/rtc/relay").c_str(), 1);
  Peer& p = peer();
  join(p, 8);
  ::setenv("LUM_RTC_RELAY", devservice::rtcRelayUrl(server_).c_str(), 1);
  std::this_thread::sleep_for(500ms);  // the engine reads the frame by then
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(p.engine->leaveChannel(), 0);
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  // Trickling the whole frame takes 200 * 100 ms = 20 s, so finishing in under 3 s shows that
  // leaving did not wait for it.
  EXPECT_LT(waited.count(), 3000) << "ms waited";
}

TEST_F(AgoraEngine, NetworkQualityPerUidWithTheLocalUserAsZero) {
  Peer& a = peer();
  join(a, 1);
  // Quality values are set for uid 1, the local user, and for uid 9, who has not joined yet.
  relay_->setNetworkQuality(1, 2, 3);
  relay_->setNetworkQuality(9, 4, 5);
  // The local user's own quality is reported under uid 0, not 1.
  ASSERT_TRUE(a.handler.waitFor("quality 0 2 3"));
  // A participant added straight on the relay, with no engine behind it, whose quality is then
  // reported by its uid.
  devservice::RtcParticipant teacher;
  teacher.channel = "room";
  teacher.uid = 9;
  ASSERT_TRUE(relay_->addParticipant(teacher));
  ASSERT_TRUE(a.handler.waitFor("quality 9 4 5"));
}

TEST_F(AgoraEngine, DeviceManagersListSelectAndTheCameraShowsInCaptureFrames) {
  Peer& p = peer();
  auto* video = query<agora::rtc::IVideoDeviceManager>(p, agora::rtc::kVideoDeviceManager);
  auto* audio = query<agora::rtc::IAudioDeviceManager>(p, agora::rtc::kAudioDeviceManager);
  struct Expected {
    agora::rtc::IDeviceCollection* list;
    // The expected catalog per list, in enumeration order.
    std::vector<std::pair<std::string, std::string>> devices;  // name, id
  } lists[] = {
      {video->enumerateVideoDevices(),
       {{"Simulated Camera 1", "sim-camera-1"}, {"Simulated Camera 2", "sim-camera-2"}}},
      {audio->enumerateRecordingDevices(), {{"Simulated Microphone", "sim-microphone"}}},
      {audio->enumeratePlaybackDevices(), {{"Simulated Speaker", "sim-speaker"}}},
  };
  for (const Expected& expected : lists) {
    ASSERT_NE(expected.list, nullptr);
    ASSERT_EQ(expected.list->getCount(), static_cast<int>(expected.devices.size()));
    for (int i = 0; i < expected.list->getCount(); ++i) {
      char name[agora::rtc::kDeviceTextSize] = {};
      char id[agora::rtc::kDeviceTextSize] = {};
      ASSERT_EQ(expected.list->getDevice(i, name, id), 0);
      EXPECT_EQ(name, expected.devices[static_cast<size_t>(i)].first);
      EXPECT_EQ(id, expected.devices[static_cast<size_t>(i)].second);
    }
    // Prefilled so the out-of-range call can be checked for leaving the buffer untouched.
    char name[agora::rtc::kDeviceTextSize] = "untouched";
    char id[agora::rtc::kDeviceTextSize] = "untouched";
    EXPECT_NE(expected.list->getDevice(expected.list->getCount(), name, id), 0);
    EXPECT_STREQ(name, "untouched");
    expected.list->release();
  }
  char current[agora::rtc::kDeviceTextSize] = {};
  ASSERT_EQ(video->getDevice(current), 0);
  // With no selection yet, the first camera is current.
  EXPECT_STREQ(current, "sim-camera-1");
  EXPECT_NE(video->setDevice("no-such-camera"), 0);
  EXPECT_NE(audio->setRecordingDevice("no-such-microphone"), 0);
  // An empty id is refused like an unknown one.
  EXPECT_NE(audio->setPlaybackDevice(""), 0);
  EXPECT_EQ(audio->setRecordingDevice("sim-microphone"), 0);
  EXPECT_EQ(audio->setPlaybackDevice("sim-speaker"), 0);

  ASSERT_EQ(p.engine->startPreview(), 0);
  // Pictures from the first camera have variant 0; switching to the second camera during preview
  // must change new pictures to variant 1.
  ASSERT_TRUE(p.video.waitFor([](const auto& pictures) { return !pictures.empty() && pictures.back().variant == 0; }));
  ASSERT_EQ(video->setDevice("sim-camera-2"), 0);
  ASSERT_EQ(video->getDevice(current), 0);
  EXPECT_STREQ(current, "sim-camera-2");
  ASSERT_TRUE(p.video.waitFor([](const auto& pictures) { return pictures.back().variant == 1; }));
  video->release();
  audio->release();
}

TEST_F(AgoraEngine, ScriptedErrorsAndDeviceEventsReachARunningEngine) {
  Peer& p = peer();
  join(p, 1);
  // A scripted error is sent by the relay and must reach the handler of an engine that is already
  // running.
  relay_->sendError(1501, "camera not authorized");
  ASSERT_TRUE(p.handler.waitFor("error 1501 camera not authorized"));

  auto* video = query<agora::rtc::IVideoDeviceManager>(p, agora::rtc::kVideoDeviceManager);
  relay_->sendDeviceEvent("camera", "sim-camera-2", "unplugged");
  // Once unplugged, the second camera leaves new enumerations and can no longer be selected;
  // plugging it back restores a count of 2.
  ASSERT_TRUE(p.handler.waitFor("videoDevice sim-camera-2 3 8"));
  auto* list = video->enumerateVideoDevices();
  EXPECT_EQ(list->getCount(), 1);
  list->release();
  EXPECT_NE(video->setDevice("sim-camera-2"), 0);
  relay_->sendDeviceEvent("camera", "sim-camera-2", "plugged");
  ASSERT_TRUE(p.handler.waitFor("videoDevice sim-camera-2 3 1"));
  list = video->enumerateVideoDevices();
  EXPECT_EQ(list->getCount(), 2);
  list->release();
  relay_->sendDeviceEvent("microphone", "sim-microphone", "disabled");
  ASSERT_TRUE(p.handler.waitFor("audioDevice sim-microphone 1 2"));
  relay_->sendDeviceEvent("camera", "sim-camera-2", "switched");
  // The "switched" event produces a second identical videoDevice line and makes sim-camera-2 the
  // current camera.
  ASSERT_TRUE(p.handler.waitFor([](const auto& lines) {
    return std::count(lines.begin(), lines.end(), "videoDevice sim-camera-2 3 1") == 2;
  }));
  char current[agora::rtc::kDeviceTextSize] = {};
  ASSERT_EQ(video->getDevice(current), 0);
  EXPECT_STREQ(current, "sim-camera-2");
  relay_->sendDeviceEvent("speaker", "sim-speaker", "unplugged");
  ASSERT_TRUE(p.handler.waitFor("audioDevice sim-speaker 0 8"));
  video->release();
}

// Writes a silent mono 16-bit WAV at 8000 Hz: 200 ms gives 8000 * 2 * 200 / 1000 = 3200 data
// bytes. Header fields are written in the host's byte order.
void writeWav(const std::string& path, int milliseconds) {
  const uint32_t rate = 8000;
  const uint32_t bytes = rate * 2 * static_cast<uint32_t>(milliseconds) / 1000;
  std::ofstream out(path, std::ios::binary);
  auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  put32(36 + bytes);
  out.write("WAVEfmt ", 8);
  put32(16);
  put16(1);
  put16(1);
  put32(rate);
  put32(rate * 2);
  put16(2);
  put16(16);
  out.write("data", 4);
  put32(bytes);
  out << std::string(bytes, '\0');
}

TEST_F(AgoraEngine, AnEffectEndsAfterItsPlayTimeAndAMissingFileFailsAtOnce) {
  Peer& p = peer();
  const std::string sound = lumtest::tempHome() + "/ding.wav";
  writeWav(sound, 200);
  const auto started = std::chrono::steady_clock::now();
  // loopCount 0 plays the 200 ms file once, so the finish event cannot come before 200 ms have
  // passed.
  ASSERT_EQ(object(p, "che.audio.game_play_effect",
                   R"({"soundId":7,"filePath":")" + sound +
                       R"(","loopCount":0, "pitch":1.000000,"pan":0.000000,"gain":100, "send2far":1})"),
            0);
  ASSERT_TRUE(p.handler.waitFor("effectFinished 7"));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
  // A missing file fails in the play call itself, with no finish event.
  EXPECT_NE(object(p, "che.audio.game_play_effect",
                   R"({"soundId":8,"filePath":"/no/such/file.mp3","loopCount":0,"pitch":1.0,"pan":0.0,"gain":100,"send2far":0})"),
            0);
  // A stopped effect does not finish.
  ASSERT_EQ(object(p, "che.audio.game_play_effect",
                   R"({"soundId":9,"filePath":")" + sound + R"(","loopCount":-1,"pitch":1.0,"pan":0.0,"gain":100,"send2far":0})"),
            0);
  auto* parameter = query<agora::rtc::IRtcEngineParameter>(p, agora::rtc::kParameterInterface);
  EXPECT_EQ(parameter->setInt("che.audio.game_pause_effect", 9), 0);
  EXPECT_EQ(parameter->setInt("che.audio.game_resume_effect", 9), 0);
  EXPECT_EQ(parameter->setInt("che.audio.game_stop_effect", 9), 0);
  // A second stop of the same id fails because the effect is gone.
  EXPECT_NE(parameter->setInt("che.audio.game_stop_effect", 9), 0) << "already stopped";
  // Stop-all still succeeds when nothing is playing.
  EXPECT_EQ(parameter->setBool("che.audio.game_stop_all_effects", true), 0);
  parameter->release();
}

TEST_F(AgoraEngine, TheParameterInterfaceTakesEveryKeyAndRefusesMalformedJson) {
  Peer& p = peer();
  const std::string wav = lumtest::tempHome() + "/record.wav";
  const std::string log = lumtest::tempHome() + "/rtc.log";
  const std::vector<std::string> texts = {
      R"({"rtc.audio.mute_me":false,"che.audio.mute_me":false})",
      R"({"rtc.video.mute_me":true,"che.video.local.send":false})",
      R"({"rtc.video.capture":true,"che.video.local.capture":true,"che.video.local.render":true,"che.video.local.send":true})",
      R"({"rtc.video.web_h264_interop_enable":true,"che.video.web_h264_interop_enable":true})",
      R"({"rtc.dual_stream_mode":false,"che.video.enableLowBitRateStream":0})",
      R"({"rtc.video.set_remote_video_stream":{"uid":5,"stream":1}, "che.video.setstream":{"uid":5,"stream":1}})",
  };
  // Each text sets only known keys with valid values, so every one must return 0.
  for (const std::string& text : texts) EXPECT_EQ(parameters(p, text), 0) << text;
  const std::vector<std::pair<std::string, std::string>> objects = {
      {"che.audio.volume_indication", R"({"interval":0,"smooth":3})"},
      {"rtc.audio.mute_peer", R"({"uid":5,"mute":true})"},
      {"rtc.video.mute_peer", R"({"uid":5,"mute":false})"},
      {"che.audio.set_capture_raw_audio_format", R"({"sampleRate":16000,"channelCnt":1,"mode":1,"samplesPerCall":160})"},
      {"che.audio.start_recording", R"({"filePath":")" + wav + R"(","quality":1})"},
  };
  for (const auto& [key, text] : objects) EXPECT_EQ(object(p, key, text), 0) << key;
  auto* parameter = query<agora::rtc::IRtcEngineParameter>(p, agora::rtc::kParameterInterface);
  // Stopping finalises the header of the recording started above, which is then read back as RIFF.
  EXPECT_EQ(parameter->setBool("che.audio.stop_recording", true), 0);
  EXPECT_EQ(parameter->setBool("rtc.video.mute_peers", true), 0);
  EXPECT_EQ(parameter->setBool("rtc.audio.mute_peers", false), 0);
  EXPECT_EQ(parameter->setUInt("rtc.log_filter", 0x80F), 0);
  EXPECT_EQ(parameter->setString("rtc.log_file", log.c_str()), 0);
  char converted[512] = {};
  // "a/../b.wav" is resolved against the working directory and normalised, giving an absolute path
  // that ends in "/b.wav".
  EXPECT_EQ(parameter->convertPath("a/../b.wav", converted, sizeof converted), 0);
  EXPECT_EQ(converted[0], '/');
  EXPECT_NE(std::string(converted).find("/b.wav"), std::string::npos);
  EXPECT_NE(parameter->convertPath("", converted, sizeof converted), 0);
  char tiny[4] = {};
  // A 4-byte buffer cannot hold the path, so the call fails instead of truncating it.
  EXPECT_NE(parameter->convertPath("/a/long/path", tiny, sizeof tiny), 0);

  // Truncated JSON, plain text, a top-level array, an empty text and a string where a bool is
  // needed are all refused.
  for (const char* bad : {"{\"rtc.audio.mute_me\":", "not json", "[1,2]", "", "{\"rtc.audio.mute_me\":\"yes\"}"}) {
    EXPECT_NE(parameter->setParameters(bad), 0) << bad;
  }
  EXPECT_NE(parameter->setObject("che.audio.volume_indication", "{\"interval\":"), 0);
  EXPECT_NE(parameter->setObject("rtc.video.mute_peer", R"({"uid":"x","mute":true})"), 0);
  // Sample rate 7 is below the lowest accepted rate.
  EXPECT_NE(parameter->setObject("che.audio.set_capture_raw_audio_format", R"({"sampleRate":7,"channelCnt":1,"mode":1,"samplesPerCall":160})"), 0);
  parameter->release();
  std::ifstream recorded(wav, std::ios::binary);
  char riff[4] = {};
  recorded.read(riff, 4);
  EXPECT_EQ(std::string(riff, 4), "RIFF");
}

TEST_F(AgoraEngine, RecordedAudioEveryTenMillisecondsInTheSetFormat) {
  Peer& p = peer();
  join(p, 1);
  ASSERT_TRUE(p.audio.waitForBlocks(3));
  for (const auto& block : p.audio.blocks()) {
    // The default format is 48000 Hz stereo with 480 samples per block, which is 10 ms.
    EXPECT_EQ(block.rate, 48000);
    EXPECT_EQ(block.channels, 2);
    EXPECT_EQ(block.samples, 480);
  }
  // After the switch, 160 samples at 16000 Hz mono are again 10 ms per block.
  ASSERT_EQ(object(p, "che.audio.set_capture_raw_audio_format",
                   R"({"sampleRate":16000,"channelCnt":1,"mode":1,"samplesPerCall":160})"),
            0);
  // Older 48 kHz blocks are cleared, and only the latest block is checked, so blocks still in
  // flight from the old format do not count.
  p.audio.clear();
  ASSERT_TRUE(p.audio.waitForBlocks(3));
  const auto last = p.audio.blocks().back();
  EXPECT_EQ(last.rate, 16000);
  EXPECT_EQ(last.channels, 1);
  EXPECT_EQ(last.samples, 160);
}

TEST_F(AgoraEngine, TheLogHoldsTheJoinWithTheTokenMasked) {
  Peer& p = peer();
  const std::string log = lumtest::tempHome() + "/agora.log";
  auto* parameter = query<agora::rtc::IRtcEngineParameter>(p, agora::rtc::kParameterInterface);
  // The log file is named before the join, so the join's line is written to it.
  ASSERT_EQ(parameter->setString("rtc.log_file", log.c_str()), 0);
  parameter->release();
  const std::string token = "006secrettoken0123456789abcdefABCDEF";
  ASSERT_EQ(p.engine->joinChannel(token.c_str(), "logged", "", 4), 0);
  ASSERT_TRUE(p.handler.waitFor("joined logged 4"));
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // The join's line names channel and uid and begins the token with "00", but neither the full
  // token nor its "secrettoken" part may appear anywhere in the file.
  EXPECT_NE(text.str().find("[joinChannel] channel=logged uid=4 token=00"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find(token), std::string::npos);
  EXPECT_EQ(text.str().find("secrettoken"), std::string::npos);
}

TEST_F(AgoraEngine, CallsAreRecordedOnlyWhileATestAsksAndTokensMasked) {
  // Recording is stopped first so the engine creation in peer() leaves nothing in the list.
  agorartc::testing::stopRecordingCalls();
  Peer& p = peer();
  EXPECT_TRUE(agorartc::testing::calls().empty()) << "nothing is kept unless a test asks";

  agorartc::testing::startRecordingCalls();
  const std::string token = "006secrettoken0123456789abcdefABCDEF";
  ASSERT_EQ(p.engine->joinChannel(token.c_str(), "recorded", "", 4), 0);
  ASSERT_TRUE(p.handler.waitFor("joined recorded 4"));
  // The sub-channel's token must be masked too, even though its result is not checked.
  p.engine->joinSubChannel("006anothersecrettoken0123456789", "recorded-mic", "", 4, nullptr);
  // The expected text uses the same masking function the engine uses; the double space comes from
  // the empty info argument.
  const std::string masked = platform::maskSecret(token);
  const auto calls = agorartc::testing::calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "joinChannel " + masked + " recorded  4"), calls.end());
  for (const std::string& line : calls) {
    EXPECT_EQ(line.find("secrettoken"), std::string::npos) << line;
    EXPECT_EQ(line.find("anothersecret"), std::string::npos) << line;
  }

  agorartc::testing::stopRecordingCalls();
  EXPECT_EQ(p.engine->leaveChannel(), 0);
  // Stopping the recording also empties the list, so the leave is not kept.
  EXPECT_TRUE(agorartc::testing::calls().empty());
}

TEST_F(AgoraEngine, ObserversAndHandlersAreNeverCalledAfterNullOrRelease) {
  // Kept out of peers_ because the test releases this engine itself while b's engine keeps
  // running.
  auto a = std::make_unique<Peer>();
  Peer& b = peer();
  a->engine = create_();
  agora::rtc::RtcEngineContext context;
  context.eventHandler = &a->handler;
  context.appId = "app";
  ASSERT_EQ(a->engine->initialize(context), 0);
  a->engine->enableVideo();
  // A 20 ms interval keeps volume events coming, so the wait below shows the engine still running
  // after the observers are gone.
  ASSERT_EQ(object(*a, "che.audio.volume_indication", R"({"interval":20,"smooth":3})"), 0);
  auto* media = query<agora::media::IMediaEngine>(*a, agora::rtc::kMediaEngine);
  auto video = std::make_unique<agoratest::VideoObserver>();
  auto audio = std::make_unique<agoratest::AudioObserver>();
  media->registerVideoFrameObserver(video.get());
  media->registerAudioFrameObserver(audio.get());
  join(*a, 1);
  join(b, 2);
  ASSERT_TRUE(video->waitForFrom(2, 3));
  ASSERT_TRUE(video->waitForFrom(0, 3));
  ASSERT_TRUE(audio->waitForBlocks(3));
  // Null registrations: the old observers go at once (the sanitizer sees any later call).
  media->registerVideoFrameObserver(nullptr);
  // Each observer is closed and destroyed right after its null registration; a later call into it
  // would be use of freed memory.
  video->close();
  video.reset();
  media->registerAudioFrameObserver(nullptr);
  audio->close();
  audio.reset();
  media->release();
  const size_t volumes = a->handler.withPrefix("volume").size();
  // Three more volume events arrive after both observers are gone, while audio and video keep
  // flowing.
  ASSERT_TRUE(a->handler.waitForPrefix("volume", volumes + 3));
  // Release: the handler may go once it returns, though the other engine still sends.
  a->engine->release(false);
  a->engine = nullptr;
  // The handler is closed and destroyed just after release returns, while b still sends to this
  // engine.
  a->handler.close();
  a.reset();
  // b sees uid 1 go offline with reason 0, the same as a leave.
  ASSERT_TRUE(b.handler.waitFor("userOffline 1 0"));
}

TEST_F(AgoraEngine, OperationsReportTheirArgumentsAndTheVersionByOrdinal) {
  auto version = library_.function<agorartc::VersionFunction>(agorartc::kOrdinalVersion);
  ASSERT_NE(version, nullptr);
  int build = 0;
  EXPECT_STREQ(version(&build), "2.4.0.5");
  EXPECT_EQ(build, agorartc::kBuildNumber);
  // Ordinal 1 is not one of the two exported functions, so the lookup gives nullptr.
  EXPECT_EQ(library_.function(1), nullptr);
  // Recording starts before peer() so that its initialize, enableVideo, encoder and registration
  // calls come first in the list.
  agorartc::testing::startRecordingCalls();
  Peer& p = peer(416, 312);
  EXPECT_EQ(p.engine->setChannelProfile(1), 0);
  EXPECT_EQ(p.engine->setAudioProfile(3, 2), 0);
  agora::rtc::VideoCanvas canvas;
  canvas.uid = 9;
  EXPECT_EQ(p.engine->setupRemoteVideo(canvas), 0);
  const auto calls = agorartc::testing::calls();
  // The single queryInterface line is the media-engine query made inside peer().
  const std::vector<std::string> expected = {
      "initialize handler 0123456789abcdef0123456789abcdef 1 0",
      "enableVideo",
      "setVideoEncoderConfiguration 416x312 15 -1 0 -1 0 0",
      "queryInterface 4",
      "registerVideoFrameObserver observer",
      "registerAudioFrameObserver observer",
      "setChannelProfile 1",
      "setAudioProfile 3 2",
      "setupRemoteVideo null 1 9",
  };
  EXPECT_EQ(calls, expected);
  // A second engine is a new one.
  Peer& q = peer();
  // Each create call returns a distinct engine.
  EXPECT_NE(q.engine, p.engine);
  // An empty channel name is refused at once.
  EXPECT_NE(p.engine->joinChannel("t", "", "", 1), 0);
}

TEST_F(AgoraEngine, TheSubChannelReportsToItsOwnHandler) {
  Peer& a = peer();
  Peer& b = peer();
  Handler sub;
  join(a, 1, "main");
  // The sub-channel reports to its own handler, sub, not to the engine's main handler.
  ASSERT_EQ(a.engine->joinSubChannel("token-sub", "mic", "", 1, &sub), 0);
  ASSERT_TRUE(sub.waitFor("joined mic 1"));
  join(b, 2, "mic");
  ASSERT_TRUE(sub.waitFor("userJoined 2"));
  ASSERT_TRUE(sub.waitFor("firstDecoded 2 320x180"));
  ASSERT_TRUE(a.video.waitForFrom(2, 1));
  ASSERT_TRUE(b.handler.waitFor("userJoined 1"));
  // In the sub-channel the engine sends as well as receives, so b gets frames marked 1.
  ASSERT_TRUE(b.video.waitForFrom(1, 1)) << "the engine also sends in its sub-channel";
  // A second sub-channel join is refused while one is active.
  EXPECT_NE(a.engine->joinSubChannel("token-sub", "mic", "", 1, &sub), 0) << "one sub-channel at a time";
  ASSERT_EQ(a.engine->leaveSubChannel(), 0);
  ASSERT_TRUE(sub.waitFor("left"));
  ASSERT_TRUE(b.handler.waitFor("userOffline 1 0"));
  // The sub-channel's leave and its user joins never reach the main handler.
  EXPECT_TRUE(a.handler.withPrefix("left").empty());
  EXPECT_TRUE(a.handler.withPrefix("userJoined 2").empty());
  // The relay keeps joins in arrival order: the main join first, then the sub-channel join with
  // its channel and token.
  const auto joins = relay_->joins();
  ASSERT_GE(joins.size(), 2u);
  EXPECT_FALSE(joins[0].sub);
  EXPECT_TRUE(joins[1].sub);
  EXPECT_EQ(joins[1].channel, "mic");
  EXPECT_EQ(joins[1].token, "token-sub");
  ASSERT_EQ(a.engine->leaveChannel(), 0);
  ASSERT_TRUE(a.handler.waitFor("left"));
  // Leaving the main channel after the sub-channel has left does not report a second "left" to the
  // sub handler.
  EXPECT_EQ(sub.withPrefix("left").size(), 1u);
}

}  // namespace
