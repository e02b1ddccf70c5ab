// Channel connections through devservice's relay: joins, users coming and going, pictures that name
// their sender, sound, ordered data under the relay's drop / reorder / duplicate modes, refused tokens,
// bans, lost connections and what each receiver asked for.
#include "devservice/holdingend.h"
#include "devservice/rtcrelay.h"
#include "devservice/server.h"
#include "devservice/tricklingend.h"
#include "rtcsim/session.h"
#include "rtcsim/testpattern.h"
#include "rtcsim/tone.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/WebSocket.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Every listener call as a line, with the thread it came on.
class Recorder : public rtcsim::SessionListener {
 public:
  // One received picture: its sender as the relay names it, its size, and the uid read from its
  // pattern mark, which is 0 when no mark is found.
  struct Picture {
    uint32_t uid;
    int width;
    int height;
    uint32_t markUid;
  };

  // Every callback that adds a line also records its thread and wakes the waiters; state and
  // reason are written as their raw numbers.
  void onConnectionState(int state, int reason) override {
    add("state " + std::to_string(state) + " " + std::to_string(reason));
  }
  void onJoined(const std::string& channel, uint32_t uid, int, bool rejoined) override {
    add(std::string(rejoined ? "rejoined " : "joined ") + channel + " " + std::to_string(uid));
  }
  void onRefused(const std::string& reason, const std::string&) override { add("refused " + reason); }
  void onUserJoined(uint32_t uid, int) override { add("userJoined " + std::to_string(uid)); }
  void onUserOffline(uint32_t uid, int reason) override {
    add("userOffline " + std::to_string(uid) + " " + std::to_string(reason));
  }
  void onNetworkQuality(uint32_t uid, int tx, int rx) override {
    add("quality " + std::to_string(uid) + " " + std::to_string(tx) + " " + std::to_string(rx));
  }
  // The mark is read before the lock is taken, so only the bookkeeping runs under it. A picture
  // adds no line, only an entry in pictures_.
  void onVideo(uint32_t uid, const rtcsim::VideoPacket& packet) override {
    const auto mark = rtcsim::readPatternMark(packet.planes, packet.width, packet.width, packet.height);
    std::lock_guard<std::mutex> lock(mutex_);
    pictures_.push_back({uid, packet.width, packet.height, mark ? mark->uid : 0});
    threads_.insert(std::this_thread::get_id());
    changed_.notify_all();
  }
  // Each audio packet becomes one level on the pcmLevel scale, paired with its sender.
  void onAudio(uint32_t uid, const rtcsim::AudioPacket& packet) override {
    const auto samples = packet.samples();
    std::lock_guard<std::mutex> lock(mutex_);
    levels_.emplace_back(uid, rtcsim::pcmLevel(samples.data(), samples.size()));
    changed_.notify_all();
  }
  void onStreamMessage(uint32_t uid, uint32_t streamId, const std::string& payload) override {
    add("data " + std::to_string(uid) + " " + std::to_string(streamId) + " " + payload);
  }
  void onStreamMessageError(uint32_t uid, uint32_t, int missed, int cached) override {
    add("dataError " + std::to_string(uid) + " " + std::to_string(missed) + " " + std::to_string(cached));
  }
  void onRemoteError(int code, const std::string& message) override {
    add("error " + std::to_string(code) + " " + message);
  }
  void onDeviceEvent(const std::string& kind, const std::string& id, const std::string& event) override {
    add("device " + kind + " " + id + " " + event);
  }

