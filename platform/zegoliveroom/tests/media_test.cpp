// The live-room SDK stand-in's media against devservice's relay with a played teacher: external render of
// played streams and of the preview, side information both ways and through the relay's data modes,
// recorded audio in the asked format, sound levels, the media players, and callbacks that are never
// called once they are unset or the SDK is uninitialised.
#include "devservice/rtcrelay.h"
#include "devservice/server.h"
#include "rtcsim/session.h"
#include "zegoliveroom/externalrender.h"
#include "zegoliveroom/liveroom.h"
#include "zegoliveroom/mediaplayer.h"
#include "zegoliveroom/mediasideinfo.h"
#include "zegoliveroom/soundlevel.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace ZEGO;

// One rendered picture as the Recorder keeps it. The pixels themselves are not stored, only the
// mark read from them while the callback's buffer was valid.
struct Picture {
  std::string streamId;
  int width = 0;
  int height = 0;
  int stride = 0;
  unsigned int length = 0;
  std::optional<uint32_t> markUid;  // the test pattern's uid, read back from the pixels' luma
};

// The test pattern's mark read from ARGB pixels: 64 blocks in the top rows, bright for 1.
std::optional<uint32_t> markUidOf(const unsigned char* data, int width, int height, int stride) {
  // The mark spans the whole width in 64 equal blocks. A picture narrower than 64 pixels or
  // shorter than 8 rows has no readable mark.
  const int blockWidth = width / 64;
  if (blockWidth < 1 || height < 8) return std::nullopt;
  // Samples row 4, found through the stride, so any padding at the end of each row is stepped
  // over.
  const auto* row = reinterpret_cast<const uint32_t*>(data + 4 * stride);
  uint64_t bits = 0;
  for (int bit = 0; bit < 64; ++bit) {
    // The centre pixel of each block keeps clear of the edges between blocks: at width 320 a block
    // is 5 pixels, and columns 2, 7, ... 317 are read.
    const uint32_t pixel = row[bit * blockWidth + blockWidth / 2];
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    // BT.601 limited-range luma from the red, green and blue bytes; a block counts as 1 when this
    // is above 125.
    const int luma = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
    // Bits go in most significant first, so block 0 ends up as bit 63.
    bits = (bits << 1) | (luma > 125 ? 1u : 0u);
  }
  // The uid is the upper 32 bits, taken from the first 32 blocks; the lower half is never
  // compared.
  return static_cast<uint32_t>(bits >> 32);
}

