/*
 * Tests that XAudioFrameObserver routes microphone audio to the speech engines its voice type
 * picks, against a local evaluation WebSocket server and a local recognition service. The fixture
 * starts both, writes their addresses into the registry key the engines read, and sets the current
 * uid to 4321, which the tests later find in the recognition parameters and the evaluation
 * request. Each test makes an observer and drives it with onSsoundRequest (evaluation) and
 * onRecordBarrageRequest (recognition). It then feeds tone PCM, either from a thread like the RTC
 * engine's or through the live-room calls, and checks the audio length that the servers or the
 * ssoundResult bus event report.
 */
#include "avtoolkit/audioframes.h"
#include "devservice/server.h"
#include "devservice/speechevaluation.h"
#include "devservice/speechrecognizer.h"
#include "eventloopwait.h"
#include "geosobserverscheduler.h"
#include "lumspeech.h"
#include "lumspeechimp.h"
#include "messagecapture.h"
#include "platform/registry.h"
#include "speechlinkhandle.h"
#include "speechsettings.h"
#include "tonepcm.h"
#include "xaudioframeobserver.h"
#include "xglobaldata.h"
#include "xssound.h"
#include "xzegorecords.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using lumtest::processEventsUntil;

// Keeps the payloads of one bus event.
class Recorder : public QObject {
  Q_OBJECT

 public:
  // Subscribes for exactly the Recorder's lifetime, so a Recorder made inside a loop iteration
  // sees only that iteration's events. Only the pointer is kept, so the name must outlive the
  // Recorder; the string literals used here do.
  explicit Recorder(const char* name) : name_(name) { eosSubscribe(name, this, SLOT(onEvent(const QVariantList&))); }
  ~Recorder() override { eosUnsubscribe(name_, this, SLOT(onEvent(const QVariantList&))); }
  QList<QVariantList> events;

 public slots:
  // Each delivery is appended whole; the tests read entry 1 of a ssoundResult payload as the
  // result JSON.
  void onEvent(const QVariantList& args) { events << args; }

 private:
  const char* name_;
};

// The speech ends on a local server: the evaluation WebSocket and the recognition service, named in the
// registry where the engines look them up.
class AudioFeed : public ::testing::Test {
 protected:
  // The evaluation end is installed before the server starts. The registry values are written only
  // after both services start, from the port and URL they report.
  void SetUp() override {
    devservice::EvaluationOptions options;
    options.key = speechsettings::evaluationKey();
    evaluationEnd_ = devservice::installSpeechEvaluation(server_, options);
    server_.start();
    recognizer_.start();
    auto registry = platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass");
    registry->setValue("speechRecognitionUrl", QString::fromStdString(recognizer_.url()));
    registry->setValue("speechEvaluationUrl",
                       QString("ws://127.0.0.1:%1%2").arg(server_.port()).arg(devservice::kSpeechEvaluationPath));
    // The uid 4321 is what the tests expect in the recognition "param" header and in the
    // evaluation request's userId.
    XGlobalData::instance()->setCurUid(4321);
  }
  void TearDown() override {
    // Stops the services in the reverse order of their start.
    recognizer_.stop();
    server_.stop();
  }

  // Seconds of 10 ms blocks of 48 kHz stereo, fed from a thread of its own as the RTC engine feeds them.
  static void feedFromEngineThread(XAudioFrameObserver& observer, double seconds) {
    // The thread is joined before returning, so the caller goes on only after every block has been
    // handed to the observer. The EXPECT_TRUE inside the thread still reports to the test.
    std::thread audio([&] {
      lumtest::TonePcm tone(48000, 2, 300.0);
      // seconds * 100 blocks of 480 samples per channel at 48 kHz, 10 ms each: 1.0 s gives 100
      // blocks and 0.3 s gives 30.
      for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
        std::vector<int16_t> pcm = tone.next(480);
        agora::media::AudioFrame frame;
        frame.samples = 480;
        frame.bytesPerSample = 2;
        frame.channels = 2;
        frame.samplesPerSec = 48000;
        // The buffer points into pcm, which is destroyed at the end of the iteration, so the block
        // is valid only during onRecordAudioFrame.
        frame.buffer = pcm.data();
        EXPECT_TRUE(observer.onRecordAudioFrame(frame));
      }
    });
    audio.join();
  }

  devservice::Server server_;
  std::shared_ptr<devservice::SpeechEvaluation> evaluationEnd_;
  devservice::SpeechRecognizer recognizer_;
};