  // Matches a whole line exactly and returns false if that line has not appeared by the timeout.
  bool waitFor(const std::string& line, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return count(line) > 0; });
  }
  // Counts lines by prefix, so "data" also counts dataError lines; tests that may see errors wait
  // on "data " with its space.
  bool waitForLines(const std::string& prefix, size_t n, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return withPrefix(prefix).size() >= n; });
  }
  // done runs under the lock on each wake-up, so it must not call back into the Recorder.
  bool waitForPictures(std::function<bool(const std::vector<Picture>&)> done, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(pictures_); });
  }
  bool waitForLevels(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return levels_.size() >= n; });
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  std::vector<std::string> linesWith(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    return withPrefix(prefix);
  }
  std::vector<Picture> pictures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_;
  }
  std::vector<std::pair<uint32_t, int>> levels() {
    std::lock_guard<std::mutex> lock(mutex_);
    return levels_;
  }
  std::set<std::thread::id> threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }
  // Lets a test count only the pictures that arrive after a change it made.
  void clearPictures() {
    std::lock_guard<std::mutex> lock(mutex_);
    pictures_.clear();
  }

 private:
  void add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
    threads_.insert(std::this_thread::get_id());
    changed_.notify_all();
  }
  // count and withPrefix read lines_ without locking, so their callers must hold mutex_.
  size_t count(const std::string& line) const {
    size_t n = 0;
    for (const auto& l : lines_) n += l == line ? 1 : 0;
    return n;
  }
  std::vector<std::string> withPrefix(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : lines_) {
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    }
    return out;
  }

  std::mutex mutex_;
  // Notified on every recorded line, picture and level, so each waiter rechecks its own condition.
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::vector<Picture> pictures_;
  std::vector<std::pair<uint32_t, int>> levels_;
  // Holds the threads seen by any callback, so a test can check that none came on its own thread.
  std::set<std::thread::id> threads_;
};

class RelayFixture : public ::testing::Test {
 protected:
  // The relay is installed on the server before the server starts, and each test gets a relay and
  // server of its own.
  void SetUp() override {
    relay_ = devservice::installRtcRelay(server_);
    server_.start();
  }
  // Sessions are closed first, while the relay and server still run, and then the relay stops
  // before the server.
  void TearDown() override {
    sessions_.clear();
    relay_->stop();
    server_.stop();
  }

  // Each uid gets its own token, token-<uid>, so a test can refuse one session by name. The short
  // delays and gap timeout keep reconnects and gap reports quick.
  rtcsim::SessionConfig config(uint32_t uid, const std::string& channel = "room-1") {
    rtcsim::SessionConfig c;
    c.relayUrl = devservice::rtcRelayUrl(server_);
    c.appId = "app";
    c.channel = channel;
    c.uid = uid;
    c.token = "token-" + std::to_string(uid);
    c.reconnectDelay = 20ms;
    c.maxReconnectDelay = 100ms;
    c.dataGapTimeout = 100ms;
    return c;
  }
  // Recorders outlive the test body's sessions, which end in TearDown.
  Recorder& recorder() {
    // Each Recorder is held by a unique_ptr, so references already handed out stay valid as the
    // vector grows.
    recorders_.push_back(std::make_unique<Recorder>());
    return *recorders_.back();
  }
  rtcsim::Session& join(Recorder& listener, rtcsim::SessionConfig c) {
    // The session starts at once, and the returned reference stays valid until TearDown clears the
    // sessions.
    sessions_.push_back(std::make_unique<rtcsim::Session>(std::move(c), listener));
    sessions_.back()->start();
    return *sessions_.back();
  }
  void sendPicture(rtcsim::Session& session, uint8_t stream, int width, int height, uint32_t number) {
    // The pattern is marked with the sender's own uid, so a receiver can check that the mark
    // agrees with the relay's sender; the capture time is 0.
    const auto picture = rtcsim::testPattern(width, height, {session.uid(), number, 0});
    session.sendVideo(stream, width, height, number, 0, picture.data());
  }

  devservice::Server server_;
  std::shared_ptr<devservice::RtcRelay> relay_;
  std::vector<std::unique_ptr<Recorder>> recorders_;
  std::vector<std::unique_ptr<rtcsim::Session>> sessions_;
};

