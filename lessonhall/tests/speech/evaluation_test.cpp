/*
 * Tests the evaluation client against a local evaluation service. The first tests check the login
 * token padding and encryption, the login message and the reading of answers. The fixture tests
 * then drive LUMSpeech over a WebSocket, in this order: open an evaluation, start recording, wait
 * for the 500 ms ready timer to finish, feed tone PCM, then stop. The service records each
 * session: its login, texts, audio and order of messages. The tests inspect those sessions, the
 * bus events and the captured log.
 */
#include "avtoolkit/audiocodec.h"
#include "avtoolkit/audioframes.h"
#include "devservice/server.h"
#include "devservice/speechevaluation.h"
#include "devservice/tricklingend.h"
#include "eventloopwait.h"
#include "evaluationlogin.h"
#include "evaluationresult.h"
#include "lumspeech.h"
#include "lumspeechimp.h"
#include "messagecapture.h"
#include "microphoneformats.h"
#include "speechevents.h"
#include "speechsettings.h"
#include "tonepcm.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace {

using namespace std::chrono_literals;
using lumtest::processEventsUntil;

TEST(EvaluationLogin, TheTokenIsPaddedWithOneToSixteenBlanks) {
  // The plain text is the reference text, "@" and the ten-digit time (length plus 11), padded with
  // blanks to the next multiple of 16. An already aligned text still gets a full block: 21
  // characters make 32 bytes, which pad with 16 blanks to 48.
  const struct {
    std::string refText;
    long long time;
    size_t padded;
  } cases[] = {
      {"0123456789", 1700000000, 32},          // 21 bytes: 11 blanks
      {"01234567890123456789a", 1700000000, 48},  // 32 bytes: 16 blanks
      {"", 1700000000, 16},                   // 11 bytes: 5 blanks
      {"abcd", 1700000000, 16},               // 15 bytes: 1 blank
  };
  for (const auto& c : cases) {
    const std::string plain = evaluationlogin::tokenPlainText(c.refText, c.time);
    EXPECT_EQ(plain.size(), c.padded) << c.refText;
    EXPECT_EQ(plain.substr(0, c.refText.size() + 11), c.refText + "@1700000000");
    // Every byte after the text and time must be a blank.
    EXPECT_EQ(plain.find_first_not_of(' ', c.refText.size() + 11), std::string::npos);
    const std::string token = evaluationlogin::encryptToken(plain, speechsettings::evaluationKey());
    // The service's decryption with the same key must give back the exact padded plain text.
    EXPECT_EQ(devservice::decryptEvaluationToken(token, speechsettings::evaluationKey()), plain);
  }
  // A five-byte key makes encryptToken return an empty token rather than a result.
  EXPECT_EQ(evaluationlogin::encryptToken("0123456789abcdef", "short"), "");
}

TEST(EvaluationLogin, TheLoginListsAkFirstAndUidLastAndPassesTheServiceCheck) {
  // Quotes and a slash in the reference text check that the login stays valid JSON once escaped.
  const std::string refText = "a \"quoted\" text/with slash";
  const long long now = static_cast<long long>(std::time(nullptr));
  const std::string token =
      evaluationlogin::encryptToken(evaluationlogin::tokenPlainText(refText, now), speechsettings::evaluationKey());
  const std::string login = evaluationlogin::loginMessage(token, refText, 3);
  EXPECT_EQ(login.rfind("{\n  \"ak\" : ", 0), 0u) << login;
  EXPECT_NE(login.find("\"uid\" : \"99999999\"\n}"), std::string::npos) << login;
  // An empty string from the service check means the login was accepted. A non-empty one names the
  // problem, as for a check made 400 seconds later.
  EXPECT_EQ(devservice::checkEvaluationLogin(login, speechsettings::evaluationKey(), now), "");
  EXPECT_NE(devservice::checkEvaluationLogin(login, speechsettings::evaluationKey(), now + 400), "");
  EXPECT_NE(devservice::checkEvaluationLogin(login, "0000000000000000", now), "");
  // The logged form of the login drops the token but keeps the "rt" field.
  const std::string shown = evaluationlogin::loggableLogin(login, token);
  EXPECT_EQ(shown.find(token), std::string::npos);
  EXPECT_NE(shown.find("\"rt\""), std::string::npos);
}