// voiceType 1 evaluates over the WebSocket, every other type with the SDK; recognition is always there.
// A second of audio from the engine's thread reaches each engine that exists, whole.
TEST_F(AudioFeed, TheVoiceTypeChoosesTheEnginesThatHearTheMicrophone) {
  const struct {
    int voiceType;
    bool ssound;
    bool websocket;
  } cases[] = {{1, false, true}, {0, true, false}, {2, true, false}};
  // The services live for the whole test, so their exchanges and sessions pile up across cases;
  // these counters index this case's entry.
  size_t recognitions = 0;
  size_t sessions = 0;
  for (const auto& c : cases) {
    Recorder ssoundResults("ssoundResult");
    XAudioFrameObserver observer(nullptr, c.voiceType);
    EXPECT_EQ(observer.evaluationEngine() != nullptr, c.ssound) << c.voiceType;
    EXPECT_EQ(observer.websocketEvaluation() != nullptr, c.websocket) << c.voiceType;
    ASSERT_NE(observer.recognitionHandle(), nullptr);

    // A five-entry start request. The next test shows entry 2 reaching the request's rank and
    // entry 4 its feedback.
    observer.onSsoundRequest({true, 1, 100, QString("apple"), 0});
    observer.onRecordBarrageRequest({1});
    EXPECT_TRUE(observer.recognitionHandle()->isStarted());
    if (c.websocket) {
      LUMSpeech* speech = observer.websocketEvaluation();
      // The WebSocket evaluation gets ready only while the event loop runs, so the loop is run
      // until it is ready before any audio is fed.
      ASSERT_TRUE(processEventsUntil([&] { return speech->evaluation() && speech->evaluation()->isReady(); }));
      EXPECT_TRUE(speech->isRecording());
    } else {
      EXPECT_TRUE(observer.evaluationEngine()->isStarted());
    }
    feedFromEngineThread(observer, 1.0);
    // [false] stops the evaluation and state 3 stops recognition.
    observer.onSsoundRequest({false});
    observer.onRecordBarrageRequest({3});
    EXPECT_FALSE(observer.recognitionHandle()->isStarted());

    // Waiting for recognitions + 1 finished exchanges means this case's exchange sits at index
    // recognitions.
    ASSERT_TRUE(recognizer_.waitForDone(recognitions + 1, 20s));
    const devservice::SpeechExchange heard = recognizer_.exchanges()[recognitions++];
    EXPECT_EQ(heard.header("param"), R"({"fr":"windows-rq","fm":"aac","uid":"4321"})");
    // One second fed should come back as about 1000 ms of AAC in ADTS frames; the 150 ms margin
    // leaves room for encoder framing.
    EXPECT_NEAR(avframes::countAdtsFrames(heard.audio()).milliseconds(), 1000.0, 150.0) << c.voiceType;
    if (c.websocket) {
      EXPECT_FALSE(observer.websocketEvaluation()->isRecording());
      // Waits until this case's session, at index sessions, exists and has been answered.
      ASSERT_TRUE(evaluationEnd_->waitUntil([&](const auto& s) { return s.size() > sessions && s[sessions].answered; }, 20s));
      const devservice::EvaluationSession seen = evaluationEnd_->sessions()[sessions++];
      EXPECT_EQ(seen.refText, "apple");
      EXPECT_NEAR(avframes::countMp3Frames(seen.audio).milliseconds(), 1000.0, 150.0);
      // Lets any queued ssoundResult arrive before checking that the WebSocket path sent none.
      QCoreApplication::processEvents();
      EXPECT_TRUE(ssoundResults.events.isEmpty());
    } else {
      EXPECT_FALSE(observer.evaluationEngine()->isStarted());
      // The SDK engine reports through the ssoundResult bus event, which arrives only while events
      // are processed.
      ASSERT_TRUE(processEventsUntil([&] { return ssoundResults.events.size() == 1; }));
      const QJsonObject result =
          QJsonDocument::fromJson(ssoundResults.events[0].value(1).toString().toUtf8()).object();
      EXPECT_NEAR(result.value("audioMs").toDouble(), 1000.0, 10.0) << c.voiceType;
      EXPECT_EQ(result.value("refText").toString(), "apple");
      // The session count has not grown, so the SDK case opened no WebSocket evaluation.
      EXPECT_EQ(evaluationEnd_->sessions().size(), sessions) << "no WebSocket evaluation";
    }
  }
}