TEST_F(RelayFixture, TwoSessionsMeetAndExchangePicturesSoundAndData) {
  Recorder& a = recorder();
  Recorder& b = recorder();
  rtcsim::Session& first = join(a, config(11));
  ASSERT_TRUE(a.waitFor("joined room-1 11"));
  rtcsim::Session& second = join(b, config(22));
  ASSERT_TRUE(b.waitFor("joined room-1 22"));
  ASSERT_TRUE(a.waitFor("userJoined 22"));
  ASSERT_TRUE(b.waitFor("userJoined 11"));
  EXPECT_EQ(a.linesWith("state").front(), "state 2 0");
  EXPECT_TRUE(a.waitFor("state 3 1"));

  for (uint32_t n = 1; n <= 3; ++n) sendPicture(first, 0, 320, 180, n);
  ASSERT_TRUE(b.waitForPictures([](const auto& pictures) { return pictures.size() >= 3; }));
  // For every picture, the sender as the relay names it and the uid in the picture's mark must
  // agree.
  for (const auto& picture : b.pictures()) {
    EXPECT_EQ(picture.uid, 11u);
    EXPECT_EQ(picture.markUid, 11u);
    EXPECT_EQ(picture.width, 320);
  }
  rtcsim::ToneGenerator tone(440, 48000, 2);
  // One full-level step far longer than the 10 ms chunk keeps the whole chunk loud, so its level
  // reads 250 or more.
  tone.setLevelScript({{1000, 1.0}});
  const auto pcm = tone.next(480);
  second.sendAudio(48000, 2, pcm.data(), 480);
  ASSERT_TRUE(a.waitForLevels(1));
  EXPECT_EQ(a.levels().front().first, 22u);
  EXPECT_GE(a.levels().front().second, 250);

  // Each call sends the one-byte string of i, and b must see the three in order as stream 4 from
  // uid 11.
  for (int i = 1; i <= 3; ++i) first.sendData(4, std::to_string(i).data(), 1);
  ASSERT_TRUE(b.waitForLines("data", 3));
  EXPECT_EQ(b.linesWith("data"), (std::vector<std::string>{"data 11 4 1", "data 11 4 2", "data 11 4 3"}));

  // The relay keeps each join request in order. The sdk is "agora" because config() sets none, and
  // no protocol departure has been logged.
  const auto joins = relay_->joins();
  ASSERT_EQ(joins.size(), 2u);
  EXPECT_EQ(joins[0].sdk, "agora");
  EXPECT_EQ(joins[0].channel, "room-1");
  EXPECT_EQ(joins[0].uid, 11u);
  EXPECT_EQ(joins[0].token, "token-11");
  EXPECT_FALSE(joins[0].sub);
  EXPECT_TRUE(relay_->departures().empty());

  // Leaving is a quit; a connection that drops is a drop.
  first.close();
  ASSERT_TRUE(b.waitFor("userOffline 11 0"));
  // A third session is needed for the drop case, since the first one has already left.
  Recorder& c = recorder();
  join(c, config(33));
  ASSERT_TRUE(b.waitFor("userJoined 33"));
  relay_->dropConnectionsOf(33);
  ASSERT_TRUE(b.waitFor("userOffline 33 1"));
  // Every call came from the sessions' own threads.
  EXPECT_FALSE(a.threads().count(std::this_thread::get_id()));
  EXPECT_FALSE(b.threads().count(std::this_thread::get_id()));
}

TEST_F(RelayFixture, ChannelsAndSdksDoNotMixAndUidZeroGetsOne) {
  Recorder& a = recorder();
  Recorder& b = recorder();
  Recorder& c = recorder();
  join(a, config(1, "x"));
  // Under the zego sdk the same channel name is a separate room from the agora one.
  auto zego = config(2, "x");
  zego.sdk = "zego";
  join(b, zego);
  // Uid 0 asks the relay to pick a uid, and session.uid() reports the picked one afterwards.
  auto picked = config(0, "x");
  rtcsim::Session& third = join(c, picked);
  // The test waits on the prefix because the picked uid is not known ahead of time.
  ASSERT_TRUE(c.waitForLines("joined x", 1));
  ASSERT_TRUE(b.waitFor("joined x 2"));
  EXPECT_NE(third.uid(), 0u);
  ASSERT_TRUE(a.waitFor("userJoined " + std::to_string(third.uid())));
  // The zego session sees none of the agora users.
  EXPECT_TRUE(b.linesWith("userJoined").empty());
  // Agora's "x" holds uid 1 and the picked uid, while zego's holds only uid 2.
  EXPECT_EQ(relay_->members("zego", "x"), 1u);
  EXPECT_EQ(relay_->members("agora", "x"), 2u);
}