TEST(EvaluationResultReading, FinalAnswersGiveTheirScoreAndEverythingElseNothing) {
  const struct {
    const char* text;
    bool final;
    bool hasScore;
    double score;
    const char* token;
  } cases[] = {
      {R"({"result":{"final":true,"hypotheses":[{"transcript":"{\"score\":87.5,\"token_id\":\"t1\"}"}]}})", true, true,
       87.5, "t1"},
      {R"({"result":{"final":false,"hypotheses":[{"transcript":"{\"score\":1}"}]}})", false, false, 0, ""},
      {R"({"result":{"final":true,"hypotheses":[]}})", false, false, 0, ""},
      {R"({"result":{"final":true,"hypotheses":[{"transcript":"not json"}]}})", true, false, 0, ""},
      {R"({})", false, false, 0, ""},
      {"not json at all", false, false, 0, ""},
  };
  for (const auto& c : cases) {
    const EvaluationResult result = EvaluationResult::read(QString::fromUtf8(c.text));
    EXPECT_EQ(result.final, c.final) << c.text;
    EXPECT_EQ(result.hasScore, c.hasScore) << c.text;
    EXPECT_DOUBLE_EQ(result.score, c.score) << c.text;
    EXPECT_EQ(result.tokenId, QString(c.token)) << c.text;
  }
}

class WebsocketEvaluation : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service must be installed on the server before start. options() is virtual so a derived
    // fixture can change what gets installed.
    end_ = devservice::installSpeechEvaluation(server_, options());
    server_.start();
  }
  void TearDown() override {
    // The client is destroyed while the server is still running, so its connection closes against
    // a live service.
    speech_.reset();
    server_.stop();
  }
  virtual devservice::EvaluationOptions options() const {
    devservice::EvaluationOptions o;
    o.key = speechsettings::evaluationKey();
    return o;
  }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(server_.port()) + devservice::kSpeechEvaluationPath; }

  void feedTone(lumtest::TonePcm& tone, int frames) {
    for (int i = 0; i < frames; ++i) {
      std::vector<int16_t> pcm = tone.next(tone.samplesPerFrame());
      // Samples are 16-bit, so each sample frame takes 2 bytes per channel.
      speech_->feedAudio(tone.samplesPerFrame(), 2 * tone.channels(), tone.channels(), tone.sampleRate(), pcm.data());
    }
  }
  bool waitReady() {
    // Runs the event loop until an evaluation exists and reports ready.
    return processEventsUntil([&] { return speech_->evaluation() && speech_->evaluation()->isReady(); });
  }

  devservice::Server server_;
  // Holds every session the service has seen, in order of arrival, across all evaluations in one
  // test.
  std::shared_ptr<devservice::SpeechEvaluation> end_;
  std::unique_ptr<LUMSpeech> speech_ = std::make_unique<LUMSpeech>();
};

// Every format a microphone delivers reaches the service as MP3 frames as long as the audio fed (plus the
// encoder's delay), to within one MP3 frame. "EOS" follows the last audio, and the answer comes back on
// the bus.
TEST_F(WebsocketEvaluation, EveryFormatArrivesAsMp3AsLongAsTheAudioFedOnceReady) {
  // Indexes the service's session list, which grows by one for each format.
  int session = 0;
  for (const MicrophoneFormat& f : kMicrophoneFormats) {
    SpeechEventRecorder results("lumEvaluationResult");
    lumtest::TonePcm tone(f.rate, f.channels, 330.0);
    ASSERT_TRUE(speech_->openEvaluation(url(), 2, "banana"));
    speech_->startRecord();
    ASSERT_TRUE(end_->waitForSessions(static_cast<size_t>(session + 1), 20s));
    // The check also accepts an evaluation that is already ready, in case the timer ran out before
    // the poll saw it active.
    ASSERT_TRUE(processEventsUntil([&] { return speech_->evaluation()->findChild<QTimer*>("readyTimer")->isActive() ||
                                                speech_->evaluation()->isReady(); }));
    EXPECT_EQ(speech_->evaluation()->findChild<QTimer*>("readyTimer")->interval(), 500);
    ASSERT_TRUE(waitReady());
    // At 10 ms per fed frame, 150 frames make the 1500 ms that expectedMs starts from.
    feedTone(tone, 150);
    speech_->stopRecord();
    // Waits until this format's session has answered, not an earlier one.
    ASSERT_TRUE(end_->waitUntil([&](const auto& s) { return s[static_cast<size_t>(session)].answered; }, 20s));
    const devservice::EvaluationSession seen = end_->sessions()[static_cast<size_t>(session)];
    EXPECT_EQ(seen.loginProblem, "");
    EXPECT_EQ(seen.refText, "banana");
    EXPECT_EQ(seen.texts.back(), "EOS");
    // The last message in arrival order must be the text EOS, with no audio after it.
    EXPECT_EQ(seen.order.back(), "text:EOS") << "no audio after the end";
    const avframes::FrameCount count = avframes::countMp3Frames(seen.audio);
    EXPECT_EQ(count.skippedBytes, 0u);
    EXPECT_EQ(count.truncatedBytes, 0u);
    EXPECT_EQ(count.sampleRate, 16000);
    EXPECT_EQ(count.channels, 1);
    const double expectedMs = 1500.0 + kMp3EncoderDelaySamples * 1000.0 / 16000;
    // One MP3 frame at 16 kHz is 576 samples, or 36 ms, hence the tolerance. The encoder delay is
    // added at that same rate.
    EXPECT_NEAR(count.milliseconds(), expectedMs, 36.0) << f.rate << "x" << f.channels;
    // The answer reaches the bus as one event with four values. Only the text in the second value
    // is read as a result.
    ASSERT_TRUE(processEventsUntil([&] { return results.count() == 1; }));
    const QVariantList event = results.events().first();
    ASSERT_EQ(event.size(), 4);
    EXPECT_EQ(event[0].toInt(), 0);
    EXPECT_EQ(event[2].toString(), "");
    EXPECT_EQ(event[3].toInt(), 1);
    const EvaluationResult result = EvaluationResult::read(event[1].toString());
    EXPECT_TRUE(result.final);
    // 87.0 is the score the installed service returns for the session.
    EXPECT_DOUBLE_EQ(result.score, 87.0);
    ++session;
  }
}