// Every callback kept, in arrival order: pictures apart, everything else as a line of text.
class Recorder final : public LIVEROOM::IRoomCallback,
                       public LIVEROOM::ILivePlayerCallback,
                       public AV::IZegoAudioRecordCallback,
                       public MEDIASIDEINFO::IZegoMediaSideCallback,
                       public SOUNDLEVEL::IZegoSoundLevelCallback,
                       public MEDIAPLAYER::IZegoMediaPlayerEventCallback,
                       public EXTERNAL_RENDER::IZegoExternalRenderCallback2 {
 public:
  void OnStreamUpdated(LIVEROOM::ZegoStreamUpdateType type, LIVEROOM::ZegoStreamInfo* streams, unsigned int count,
                       const char*) override {
    for (unsigned int i = 0; i < count; ++i) {
      // One line for each stream in the update, keeping only its id and whether it was added or
      // deleted.
      add(std::string(type == LIVEROOM::StreamAdded ? "added " : "deleted ") + streams[i].szStreamId);
    }
  }
  void OnPlayStateUpdate(int state, const char* streamId) override {
    add("play " + std::to_string(state) + " " + streamId);
  }
  void OnAudioRecordCallback(const unsigned char* data, int length, int rate, int channels, int bits,
                             unsigned int type) override {
    // A call without data records nothing, so a wait on a record line needs real samples.
    if (!data) return;
    add("record " + std::to_string(length) + " " + std::to_string(rate) + " " + std::to_string(channels) + " " +
        std::to_string(bits) + " " + std::to_string(type));
  }
  void OnRecvMediaSideInfo(const char* streamId, const unsigned char* buffer, int length) override {
    // The buffer is kept byte for byte, including the type that Room puts in front, so the tests
    // can check those first four bytes.
    add("side " + std::string(streamId) + " " + std::string(reinterpret_cast<const char*>(buffer), length));
  }
  void OnSoundLevelUpdate(SOUNDLEVEL::ZegoSoundLevelInfo* levels, unsigned int count) override {
    std::string line = "levels";
    for (unsigned int i = 0; i < count; ++i) {
      // Only heard or silent is kept, since the tests check only whether each played stream had
      // sound.
      line += " " + std::string(levels[i].szStreamID) + "=" + (levels[i].soundLevel > 0 ? "heard" : "silent");
    }
    add(line);
  }
  void OnCaptureSoundLevelUpdate(SOUNDLEVEL::ZegoSoundLevelInfo* level) override {
    add("capture '" + std::string(level->szStreamID) + "' " + (level->soundLevel > 0 ? "heard" : "silent"));
    std::lock_guard<std::mutex> lock(mutex_);
    // The number itself is also kept, for the one test that checks its size.
    captureLevel_ = level->soundLevel;
  }
  void OnPlayStart() override { add("player start"); }
  void OnPlayError(int code) override { add("player error " + std::to_string(code)); }
  void OnPlayPause() override { add("player pause"); }
  void OnPlayResume() override { add("player resume"); }
  void OnPlayStop() override { add("player stop"); }
  void OnPlayEnd() override { add("player end"); }
  void OnVideoDataCallback(const unsigned char* data, unsigned int length, const char* streamId, int width,
                           int height, int strides[4]) override {
    // The mark is read here, while the SDK's buffer is still valid, using the first plane's
    // stride.
    Picture picture{streamId, width, height, strides[0], length, markUidOf(data, width, height, strides[0])};
    std::lock_guard<std::mutex> lock(mutex_);
    pictures_.push_back(picture);
    changed_.notify_all();
  }

  // The condition is checked under the mutex on entry and at each notify, for at most 10 s; the
  // result is false on timeout.
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& condition) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return condition(lines_); });
  }
  bool waitFor(const std::string& line) {
    return waitFor([&](const auto& lines) { return std::count(lines.begin(), lines.end(), line) > 0; });
  }
  // Takes the first picture of that stream, even one that arrived before the call.
  bool waitForPicture(const std::string& streamId, Picture& out) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] {
      for (const Picture& picture : pictures_) {
        if (picture.streamId == streamId) {
          out = picture;
          return true;
        }
      }
      return false;
    });
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  std::vector<std::string> linesStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines()) {
      // rfind from position 0 works as a starts-with test.
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }
  size_t pictureCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_.size();
  }
  float captureLevel() {
    std::lock_guard<std::mutex> lock(mutex_);
    return captureLevel_;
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
  std::vector<Picture> pictures_;
  // -1 means no capture level has been reported yet.
  float captureLevel_ = -1;
};

// A second member of the room straight on the simulator: what it receives of our stream (uid 42).
class Listener final : public rtcsim::SessionListener {
 public:
  // Only our own stream, uid 42, is recorded; the teacher's traffic on the same connection is
  // ignored.
  void onStreamMessage(uint32_t uid, uint32_t streamId, const std::string& payload) override {
    if (uid != 42) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept as uid/stream followed by the payload, so a test sees which data stream the message
    // came on and its bytes unchanged.
    messages_.push_back(std::to_string(uid) + "/" + std::to_string(streamId) + " " + payload);
    changed_.notify_all();
  }
  void onVideo(uint32_t uid, const rtcsim::VideoPacket& packet) override {
    if (uid != 42) return;
    std::lock_guard<std::mutex> lock(mutex_);
    videoOf_ = uid;
    // Only the latest packet's size is kept, as audioFormat_ keeps only the latest format below.
    videoSize_ = std::to_string(packet.width) + "x" + std::to_string(packet.height);
    changed_.notify_all();
  }
  void onAudio(uint32_t uid, const rtcsim::AudioPacket& packet) override {
    if (uid != 42) return;
    std::lock_guard<std::mutex> lock(mutex_);
    audioOf_ = uid;
    audioFormat_ = std::to_string(packet.sampleRate) + "/" + std::to_string(packet.channels);
    changed_.notify_all();
  }
  bool waitFor(const std::function<bool()>& condition) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, condition);
  }
  std::vector<std::string> messages_;
  uint32_t videoOf_ = 0;
  std::string videoSize_;
  uint32_t audioOf_ = 0;
  std::string audioFormat_;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