TEST_F(RelayFixture, DataModesStillGiveOrderedMessagesOnceAndADropIsReported) {
  struct Case {
    devservice::RtcDataMode mode;
    std::vector<std::string> expected;
    size_t errors;
  } cases[] = {
      {devservice::RtcDataMode::Reorder, {"1", "2", "3", "4", "5", "6"}, 0},
      {devservice::RtcDataMode::Duplicate, {"1", "2", "3", "4", "5", "6"}, 0},
      {devservice::RtcDataMode::Drop, {"1", "2", "4", "5"}, 1},
  };
  // Each case puts its sender and receiver in a channel of their own, named from uid, so messages
  // from an earlier mode cannot arrive. The mode is set before they join.
  uint32_t uid = 100;
  for (const Case& c : cases) {
    relay_->setDataMode(c.mode);
    Recorder& sender = recorder();
    Recorder& receiver = recorder();
    const std::string channel = "data-" + std::to_string(uid);
    rtcsim::Session& from = join(sender, config(++uid, channel));
    // A reordered message comes right behind the one it swapped with, but a loaded machine can stall the
    // relay's writer or the receiver between the two; only the drop case has a gap that should expire.
    auto receiving = config(++uid, channel);
    if (c.mode != devservice::RtcDataMode::Drop) receiving.dataGapTimeout = 30s;
    join(receiver, receiving);
    ASSERT_TRUE(sender.waitForLines("userJoined", 1));
    ASSERT_TRUE(receiver.waitForLines("joined", 1));
    // In drop mode five messages are sent and the third is lost, leaving 1, 2, 4 and 5 with one
    // reported gap.
    const size_t count = c.mode == devservice::RtcDataMode::Drop ? 5 : 6;
    for (size_t i = 1; i <= count; ++i) from.sendData(1, std::to_string(i).data(), 1);
    ASSERT_TRUE(receiver.waitForLines("data ", c.expected.size())) << "mode " << static_cast<int>(c.mode) << ": "
                                                                   << ::testing::PrintToString(receiver.linesWith("data"));
    if (c.errors) {
      ASSERT_TRUE(receiver.waitForLines("dataError", c.errors));
    }
    std::vector<std::string> got;
    // Keeps only the payload, the text after the last space.
    for (const auto& line : receiver.linesWith("data ")) got.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(got, c.expected);
    if (c.errors) {
      // After two increments the sender is uid - 1. The gap names it with one message missed and
      // two cached, messages 4 and 5.
      EXPECT_EQ(receiver.linesWith("dataError").front(), "dataError " + std::to_string(uid - 1) + " 1 2");
    }
  }
}