// A start of four entries neither starts nor stops; [false] and anything else that is no start stop.
TEST_F(AudioFeed, EvaluationRequestsStartWithFiveEntriesAndStopOtherwise) {
  XAudioFrameObserver observer(nullptr, 0);
  Xssound* engine = observer.evaluationEngine();
  ASSERT_NE(engine, nullptr);
  // Four entries: the engine stays stopped.
  observer.onSsoundRequest({true, 2, 100, QString("good morning")});
  EXPECT_FALSE(engine->isStarted()) << "four entries start nothing";
  // Five entries start the engine, with rank 90 and feedback 1 showing up in the request checked
  // below.
  observer.onSsoundRequest({true, 2, 90, QString("good morning"), 1});
  ASSERT_TRUE(engine->isStarted());
  EXPECT_EQ(engine->coreTypeText(), "en.sent.score");
  const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(engine->startRequest())).object();
  EXPECT_EQ(request.value("app").toObject().value("userId").toString(), "4321");
  EXPECT_EQ(request.value("audio").toObject().value("sampleRate").toInt(), 16000);
  EXPECT_EQ(request.value("request").toObject().value("rank").toInt(), 90);
  EXPECT_EQ(request.value("request").toObject().value("feedback").toInt(), 1);
  // The evaluation id is kept to show that the four-entry request below leaves the running
  // evaluation untouched.
  const std::string running = Xssound::currentEvaluationId();
  observer.onSsoundRequest({true, 1, 100, QString("apple")});
  EXPECT_TRUE(engine->isStarted()) << "four entries stop nothing either";
  EXPECT_EQ(Xssound::currentEvaluationId(), running);
  // Four kinds of stop: [false], an empty list, three entries, and five entries led by false.
  const QVariantList stops[] = {{false}, {}, {true, 1, 100}, {false, 1, 100, QString("x"), 0}};
  for (const QVariantList& stop : stops) {
    // Each stop is tried from a freshly started engine, so every one of them must stop it on its
    // own.
    observer.onSsoundRequest({true, 1, 100, QString("apple"), 0});
    ASSERT_TRUE(engine->isStarted());
    observer.onSsoundRequest(stop);
    EXPECT_FALSE(engine->isStarted()) << stop.size();
  }
}

// Each recognition state reaches the handle: 1 starts, 2 cancels, 3 stops (and waits for the reply).
TEST_F(AudioFeed, RecognitionStatesReachTheHandle) {
  XAudioFrameObserver observer(nullptr, 1);
  SpeechlinkHandle* handle = observer.recognitionHandle();
  // Captures the log messages that the observer writes for the recognition request.
  lumtest::MessageCapture capture;
  observer.onRecordBarrageRequest({1});
  EXPECT_TRUE(handle->isStarted());
  EXPECT_TRUE(capture.saw("[ XAudioFrameObserver ][ onRecordBarrage ]"));
  EXPECT_TRUE(capture.saw("recordType= 1"));
  EXPECT_NE(handle->requestParameters().find("\"uid\":\"4321\""), std::string::npos);
  observer.onRecordBarrageRequest({2});
  EXPECT_FALSE(handle->isStarted());
  // Even the cancel ends with one finished exchange at the recognizer, waited for before the next
  // start.
  ASSERT_TRUE(recognizer_.waitForDone(1, 20s));
  observer.onRecordBarrageRequest({1});
  EXPECT_TRUE(handle->isStarted());
  // 0.3 s is 30 blocks; more than 200 ms must reach the recognizer.
  feedFromEngineThread(observer, 0.3);
  observer.onRecordBarrageRequest({3});
  EXPECT_FALSE(handle->isStarted());
  ASSERT_TRUE(recognizer_.waitForDone(2, 20s));
  EXPECT_GT(avframes::countAdtsFrames(recognizer_.exchanges()[1].audio()).milliseconds(), 200.0);
}