// A WAV file of 16-bit mono PCM at 16 kHz that plays for the given time.
void writeWav(const std::string& path, int milliseconds) {
  // 16-bit mono at 16 kHz is 32000 bytes a second, so 100 ms is 3200 bytes and 60000 ms is
  // 1920000.
  const uint32_t dataBytes = static_cast<uint32_t>(16000 * 2 * milliseconds / 1000);
  auto put32 = [](std::ofstream& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  auto put16 = [](std::ofstream& out, uint16_t value) {
    out.put(static_cast<char>(value & 0xFF));
    out.put(static_cast<char>(value >> 8));
  };
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  // The RIFF size counts everything after its own field: the 36 header bytes that follow plus the
  // data.
  put32(out, 36 + dataBytes);
  out.write("WAVEfmt ", 8);
  // A 16-byte fmt chunk: PCM, 1 channel, 16000 Hz, 32000 bytes a second, 2-byte frames, 16 bits.
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, 16000);
  put32(out, 32000);
  put16(out, 2);
  put16(out, 16);
  out.write("data", 4);
  put32(out, dataBytes);
  // The samples are all zero, so the file is silent but plays for its full length.
  out << std::string(dataBytes, '\0');
}

class LiveRoomMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    relay_ = devservice::installRtcRelay(server_);
    server_.start();
    ::setenv("LUM_RTC_RELAY", devservice::rtcRelayUrl(server_).c_str(), 1);
    teacher_.sdk = "zego";
    teacher_.channel = "room-7";
    teacher_.uid = 9;
    // Uid 9 is in the room before we log in, so every test sees "added 9" after LoginRoom.
    ASSERT_TRUE(relay_->addParticipant(teacher_));
  }
  void TearDown() override {
    LIVEROOM::UnInitSDK();
    // Render and record settings outlive UnInitSDK, so they are reset here or they would carry
    // into the next test.
    EXTERNAL_RENDER::SetExternalRenderCallback(nullptr);
    EXTERNAL_RENDER::EnableExternalRender(false, EXTERNAL_RENDER::DECODE_RGB_SERIES);
    LIVEROOM::EnableSelectedAudioRecord(AV::ZEGO_AUDIO_RECORD_NONE, 44100, 1);
    relay_->stop();
    server_.stop();
  }

  // The classroom's order: user and callbacks, init, side information callback.
  void init(Recorder& recorder) {
    ASSERT_TRUE(LIVEROOM::SetUser("42", "name_42"));
    LIVEROOM::SetRoomCallback(&recorder);
    LIVEROOM::SetLivePlayerCallback(&recorder);
    LIVEROOM::SetAudioRecordCallback(&recorder);
    // Events of player index 0 only, the index the media player test uses.
    MEDIAPLAYER::SetEventWithIndexCallback(&recorder, MEDIAPLAYER::PlayerIndex_First);
    SOUNDLEVEL::SetSoundLevelCallback(&recorder);
    unsigned char sign[] = {0x01, 0xab, 0xff};
    ASSERT_TRUE(LIVEROOM::InitSDK(3003, sign, sizeof sign));
    MEDIASIDEINFO::SetMediaSideCallback(&recorder);
  }
  void loginAndPlay(Recorder& recorder, uint32_t uid) {
    ASSERT_TRUE(LIVEROOM::LoginRoom("room-7", 1, "nihao"));
    // Waits for the member first, because Room::play answers with a not-found state for a uid it
    // has not seen join.
    ASSERT_TRUE(recorder.waitFor("added " + std::to_string(uid)));
    ASSERT_TRUE(LIVEROOM::StartPlayingStream(std::to_string(uid).c_str(), nullptr, ""));
    ASSERT_TRUE(recorder.waitFor("play 0 " + std::to_string(uid)));
  }

  // Outlives the session: TearDown uninitialises the SDK.
  Recorder recorder_;
  devservice::Server server_;
  std::shared_ptr<devservice::RtcRelay> relay_;
  devservice::RtcParticipant teacher_;
};