TEST_F(RelayFixture, ReceiversChooseMutesAndTheLowStream) {
  Recorder& a = recorder();
  Recorder& b = recorder();
  rtcsim::Session& sender = join(a, config(1));
  rtcsim::Session& receiver = join(b, config(2));
  ASSERT_TRUE(a.waitFor("userJoined 2"));
  ASSERT_TRUE(b.waitFor("userJoined 1"));

  // The receiver's wishes and the sender's pictures come on different connections: a message from the
  // receiver to the sender, after its wish, marks the moment the relay has it.
  const auto barrier = [&](const std::string& word) {
    receiver.sendData(9, word.data(), word.size());
    ASSERT_TRUE(a.waitFor("data 2 9 " + word));
  };
  // Asks for the low stream of uid 1 from here on.
  receiver.setStreamType(1, 1);
  barrier("low");
  // The low stream is chosen while the sender sends one; the high one otherwise.
  sendPicture(sender, 0, 320, 180, 1);
  ASSERT_TRUE(b.waitForPictures([](const auto& p) { return !p.empty(); }));
  // While only the high stream is sent, the receiver still gets 320-wide pictures.
  EXPECT_EQ(b.pictures().back().width, 320);
  b.clearPictures();
  // Now both streams are sent, and only the 160-wide low pictures may arrive.
  for (uint32_t n = 2; n <= 3; ++n) {
    sendPicture(sender, 1, 160, 90, n);
    sendPicture(sender, 0, 320, 180, n);
  }
  ASSERT_TRUE(b.waitForPictures([](const auto& p) { return p.size() >= 2; }));
  for (const auto& picture : b.pictures()) EXPECT_EQ(picture.width, 160);

  // Mutes uid 1 and goes back to the high stream; the barrier then makes both wishes known before
  // the next picture.
  receiver.setReceive(1, false, std::nullopt);
  receiver.setStreamType(1, 0);
  barrier("muted");
  sendPicture(sender, 0, 320, 180, 4);
  sender.sendData(1, "after", 5);  // the mark that everything before has passed
  ASSERT_TRUE(b.waitFor("data 1 1 after"));
  // The count is still 2: the muted picture never came, though the data sent after it did.
  EXPECT_EQ(b.pictures().size(), 2u);
  receiver.setReceive(1, true, std::nullopt);
  // Uid 1 is unmuted, but everything is now muted, which still holds pictures back.
  receiver.setReceiveAll(false, std::nullopt);
  barrier("all muted");
  sendPicture(sender, 0, 320, 180, 5);
  sender.sendData(1, "again", 5);
  ASSERT_TRUE(b.waitFor("data 1 1 again"));
  EXPECT_EQ(b.pictures().size(), 2u);
  receiver.setReceiveAll(true, std::nullopt);
  barrier("open");
  sendPicture(sender, 0, 320, 180, 6);
  // The third picture is the high one, sent after everything was opened again.
  ASSERT_TRUE(b.waitForPictures([](const auto& p) { return p.size() == 3 && p.back().width == 320; }));
}

TEST_F(RelayFixture, RefusedTokensAndBansFailTheConnectionForGood) {
  // Only token-5 is refused, so uids 6 and 7 join normally.
  relay_->refuseToken("token-5");
  Recorder& refused = recorder();
  join(refused, config(5));
  ASSERT_TRUE(refused.waitFor("refused token"));
  EXPECT_TRUE(refused.waitFor("state 5 8"));

  Recorder& banned = recorder();
  Recorder& other = recorder();
  join(banned, config(6));
  join(other, config(7));
  ASSERT_TRUE(other.waitFor("userJoined 6"));
  // The ban cuts uid 6 off: it hears "refused banned", while uid 7 sees it leave with reason 1,
  // the same reason a dropped connection gives.
  EXPECT_EQ(relay_->ban(6), 1u);
  ASSERT_TRUE(banned.waitFor("refused banned"));
  EXPECT_TRUE(banned.waitFor("state 5 3"));
  ASSERT_TRUE(other.waitFor("userOffline 6 1"));
  // Neither tries again.
  const auto joins = relay_->joins();
  // Exactly one join each for uids 5, 6 and 7, and the first of them was refused for its token.
  EXPECT_EQ(joins.size(), 3u);
  EXPECT_FALSE(joins[0].accepted);
  EXPECT_EQ(joins[0].refusal, "token");
}

TEST_F(RelayFixture, ALostRelayIsReconnectedAndJoinedAgain) {
  Recorder& a = recorder();
  Recorder& b = recorder();
  join(a, config(1));
  join(b, config(2));
  ASSERT_TRUE(a.waitFor("userJoined 2"));
  ASSERT_TRUE(b.waitFor("userJoined 1"));
  // Every connection is cut at once. Both sessions reconnect with the short delays from config()
  // and report a rejoin instead of a fresh join.
  relay_->dropConnections();
  ASSERT_TRUE(a.waitFor("state 4 2"));
  ASSERT_TRUE(a.waitFor("rejoined room-1 1"));
  ASSERT_TRUE(b.waitFor("rejoined room-1 2"));
  // After the rejoin the state ends where a first join leaves it.
  EXPECT_EQ(a.linesWith("state").back(), "state 3 1");
}