// The live-room SDK's blocks (GUI thread) reach the evaluation SDK and recognition, never the WebSocket
// evaluation; stereo blocks count their samples per channel.
TEST_F(AudioFeed, LiveRoomBlocksNeverReachTheWebsocketEvaluation) {
  const struct {
    int voiceType;
    int rate;
    int channels;
  } cases[] = {{1, 44100, 1}, {0, 44100, 1}, {0, 48000, 2}};
  size_t recognitions = 0;
  for (const auto& c : cases) {
    Recorder ssoundResults("ssoundResult");
    XAudioFrameObserver observer(nullptr, c.voiceType);
    observer.onSsoundRequest({true, 0, 100, QString("pear"), 0});
    observer.onRecordBarrageRequest({1});
    if (c.voiceType == 1) {
      LUMSpeech* speech = observer.websocketEvaluation();
      ASSERT_TRUE(processEventsUntil([&] { return speech->evaluation() && speech->evaluation()->isReady(); }));
    }
    lumtest::TonePcm tone(c.rate, c.channels, 440.0);
    // 100 blocks are expected to make one second. The 48 kHz stereo case counts samples per
    // channel, so it too comes to 1000 ms.
    for (int i = 0; i < 100; ++i) {
      std::vector<int16_t> pcm = tone.next(tone.samplesPerFrame());
      // The live-room block is fed on the test's own thread, unlike feedFromEngineThread.
      observer.feedRecordedBlock(tone.samplesPerFrame(), 16, c.channels, c.rate, pcm.data());
    }
    observer.onSsoundRequest({false});
    observer.onRecordBarrageRequest({3});
    ASSERT_TRUE(recognizer_.waitForDone(recognitions + 1, 20s));
    EXPECT_NEAR(avframes::countAdtsFrames(recognizer_.exchanges()[recognitions++].audio()).milliseconds(), 1000.0, 150.0)
        << c.voiceType << " " << c.channels;
    if (c.voiceType == 1) {
      ASSERT_TRUE(evaluationEnd_->waitUntil([](const auto& s) { return !s.empty() && s.back().answered; }, 20s));
      // Only the encoder's closing frames (its delay, a few tens of milliseconds), not the second fed.
      EXPECT_LT(avframes::countMp3Frames(evaluationEnd_->sessions().back().audio).milliseconds(), 200.0)
          << "no live-room audio in the WebSocket evaluation";
    } else {
      ASSERT_TRUE(processEventsUntil([&] { return ssoundResults.events.size() == 1; }));
      const QJsonObject result =
          QJsonDocument::fromJson(ssoundResults.events[0].value(1).toString().toUtf8()).object();
      EXPECT_NEAR(result.value("audioMs").toDouble(), 1000.0, 10.0) << c.channels;
    }
  }
}

// The bus record is read through its shared pointer and left whole to its holders.
TEST_F(AudioFeed, TheLiveRoomRecordIsReadAndLeftToItsHolders) {
  Recorder ssoundResults("ssoundResult");
  XAudioFrameObserver observer(nullptr, 0);
  observer.onSsoundRequest({true, 0, 100, QString("plum"), 0});
  lumtest::TonePcm tone(44100, 1, 440.0);
  std::vector<XZegoAudioFramePtr> kept;
  std::vector<QWeakPointer<XZegoAudioFrame>> watched;
  for (int i = 0; i < 50; ++i) {
    std::vector<int16_t> pcm = tone.next(tone.samplesPerFrame());
    auto frame = XZegoAudioFramePtr::create();
    frame->pcm = QByteArray(reinterpret_cast<const char*>(pcm.data()), static_cast<int>(pcm.size() * 2));
    // 16-bit mono: samples equal bytes / 2.
    frame->samples = frame->pcm.size() / 2;
    frame->bitDepth = 16;
    frame->channels = 1;
    frame->sampleRate = 44100;
    // Fifty blocks of one tone frame each, which the test expects to make 500 ms.
    observer.onRecordAudioFrameZ({QVariant::fromValue(frame)});
    // The observer reads the frame's bytes but does not shrink or take them.
    EXPECT_EQ(frame->pcm.size(), static_cast<int>(pcm.size() * 2)) << "left whole";
    kept.push_back(frame);
    watched.push_back(frame);
  }
  // An empty payload and a null frame pointer add nothing: the result is still 500 ms.
  observer.onRecordAudioFrameZ({});
  observer.onRecordAudioFrameZ({QVariant::fromValue(XZegoAudioFramePtr())});
  observer.onSsoundRequest({false});
  ASSERT_TRUE(processEventsUntil([&] { return ssoundResults.events.size() == 1; }));
  const QJsonObject result = QJsonDocument::fromJson(ssoundResults.events[0].value(1).toString().toUtf8()).object();
  EXPECT_NEAR(result.value("audioMs").toDouble(), 500.0, 10.0);
  // Dropping the test's own references must free every frame; a null weak pointer proves the
  // observer kept no reference.
  kept.clear();
  for (const auto& frame : watched) EXPECT_TRUE(frame.isNull()) << "the observer keeps none";
}

// The other audio callbacks take nothing and answer true.
TEST_F(AudioFeed, PlaybackBlocksAreLeftAlone) {
  XAudioFrameObserver observer(nullptr, 0);
  // A default frame: these callbacks answer true without using its contents.
  agora::media::AudioFrame frame;
  EXPECT_TRUE(observer.onPlaybackAudioFrame(frame));
  EXPECT_TRUE(observer.onMixedAudioFrame(frame));
  EXPECT_TRUE(observer.onPlaybackAudioFrameBeforeMixing(3, frame));
}

}  // namespace

#include "audiofeed_test.moc"