TEST_F(LiveRoomMedia, RendersPlayedStreamsAndThePreviewExternally) {
  Recorder& recorder = recorder_;
  // Set before init, as the classroom's tile manager does: nothing comes before the session starts.
  ASSERT_TRUE(EXTERNAL_RENDER::EnableExternalRender(true, EXTERNAL_RENDER::DECODE_RGB_SERIES));
  EXTERNAL_RENDER::SetExternalRenderCallback(&recorder);
  // Preview is refused before init, even though external render is already on.
  EXPECT_FALSE(LIVEROOM::StartPreview(AV::PUBLISH_CHN_MAIN));
  init(recorder);
  ASSERT_TRUE(LIVEROOM::LoginRoom("room-7", 1, "nihao"));
  ASSERT_TRUE(recorder.waitFor("added 9"));
  // Pictures of unplayed members are not rendered, so the count is still 0 after the teacher is
  // reported.
  EXPECT_EQ(recorder.pictureCount(), 0u);  // a member's stream is not played yet

  ASSERT_TRUE(LIVEROOM::StartPlayingStream("9", nullptr, ""));
  Picture remote;
  ASSERT_TRUE(recorder.waitForPicture("9", remote));
  EXPECT_EQ(remote.width, 320);
  EXPECT_EQ(remote.height, 180);
  // Rows are padded to a multiple of 64 bytes and hold at least 4 bytes per pixel; at 320 wide
  // that is 1280 bytes, already a multiple of 64.
  EXPECT_EQ(remote.stride % 64, 0);
  EXPECT_GE(remote.stride, 4 * remote.width);
  EXPECT_EQ(remote.length, static_cast<unsigned int>(remote.stride * remote.height));
  // The pattern's mark shows the picture really comes from the teacher, uid 9.
  EXPECT_EQ(remote.markUid, 9u);

  ASSERT_TRUE(LIVEROOM::SetVideoCaptureResolution(480, 360, AV::PUBLISH_CHN_MAIN));
  ASSERT_TRUE(LIVEROOM::StartPreview(AV::PUBLISH_CHN_MAIN));
  Picture preview;
  // The preview arrives with an empty stream id.
  ASSERT_TRUE(recorder.waitForPicture("", preview));
  EXPECT_EQ(preview.width, 480);
  EXPECT_EQ(preview.height, 360);
  // 480 pixels times 4 bytes is 1920, a multiple of 64, so there is no padding.
  EXPECT_EQ(preview.stride, 1920);
  EXPECT_EQ(preview.markUid, 42u);
  // Put back because the settings outlive the session, so later tests start from the default
  // capture size.
  LIVEROOM::SetVideoCaptureResolution(320, 180, AV::PUBLISH_CHN_MAIN);

  // Unset: no call reaches the callback once the call returns.
  EXTERNAL_RENDER::SetExternalRenderCallback(nullptr);
  // Counted after unsetting, so any picture rendered from here on would raise it.
  const size_t seen = recorder.pictureCount();
  ASSERT_TRUE(LIVEROOM::StopPlayingStream("9"));
  EXTERNAL_RENDER::SetExternalRenderCallback(&recorder);
  // The callback is set again but external render is turned off, so pictures must still not come.
  EXTERNAL_RENDER::EnableExternalRender(false, EXTERNAL_RENDER::DECODE_RGB_SERIES);
  ASSERT_TRUE(relay_->removeParticipant("zego", "room-7", 9));
  ASSERT_TRUE(recorder.waitFor("deleted 9"));
  EXPECT_EQ(recorder.pictureCount(), seen);
}