// Frames encoded in the 500 ms after the service took the login are not sent: of half a second fed then,
// only what the encoder still held when the recording stopped arrives.
TEST_F(WebsocketEvaluation, FramesBeforeTheSessionIsReadyAreNotSent) {
  ASSERT_TRUE(speech_->openEvaluation(url(), 0, "grape"));
  speech_->startRecord();
  // Waits for the timer to start, so the feed below falls inside the 500 ms window.
  ASSERT_TRUE(processEventsUntil([&] { return speech_->evaluation()->findChild<QTimer*>("readyTimer")->isActive(); }));
  lumtest::TonePcm tone(16000, 1);
  // 50 frames of 10 ms fill the 500 ms window.
  feedTone(tone, 50);
  EXPECT_FALSE(speech_->evaluation()->isReady());
  ASSERT_TRUE(waitReady());
  speech_->stopRecord();
  ASSERT_TRUE(end_->waitUntil([](const auto& s) { return !s.empty() && s[0].answered; }, 20s));
  const avframes::FrameCount count = avframes::countMp3Frames(end_->sessions()[0].audio);
  // LAME holds its delay and a few frames of input besides (180 ms here); the rest of the 500 ms never left.
  EXPECT_LT(count.milliseconds(), 250.0);
}

TEST_F(WebsocketEvaluation, TheLoggedLoginMasksItsToken) {
  lumtest::MessageCapture capture;
  ASSERT_TRUE(speech_->openEvaluation(url(), 1, "melon"));
  ASSERT_TRUE(end_->waitUntil([](const auto& s) { return !s.empty() && !s[0].login.empty(); }, 20s));
  ASSERT_TRUE(processEventsUntil([&] { return capture.saw("send connect data, "); }));
  const std::string login = end_->sessions()[0].login;
  // 8 is the length of "ak" : " (two quote marks, two letters, a space, a colon, a space and a
  // quote mark), so at lands on the token's first character.
  const size_t at = login.find("\"ak\" : \"") + 8;
  const std::string token = login.substr(at, login.find('"', at) - at);
  // The raw token must never appear in the captured log, though the login was sent.
  EXPECT_FALSE(capture.saw(QString::fromStdString(token)));
  EXPECT_TRUE(capture.saw("connectToscs,url = "));
}

// The evaluation service's address comes from the lesson's data and may carry a signed query.
TEST_F(WebsocketEvaluation, TheLoggedAddressMasksItsSecrets) {
  lumtest::MessageCapture capture;
  // The query's value must be absent from every logged line.
  speech_->openEvaluation(url() + "?token=k7Qm2Zs9Lp4Xw8Rt", 1, "peach");
  ASSERT_TRUE(processEventsUntil([&] { return capture.saw("connectToscs,url = "); }));
  EXPECT_FALSE(capture.saw("k7Qm2Zs9Lp4Xw8Rt"));
}