TEST_F(RelayFixture, QualityErrorsAndDeviceEventsReachTheChannel) {
  Recorder& a = recorder();
  join(a, config(1));
  ASSERT_TRUE(a.waitFor("joined room-1 1"));
  // The relay pushes quality for uid 1, and tx 3 and rx 4 must reach the listener unchanged.
  relay_->setNetworkQuality(1, 3, 4);
  ASSERT_TRUE(a.waitFor("quality 1 3 4"));
  EXPECT_EQ(relay_->sendError(1003, "start camera failed"), 1u);
  ASSERT_TRUE(a.waitFor("error 1003 start camera failed"));
  EXPECT_EQ(relay_->sendDeviceEvent("camera", "sim-camera-2", "unplugged"), 1u);
  ASSERT_TRUE(a.waitFor("device camera sim-camera-2 unplugged"));
}

TEST_F(RelayFixture, PlayedParticipantsSendPicturesToneAndInBandMessages) {
  Recorder& a = recorder();
  join(a, config(1, "lesson"));
  ASSERT_TRUE(a.waitFor("joined lesson 1"));
  // The relay plays this participant itself, sending pictures and sound as uid 900.
  devservice::RtcParticipant teacher;
  teacher.channel = "lesson";
  teacher.uid = 900;
  teacher.width = 320;
  teacher.height = 180;
  ASSERT_TRUE(relay_->addParticipant(teacher));
  // Adding the same participant a second time is refused.
  EXPECT_FALSE(relay_->addParticipant(teacher));
  ASSERT_TRUE(a.waitFor("userJoined 900"));
  ASSERT_TRUE(a.waitForPictures([](const auto& p) { return p.size() >= 2; }));
  // Its pictures carry its own uid in their mark.
  EXPECT_EQ(a.pictures().front().markUid, 900u);
  ASSERT_TRUE(a.waitForLevels(2));
  EXPECT_GT(a.levels().back().second, 100);

  // The JSON message becomes a binary message on stream 1: a 4-byte counter, the message type, the
  // sender in 8 bytes, and later the text with a trailing NUL, 33 bytes in all for "hi".
  ASSERT_TRUE(relay_->sendMessage("agora", "lesson", 900, R"({"messageType":3,"msg":"hi"})"));
  ASSERT_TRUE(a.waitForLines("data 900 1", 1));
  const std::string line = a.linesWith("data 900 1").front();
  const std::string frame = line.substr(std::string("data 900 1 ").size());
  ASSERT_EQ(frame.size(), 33u);
  EXPECT_EQ(frame.substr(0, 4), std::string("\0\0\0\0", 4));                      // first numbered message
  EXPECT_EQ(frame[4], 3);                                                           // messageType
  // 900 is 0x0384, hence the last two bytes 03 and 84.
  EXPECT_EQ(frame.substr(5, 8), std::string("\0\0\0\0\0\0\x03\x84", 8));            // sUid 900
  EXPECT_EQ(frame.substr(22, 8), "00000000");
  EXPECT_EQ(frame.substr(30), std::string("hi\0", 3));
  // Uid 901 is not a participant, and a body that is not JSON is refused.
  EXPECT_FALSE(relay_->sendMessage("agora", "lesson", 901, "{}"));
  EXPECT_FALSE(relay_->sendMessage("agora", "lesson", 900, "not json"));

  ASSERT_TRUE(relay_->removeParticipant("agora", "lesson", 900));
  ASSERT_TRUE(a.waitFor("userOffline 900 0"));
}