TEST_F(LiveRoomMedia, PublishesPicturesSoundAndSideInformation) {
  Recorder& recorder = recorder_;
  init(recorder);
  unsigned char early[] = {'x'};
  EXPECT_FALSE(MEDIASIDEINFO::SendMediaSideInfo(early, 1, false, AV::PUBLISH_CHN_MAIN));  // not in a room
  ASSERT_TRUE(LIVEROOM::LoginRoom("room-7", 1, "nihao"));
  ASSERT_TRUE(recorder.waitFor("added 9"));
  ASSERT_TRUE(MEDIASIDEINFO::SetMediaSideFlags(true, false, 1, 1, AV::PUBLISH_CHN_MAIN));
  EXPECT_FALSE(MEDIASIDEINFO::SendMediaSideInfo(early, 1, false, AV::PUBLISH_CHN_MAIN));  // not publishing

  Listener listener;
  rtcsim::SessionConfig config;
  config.relayUrl = devservice::rtcRelayUrl(server_);
  config.sdk = "zego";
  config.appId = "3003";
  config.channel = "room-7";
  // A second member with uid 77 on the simulator directly, to see what our published stream
  // carries.
  config.uid = 77;
  config.orderedData = false;
  rtcsim::Session other(config, listener);
  other.start();
  // Three members: the teacher 9, us 42 and the listener 77.
  ASSERT_TRUE(relay_->waitForMembers("zego", "room-7", 3, 10s));

  ASSERT_TRUE(LIVEROOM::SetVideoEncodeResolution(480, 360, AV::PUBLISH_CHN_MAIN));
  ASSERT_TRUE(LIVEROOM::StartPublishing("", "42", 0, ""));
  EXPECT_TRUE(listener.waitFor([&] { return listener.videoOf_ == 42 && listener.audioOf_ == 42; }));
  // The encode size set just before is what goes out, not the 320 by 180 capture size.
  EXPECT_EQ(listener.videoSize_, "480x360");
  EXPECT_EQ(listener.audioFormat_, "44100/1");
  LIVEROOM::SetVideoEncodeResolution(320, 180, AV::PUBLISH_CHN_MAIN);

  const std::string text = R"({"msg":"page 3"})";
  ASSERT_TRUE(MEDIASIDEINFO::SendMediaSideInfo(reinterpret_cast<const unsigned char*>(text.data()),
                                               static_cast<int>(text.size()), false, AV::PUBLISH_CHN_MAIN));
  EXPECT_TRUE(listener.waitFor([&] { return !listener.messages_.empty(); }));
  // The bytes arrive on data stream 0 exactly as sent, with no type in front; Room adds the type
  // only when it receives side information.
  EXPECT_EQ(listener.messages_.front(), "42/0 " + text);
  other.close();
}

TEST_F(LiveRoomMedia, SideInformationOfPlayedStreamsPassesTheRelaysDataModes) {
  struct Case {
    devservice::RtcDataMode mode;
    uint32_t teacher;
    std::vector<int> arrival;  // message numbers in the order they come
  };
  // Each mode has its own teacher uid, so its side lines are told apart by prefix from earlier
  // cases. arrival is what the relay's mode makes of messages 1 to 5.
  const std::vector<Case> cases = {
      {devservice::RtcDataMode::Normal, 9, {1, 2, 3, 4, 5}},
      {devservice::RtcDataMode::Drop, 11, {1, 2, 4, 5}},
      {devservice::RtcDataMode::Reorder, 12, {1, 3, 2, 5, 4}},
      {devservice::RtcDataMode::Duplicate, 13, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
  };
  Recorder& recorder = recorder_;
  init(recorder);
  // A member whose stream is never played: its side information reaches nobody.
  devservice::RtcParticipant unplayed = teacher_;
  unplayed.uid = 10;
  ASSERT_TRUE(relay_->addParticipant(unplayed));
  ASSERT_TRUE(LIVEROOM::LoginRoom("room-7", 1, "nihao"));
  ASSERT_TRUE(recorder.waitFor("added 10"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.teacher);
    const std::string id = std::to_string(c.teacher);
    // Teacher 9 joined in SetUp; the other uids join now.
    if (c.teacher != 9) {
      devservice::RtcParticipant other = teacher_;
      other.uid = c.teacher;
      ASSERT_TRUE(relay_->addParticipant(other));
    }
    ASSERT_TRUE(recorder.waitFor("added " + id));
    ASSERT_TRUE(LIVEROOM::StartPlayingStream(id.c_str(), nullptr, ""));
    ASSERT_TRUE(recorder.waitFor("play 0 " + id));
    // Set only after play is confirmed, so just the messages below pass through the mode.
    relay_->setDataMode(c.mode);
    // Ahead of the played stream's messages on the same connection.
    ASSERT_TRUE(relay_->sendMessage("zego", "room-7", 10, R"({"messageType":1,"msg":"unplayed"})"));
    for (int n = 1; n <= 5; ++n) {
      ASSERT_TRUE(relay_->sendMessage("zego", "room-7", c.teacher,
                                      R"({"messageType":1,"ackType":0,"msg":"m)" + std::to_string(n) + "\"}"));
    }
    const std::string prefix = "side " + id + " ";
    // Waits for as many lines as the mode lets through: 4 when one is dropped, 10 when each is
    // doubled.
    ASSERT_TRUE(recorder.waitFor([&](const auto& lines) {
      return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
               return line.rfind(prefix, 0) == 0;
             })) >= c.arrival.size();
    }));
    // Back to normal so the relay is unaltered before the next case and after the last one.
    relay_->setDataMode(devservice::RtcDataMode::Normal);
    std::vector<int> arrival;
    for (const std::string& line : recorder.linesStartingWith(prefix)) {
      const std::string buffer = line.substr(prefix.size());
      ASSERT_GE(buffer.size(), 4u);
      EXPECT_EQ(buffer.substr(0, 4), std::string("\x00\x00\x03\xe9", 4));  // the type in front
      EXPECT_EQ(buffer.find("unplayed"), std::string::npos);
      const size_t at = buffer.find("\"msg\":\"m");
      ASSERT_NE(at, std::string::npos) << buffer;
      // The character right after the 8 characters of "msg":"m is the message number, a single
      // digit for 1 to 5.
      arrival.push_back(buffer[at + 8] - '0');
    }
    EXPECT_EQ(arrival, c.arrival);
  }
  // Across all cases, the unplayed member's messages never surfaced.
  EXPECT_TRUE(recorder.linesStartingWith("side 10").empty());
}