// Answers that are not final, or not JSON at all, are published as they are.
TEST_F(WebsocketEvaluation, EveryAnswerIsPublishedUnchanged) {
  SpeechEventRecorder results("lumEvaluationResult");
  ASSERT_TRUE(speech_->openEvaluation(url(), 1, "lemon"));
  ASSERT_TRUE(waitReady());
  // The service sends these texts directly, without any audio.
  end_->sendText("{}");
  end_->sendText("plain words");
  ASSERT_TRUE(processEventsUntil([&] { return results.count() == 2; }));
  // Each answer is published with the same first, third and fourth values, and with its text
  // untouched.
  EXPECT_EQ(results.events()[0], (QVariantList{0, QString("{}"), QString(""), 1}));
  EXPECT_EQ(results.events()[1], (QVariantList{0, QString("plain words"), QString(""), 1}));
}

// An evaluation replaced or destroyed while the audio thread feeds and while its 500 ms timer is pending
// is never reached afterwards (the sanitizers watch).
TEST_F(WebsocketEvaluation, EvaluationsComeAndGoUnderAFeedingAudioThread) {
  std::atomic<bool> feeding{true};
  speech_->startRecord();
  // Each call feeds 480 stereo samples at 48 kHz, which is 10 ms of audio, about every 2 ms of
  // wall time.
  std::thread audio([&] {
    lumtest::TonePcm tone(48000, 2);
    while (feeding) {
      std::vector<int16_t> pcm = tone.next(480);
      speech_->feedAudio(480, 4, 2, 48000, pcm.data());
      std::this_thread::sleep_for(2ms);
    }
  });
  // Each new evaluation replaces the previous one while its ready timer may still be pending. The
  // wait is not asserted, so a slow round just moves on.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(speech_->openEvaluation(url(), 1, "round " + std::to_string(i)));
    speech_->startRecord();
    processEventsUntil([&] { return speech_->evaluation()->findChild<QTimer*>("readyTimer")->isActive(); }, 5000);
  }
  ASSERT_TRUE(waitReady());
  speech_->stopRecord();
  feeding = false;
  audio.join();
  // Destroying the speech path and then running pending events lets deferred deletions happen
  // before the service's sessions are checked.
  speech_.reset();
  QCoreApplication::processEvents();
  // All four sessions, one for each opened evaluation, must have ended on the service side.
  ASSERT_TRUE(end_->waitUntil([](const auto& s) {
    for (const auto& one : s) {
      if (!one.ended) return false;
    }
    return s.size() == 4;
  }, 20s));
}

// The classroom ends an evaluation at once while the service trickles a frame (200 bytes, a byte every
// 100 ms), whether the next evaluation replaces it or the speech path goes with the classroom. Before,
// both waited for the frame's last byte.
TEST_F(WebsocketEvaluation, AnEvaluationEndsAtOnceWhileTheServiceTricklesAFrame) {
  // The replacing round runs first, and the second round destroys the speech path.
  for (const bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "replaced by the next evaluation" : "destroyed");
    devservice::TricklingEnd end(devservice::TricklingEnd::trickledWebSocketFrame());
    // Recreates the speech path only if an earlier round destroyed it.
    if (!speech_) speech_ = std::make_unique<LUMSpeech>();
    const std::string trickling = "ws://127.0.0.1:" + std::to_string(end.port()) + "/gop2/ws/speech";
    ASSERT_TRUE(speech_->openEvaluation(trickling, 1, "cherry"));
    ASSERT_TRUE(processEventsUntil([&] { return speech_->evaluation()->findChild<QTimer*>("readyTimer")->isActive() ||
                                                speech_->evaluation()->isReady(); }));
    // Waits until the trickling service has sent its first head.
    ASSERT_TRUE(end.waitHeadsSent(1, 20s));
    std::this_thread::sleep_for(500ms);  // the connection reads the frame by then
    const auto began = std::chrono::steady_clock::now();
    if (replaced) {
      speech_->openEvaluation(url(), 1, "fig");
    } else {
      speech_.reset();
    }
    // Trickling the whole 200-byte frame would take 20 seconds, so anything under 3 seconds shows
    // the wait was cut short.
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    EXPECT_LT(waited.count(), 3000) << "ms waited";
  }
}

}  // namespace