TEST_F(RelayFixture, ProtocolDeparturesAreRecorded) {
  Poco::Net::HTTPClientSession http("127.0.0.1", server_.port());
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, devservice::kRtcRelayPath,
                                 Poco::Net::HTTPRequest::HTTP_1_1);
  Poco::Net::HTTPResponse response;
  // A raw WebSocket speaks the relay's protocol by hand, so each frame below can break one rule.
  Poco::Net::WebSocket socket(http, request, response);
  const std::string junk = "not json";
  socket.sendFrame(junk.data(), static_cast<int>(junk.size()), Poco::Net::WebSocket::FRAME_TEXT);
  const std::string early = R"({"type":"leave"})";
  socket.sendFrame(early.data(), static_cast<int>(early.size()), Poco::Net::WebSocket::FRAME_TEXT);
  // A data frame from uid 1 sent before any join.
  const std::string data = rtcsim::encodeData(1, 1, 1, "x", 1);
  socket.sendFrame(data.data(), static_cast<int>(data.size()), Poco::Net::WebSocket::FRAME_BINARY);
  const std::string join = R"({"type":"join","sdk":"agora","channel":"c","uid":5,"token":"t"})";
  socket.sendFrame(join.data(), static_cast<int>(join.size()), Poco::Net::WebSocket::FRAME_TEXT);
  // Waiting for the join to land makes the remaining departures happen on a joined connection.
  ASSERT_TRUE(relay_->waitForJoins(1, 20s));
  // 15 bytes in all, the size the departure below names.
  const std::string broken("\x01\x00\x00\x00\x05 too short", 15);
  socket.sendFrame(broken.data(), static_cast<int>(broken.size()), Poco::Net::WebSocket::FRAME_BINARY);
  socket.sendFrame(join.data(), static_cast<int>(join.size()), Poco::Net::WebSocket::FRAME_TEXT);
  const std::string odd = R"({"type":"dance"})";
  socket.sendFrame(odd.data(), static_cast<int>(odd.size()), Poco::Net::WebSocket::FRAME_TEXT);
  // Data stamped with uid 6 on a connection that joined as uid 5.
  const std::string forged = rtcsim::encodeData(6, 1, 1, "x", 1);
  socket.sendFrame(forged.data(), static_cast<int>(forged.size()), Poco::Net::WebSocket::FRAME_BINARY);
  // All seven departures must be logged in the order their frames were sent.
  ASSERT_TRUE(relay_->waitForDepartures(7, 20s));
  EXPECT_EQ(relay_->departures(),
            (std::vector<std::string>{"a text frame that is not a JSON object", "\"leave\" before a join",
                                      "media before a join", "a malformed media frame of 15 bytes",
                                      "a second join on one connection", "an unknown message type \"dance\"",
                                      "media under uid 6 from uid 5"}));
}

TEST_F(RelayFixture, AZegoRoomsParticipantSendsItsMessageObjectAsSideInformation) {
  Recorder& a = recorder();
  auto c = config(1, "zroom");
  c.sdk = "zego";
  join(a, c);
  ASSERT_TRUE(a.waitFor("joined zroom 1"));
  devservice::RtcParticipant teacher;
  teacher.sdk = "zego";
  teacher.channel = "zroom";
  teacher.uid = 900;
  ASSERT_TRUE(relay_->addParticipant(teacher));
  ASSERT_TRUE(a.waitFor("userJoined 900"));
  // In a zego room the message object arrives on stream 0 as JSON, with sUid and dUid filled in
  // and its keys in sorted order.
  ASSERT_TRUE(relay_->sendMessage("zego", "zroom", 900, R"({"messageType":4,"msg":"play","ackType":2})"));
  ASSERT_TRUE(a.waitForLines("data 900 0 ", 1));
  EXPECT_EQ(a.linesWith("data 900 0 ").front(),
            R"(data 900 0 {"ackType":2,"dUid":"0","messageId":-1,"messageType":4,"msg":"play","sUid":"900"})");
  // The participant exists only under zego, so an agora lookup for the same room fails.
  EXPECT_FALSE(relay_->sendMessage("agora", "zroom", 900, "{}")) << "no such participant in an agora channel";
}