TEST_F(LiveRoomMedia, RecordedAudioComesInTheAskedFormat) {
  struct Case {
    int rate;
    int channels;
    std::string line;  // bytes of 10 ms, rate, channels, bits, type
  };
  // 10 ms of 16-bit samples: 441 × 2 = 882 bytes at 44100 mono, 160 × 2 × 2 = 640 at 16000 stereo,
  // and 480 × 2 = 960 at 48000 mono.
  const std::vector<Case> cases = {
      {44100, 1, "record 882 44100 1 16 1"},
      {16000, 2, "record 640 16000 2 16 1"},
      {48000, 1, "record 960 48000 1 16 1"},
  };
  Recorder& recorder = recorder_;
  init(recorder);
  EXPECT_TRUE(recorder.linesStartingWith("record").empty());  // none until asked
  for (const Case& c : cases) {
    // Each case asks again on the same session and waits for a block in the new format.
    ASSERT_TRUE(LIVEROOM::EnableSelectedAudioRecord(AV::ZEGO_AUDIO_RECORD_CAP, c.rate, c.channels));
    EXPECT_TRUE(recorder.waitFor(c.line)) << c.line;
  }
  EXPECT_FALSE(LIVEROOM::EnableSelectedAudioRecord(AV::ZEGO_AUDIO_RECORD_CAP, 44100, 3));
  EXPECT_FALSE(LIVEROOM::EnableSelectedAudioRecord(AV::ZEGO_AUDIO_RECORD_CAP, 96000, 1));
  EXPECT_FALSE(LIVEROOM::EnableSelectedAudioRecord(8, 44100, 1));
}

TEST_F(LiveRoomMedia, SoundLevelsOfPlayedStreamsAndTheCaptureEachCycle) {
  Recorder& recorder = recorder_;
  // Before init the monitor cannot start, yet a cycle can already be set: 50 ms is refused while
  // 100 is taken.
  EXPECT_FALSE(SOUNDLEVEL::StartSoundLevelMonitor());  // before init
  EXPECT_FALSE(SOUNDLEVEL::SetSoundLevelMonitorCycle(50));
  ASSERT_TRUE(SOUNDLEVEL::SetSoundLevelMonitorCycle(100));
  init(recorder);
  ASSERT_TRUE(SOUNDLEVEL::StartSoundLevelMonitor());
  // Before publishing, the capture level comes with an empty stream id; after StartPublishing it
  // carries the published id 42.
  EXPECT_TRUE(recorder.waitFor("capture '' heard"));
  loginAndPlay(recorder, 9);
  // Once played, the teacher's stream appears in each cycle's list of levels.
  EXPECT_TRUE(recorder.waitFor("levels 9=heard"));
  ASSERT_TRUE(LIVEROOM::StartPublishing("", "42", 0, ""));
  EXPECT_TRUE(recorder.waitFor("capture '42' heard"));
  // The simulated microphone's tone at half scale: 127 of 255, a quarter of it as the SDK's level.
  EXPECT_NEAR(recorder.captureLevel(), 127 / 4.0, 1.0);
  // Back to the default 200 ms, since the settings outlive the session.
  ASSERT_TRUE(SOUNDLEVEL::SetSoundLevelMonitorCycle(200));
}

TEST_F(LiveRoomMedia, MediaPlayerPlaysAFileToItsEndOrRaisesAnError) {
  QTemporaryDir folder;
  // The 100 ms file ends well within the wait, while the 60 s file is still playing through pause,
  // resume and stop.
  const std::string shortFile = folder.filePath("short.wav").toStdString();
  const std::string longFile = folder.filePath("long.wav").toStdString();
  writeWav(shortFile, 100);
  writeWav(longFile, 60000);
  Recorder& recorder = recorder_;
  EXPECT_FALSE(MEDIAPLAYER::Start(shortFile.c_str(), false, 0));  // before init
  init(recorder);

  ASSERT_TRUE(MEDIAPLAYER::Start(shortFile.c_str(), false, 0));
  ASSERT_TRUE(recorder.waitFor("player end"));
  EXPECT_EQ(recorder.linesStartingWith("player"), (std::vector<std::string>{"player start", "player end"}));

  // Start accepts a missing file; the failure arrives as an error event, not as a false return.
  ASSERT_TRUE(MEDIAPLAYER::Start((folder.path() + "/missing.mp3").toStdString().c_str(), false, 0));
  ASSERT_TRUE(recorder.waitFor("player error " + std::to_string(MEDIAPLAYER::kPlayerErrorFile)));

  ASSERT_TRUE(MEDIAPLAYER::Start(longFile.c_str(), false, 0));
  EXPECT_TRUE(MEDIAPLAYER::Pause(0));
  // A second pause fails while already paused, and a second stop fails once the player is no
  // longer active.
  EXPECT_FALSE(MEDIAPLAYER::Pause(0));
  EXPECT_TRUE(MEDIAPLAYER::Resume(0));
  EXPECT_TRUE(MEDIAPLAYER::Stop(0));
  EXPECT_FALSE(MEDIAPLAYER::Stop(0));
  ASSERT_TRUE(recorder.waitFor("player stop"));
  // The whole event order: the short file's start and end, the missing file's error, then the long
  // file's controls. The -1 here is the same kPlayerErrorFile waited for above.
  EXPECT_EQ(recorder.linesStartingWith("player"),
            (std::vector<std::string>{"player start", "player end", "player error -1", "player start",
                                      "player pause", "player resume", "player stop"}));
  // Indexes run from 0 to kPlayerCount - 1, so kPlayerCount itself is refused.
  EXPECT_FALSE(MEDIAPLAYER::Start(shortFile.c_str(), false, MEDIAPLAYER::kPlayerCount));
}

TEST_F(LiveRoomMedia, NothingIsCalledAfterUnInit) {
  // Held apart from the fixture's recorder_ so it can be freed right after UnInitSDK.
  auto recorder = std::make_unique<Recorder>();
  ASSERT_TRUE(EXTERNAL_RENDER::EnableExternalRender(true, EXTERNAL_RENDER::DECODE_RGB_SERIES));
  EXTERNAL_RENDER::SetExternalRenderCallback(recorder.get());
  init(*recorder);
  ASSERT_TRUE(LIVEROOM::EnableSelectedAudioRecord(AV::ZEGO_AUDIO_RECORD_CAP, 44100, 1));
  ASSERT_TRUE(SOUNDLEVEL::StartSoundLevelMonitor());
  loginAndPlay(*recorder, 9);
  // Every kind of callback is made live before the uninit: preview and remote pictures below, then
  // side information and levels, with recording already on.
  ASSERT_TRUE(LIVEROOM::StartPreview(AV::PUBLISH_CHN_MAIN));
  Picture picture;
  ASSERT_TRUE(recorder->waitForPicture("", picture));
  ASSERT_TRUE(recorder->waitForPicture("9", picture));
  ASSERT_TRUE(relay_->sendMessage("zego", "room-7", 9, R"({"messageType":1,"msg":"hello"})"));
  ASSERT_TRUE(recorder->waitFor([](const auto& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("side 9", 0) == 0; });
  }));
  ASSERT_TRUE(recorder->waitFor([](const auto& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("levels", 0) == 0; });
  }));
  EXPECT_TRUE(LIVEROOM::UnInitSDK());
  recorder.reset();  // a late call would now touch freed memory (the sanitizer's build reports it)

  // The room keeps sending; the render callback stays registered but no session renders to it.
  ASSERT_TRUE(relay_->sendMessage("zego", "room-7", 9, R"({"messageType":1,"msg":"late"})"));
  ASSERT_TRUE(relay_->removeParticipant("zego", "room-7", 9));
  // Waiting until the room is empty leaves time for any late callback to arrive.
  ASSERT_TRUE(relay_->waitForMembers("zego", "room-7", 0, 10s));
}

}  // namespace