TEST(RtcsimSession, WithoutARelayTheJoinKeepsTryingAndClosesCleanly) {
  Recorder recorder;
  rtcsim::SessionConfig config;
  // No relay answers at port 1, so the session keeps retrying every 10 ms until it is closed.
  config.relayUrl = "ws://127.0.0.1:1/rtc/relay";
  config.channel = "c";
  config.reconnectDelay = 10ms;
  config.lostAfter = 50ms;
  rtcsim::Session session(config, recorder);
  session.start();
  ASSERT_TRUE(recorder.waitFor("state 2 0"));
  session.close();
  EXPECT_FALSE(session.joined());
  // No line containing "joined" may appear, whether a join or a rejoin.
  for (const auto& line : recorder.lines()) EXPECT_EQ(line.find("joined"), std::string::npos) << line;
}

// A relay that sends its answer to the upgrade a byte every 100 ms never lets a read of it time out: the
// upgrade ends at the connect time-out as a whole and is tried again. Before, it waited for as long as the
// relay sent.
TEST(RtcsimSession, AnUpgradeTheRelayTricklesEndsAtTheConnectTimeOutAndIsTriedAgain) {
  devservice::TricklingEnd relay({"HTTP/1.1 101 Switching Protocols\r\nX-Slow: ", "a"});
  Recorder recorder;
  rtcsim::SessionConfig config;
  config.relayUrl = "ws://127.0.0.1:" + std::to_string(relay.port()) + "/rtc/relay";
  config.channel = "room";
  config.connectTimeout = 500ms;
  config.reconnectDelay = 10ms;
  rtcsim::Session session(config, recorder);
  session.start();
  // At least two sends of the head show that the upgrade was abandoned at the 500 ms time-out and
  // begun again.
  EXPECT_TRUE(relay.waitHeadsSent(2, 20s));
  session.close();
  EXPECT_FALSE(session.joined());
}

// A close ends the session at once whatever the relay does: while it trickles the upgrade's answer, or a
// frame after the join (200 bytes, a byte every 100 ms), or never answers the connect (a listener whose
// queue is full: the system drops the connects to it). Before, the close waited for the upgrade or the
// frame to end (35.4 s and 56.75 s were seen), and for the connect time-out: POCO makes the session's
// socket inside its connect, where the stop switch could not reach it.
TEST(RtcsimSession, ACloseWaitsForNoTricklingRelay) {
  const devservice::TricklingEnd::Script inFrame =
      devservice::TricklingEnd::trickledWebSocketFrame({R"({"type":"joined","uid":7,"channel":"room"})"});
  const struct {
    const char* name;
    std::optional<devservice::TricklingEnd::Script> relay;  // none: connects to it are never answered
    const char* awaited;  // the line after which the session waits for the relay
  } cases[] = {{"the upgrade's answer trickled", {{"HTTP/1.1 101 Switching Protocols\r\nX-Slow: ", "a"}}, "state 2 0"},
               {"a frame trickled after the join", inFrame, "joined room 7"},
               {"the connect never answered", std::nullopt, "state 2 0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh holding relay on its own port.
    devservice::HoldingEnd relay(c.relay);
    Recorder recorder;
    rtcsim::SessionConfig config;
    config.relayUrl = "ws://127.0.0.1:" + std::to_string(relay.port()) + "/rtc/relay";
    config.channel = "room";
    config.connectTimeout = 60s;  // longer than the case: only the close may end the wait
    rtcsim::Session session(config, recorder);
    session.start();
    ASSERT_TRUE(recorder.waitFor(c.awaited));
    ASSERT_TRUE(relay.waitForClient(20s));
    std::this_thread::sleep_for(500ms);  // the session reads the relay's trickle by then
    const auto began = std::chrono::steady_clock::now();
    session.close();
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    // The close must finish in under 3 s, against a 60 s connect time-out.
    EXPECT_LT(waited.count(), 3000) << "ms waited";
    // Closing leaves the session unjoined, even in the case where it had already joined.
    EXPECT_FALSE(session.joined());
    EXPECT_EQ(recorder.lines().back(), "state 1 5");
  }
}

}  // namespace
