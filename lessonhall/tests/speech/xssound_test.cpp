/*
 * Exercises the Xssound scoring engine: the exact JSON text of its configuration and start
 * request, the core type each text type selects, and the masking of its keys in the log. It also
 * covers how a second start replaces the running evaluation and its id, the volume events made
 * from sound intensity, the length of audio received per microphone format, and the failures
 * published when its library cannot load. Results and volumes are observed as ssoundResult and
 * ssoundVolume events and awaited by pumping the Qt event loop.
 */
#include "eventloopwait.h"
#include "messagecapture.h"
#include "microphoneformats.h"
#include "speechevents.h"
#include "speechsettings.h"
#include "testenvironment.h"
#include "tonepcm.h"
#include "xglobaldata.h"
#include "xssound.h"

#include <QCoreApplication>
#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using lumtest::processEventsUntil;

// Feeds seconds of 10 ms frames of the format into the engine.
void feedTone(Xssound& engine, int rate, int channels, double seconds) {
  lumtest::TonePcm tone(rate, channels, 300.0);
  // One frame per 10 ms, rounded: 1.5 s gives 150 frames and 0.3 s gives 30.
  const int frames = static_cast<int>(std::lround(seconds * 100));
  for (int i = 0; i < frames; ++i) {
    std::vector<int16_t> pcm = tone.next(tone.samplesPerFrame());
    engine.feedAudio(tone.samplesPerFrame(), 2 * channels, channels, rate, pcm.data());
  }
}

QJsonObject lastResult(const SpeechEventRecorder& results) {
  // The second argument of the latest result event is its JSON text. An unparsable or non-object
  // text yields an empty object.
  return QJsonDocument::fromJson(results.events().last().value(1).toString().toUtf8()).object();
}

TEST(Xssound, ConfigurationAndRequestKeepTheirKeyOrderAndEscapeTheirTexts) {
  // The engine's log is named by the day it starts on: a case that runs over midnight sees either day.
  const QDate before = QDate::currentDate();
  Xssound engine;
  ASSERT_TRUE(engine.hasEngine());
  const std::string configuration = engine.engineConfiguration();
  const QDate after = QDate::currentDate();
  const std::string app = QCoreApplication::applicationDirPath().toStdString();
  const auto logOf = [](const QDate& day) {
    return XGlobalData::logsPath().toStdString() + day.toString("/yyyy_MM_dd").toStdString() + "_ssound.log";
  };
  // Uses the log name for the day after construction when the configuration holds it, and
  // otherwise the one for the day before.
  const std::string log = configuration.find(logOf(after)) != std::string::npos ? logOf(after) : logOf(before);
  EXPECT_EQ(configuration,
            "{\"prof\":{\"enable\":1,\"output\":\"" + log + "\"},\"logLevel\":4,\"appKey\":\"" +
                speechsettings::ssoundAppKey() + "\",\"secretKey\":\"" + speechsettings::ssoundSecretKey() +
                "\",\"cloud\":{\"enable\":1,\"enableAsync\":1,\"server\":\"\"},\"vad\":{\"enable\":1,\"maxBeginSil\":200,"
                "\"rightMargin\":40,\"res\":\"" + app + "/resources/vad.0.1.bin\"},\"native\":{\"en.word.score\":{\"res\":\"" +
                app + "/resources/eval/bin/eng.wrd.pydnn.16bit\"},\"en.sent.score\":{\"res\":\"" + app +
                "/resources/eval/bin/eng.snt.pydnn.16bit\"},\"en.pred.score\":{\"res\":\"" + app +
                "/resources/eval/bin/eng.pred.pydnn.16bit\"}}}");
  // Type 2 selects en.sent.score. The reference text holds a quote, a backslash and a newline,
  // which the expected request shows escaped in JSON form.
  engine.setTextParams(2, 100, QString::fromUtf8("say \"hi\"\\ ok\n"), 1);
  engine.setAudioParams("1024", 16000);
  EXPECT_EQ(engine.startRequest(),
            "{\"coreProvideType\":\"native\",\"soundIntensityEnable\":1,\"app\":{\"userId\":\"1024\"},"
            "\"audio\":{\"audioType\":\"wav\",\"sampleRate\":16000,\"channel\":1,\"sampleBytes\":2},"
            "\"request\":{\"coreType\":\"en.sent.score\",\"attachAudioUrl\":1,\"rank\":100,\"phdet\":1,\"precision\":1,"
            "\"partner_department_id\":\"lum_tidal\",\"feedback\":1,\"refText\":\"say \\\"hi\\\"\\\\ ok\\n\"}}");
  // Parsing the request back returns the reference text unchanged, so the escaping round-trips
  // through a JSON parser.
  const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(engine.startRequest())).object();
  EXPECT_EQ(request.value("request").toObject().value("refText").toString(), QString::fromUtf8("say \"hi\"\\ ok\n"));
}

TEST(Xssound, TypeTwoScoresSentencesAndEveryOtherTypeWords) {
  Xssound engine;
  const struct {
    int type;
    const char* coreType;
  } cases[] = {{0, "en.word.score"}, {1, "en.word.score"}, {2, "en.sent.score"}, {3, "en.word.score"}};
  // Only type 2 picks the sentence core; types 0, 1 and 3 all get the word core.
  for (const auto& c : cases) {
    engine.setTextParams(c.type, 100, "apple", 0);
    EXPECT_EQ(engine.coreTypeText(), c.coreType) << c.type;
  }
}

TEST(Xssound, LoggedConfigurationMasksTheKeys) {
  lumtest::MessageCapture capture;
  Xssound engine;
  // The configuration is logged, as its logLevel field shows, yet neither the secret key nor the
  // quoted appKey field appears in the captured messages.
  EXPECT_TRUE(capture.saw("\"logLevel\":4"));
  EXPECT_FALSE(capture.saw(QString::fromStdString(speechsettings::ssoundSecretKey())));
  EXPECT_FALSE(capture.saw(QString::fromStdString("\"appKey\":\"" + speechsettings::ssoundAppKey() + "\"")));
}

TEST(Xssound, ARestartStopsTheEvaluationAndGivesANewId) {
  SpeechEventRecorder results("ssoundResult");
  Xssound engine;
  engine.setTextParams(0, 100, "apple", 0);
  engine.setAudioParams("1024", 16000);
  engine.setSsoundState(1);
  ASSERT_TRUE(engine.isStarted());
  const std::string first = Xssound::currentEvaluationId();
  feedTone(engine, 16000, 1, 0.3);
  // A second start while started ends the first evaluation and takes a new id. Two results follow:
  // the first carries the first id, and the second, after state 0, carries the second id.
  engine.setSsoundState(1);
  const std::string second = Xssound::currentEvaluationId();
  EXPECT_FALSE(first.empty());
  EXPECT_NE(first, second);
  ASSERT_TRUE(processEventsUntil([&] { return results.count() >= 1; }));
  // The first evaluation's result arrives, carrying the id current when it arrives.
  EXPECT_EQ(lastResult(results).value("tokenId").toString().toStdString(), first);
  engine.setSsoundState(0);
  EXPECT_FALSE(engine.isStarted());
  ASSERT_TRUE(processEventsUntil([&] { return results.count() >= 2; }));
  EXPECT_EQ(lastResult(results).value("tokenId").toString().toStdString(), second);
  const QVariantList last = results.events().last();
  // A result from a stopped evaluation carries four arguments: code 0, the JSON text, the
  // evaluation id and a trailing 0.
  ASSERT_EQ(last.size(), 4);
  EXPECT_EQ(last[0].toInt(), 0);
  EXPECT_EQ(last[2].toString().toStdString(), second);
  EXPECT_EQ(last[3].toInt(), 0);
}

TEST(Xssound, SoundIntensityBecomesAVolumeEventAndNoResult) {
  SpeechEventRecorder volumes("ssoundVolume");
  SpeechEventRecorder results("ssoundResult");
  const char message[] = "{\"sound_intensity\":57}";
  // sizeof message counts the closing NUL, so the length passed is the 22 characters of the JSON.
  // The callback accepts a null first argument and returns 0.
  EXPECT_EQ(Xssound::ssoundCallback(nullptr, "id", 1, message, static_cast<int>(sizeof message - 1)), 0);
  ASSERT_TRUE(processEventsUntil([&] { return volumes.count() == 1; }));
  EXPECT_EQ(volumes.events().first(), QVariantList{57});
  // Drains anything queued after the volume event, so a stray result would be counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(results.count(), 0);
}

// What ssound received (its milliseconds of audio) matches what was fed, within one 10 ms frame, for
// every format a microphone delivers; about every 100 ms of audio a volume report comes back.
TEST(Xssound, EveryFormatArrivesAsLongAsItWasFed) {
  for (const MicrophoneFormat& f : kMicrophoneFormats) {
    SpeechEventRecorder volumes("ssoundVolume");
    SpeechEventRecorder results("ssoundResult");
    Xssound engine;
    engine.setTextParams(1, 100, "orange", 0);
    engine.setAudioParams("77", 16000);
    engine.setSsoundState(1);
    // Each format gets 150 frames of 10 ms, so 1500 ms should arrive within one frame. At one
    // volume report per 100 ms, that gives about 15 reports.
    feedTone(engine, f.rate, f.channels, 1.5);
    engine.setSsoundState(0);
    ASSERT_TRUE(processEventsUntil([&] { return results.count() == 1; })) << f.rate;
    const QJsonObject result = lastResult(results);
    EXPECT_NEAR(result.value("audioMs").toDouble(), 1500.0, 10.0) << f.rate << "x" << f.channels;
    EXPECT_EQ(result.value("refText").toString(), "orange");
    EXPECT_EQ(result.value("coreType").toString(), "en.word.score");
    EXPECT_EQ(result.value("tokenId").toString().toStdString(), Xssound::currentEvaluationId());
    EXPECT_NEAR(volumes.count(), 15, 1) << f.rate;
    EXPECT_GT(volumes.events().last().value(0).toInt(), 50) << "a tone at half scale is loud";
  }
}

TEST(Xssound, FailuresArePublishedWithTheirTexts) {
  SpeechEventRecorder results("ssoundResult");
  // The path names a file that does not exist only while the engine is constructed, and is cleared
  // right after.
  Xssound::setLibraryPath(lumtest::tempHome() + "/no-such-sdk.so");
  Xssound engine;
  Xssound::setLibraryPath("");
  EXPECT_FALSE(engine.hasEngine());
  engine.setSsoundState(1);
  // Start and feed both proceed without an engine, each publishing a failure. The result is three
  // events with code 1 and a text, in the order construction, start, feed.
  EXPECT_TRUE(engine.isStarted()) << "a failed start leaves the state as asked";
  lumtest::TonePcm tone(16000, 1);
  std::vector<int16_t> pcm = tone.next(160);
  engine.feedAudio(160, 2, 1, 16000, pcm.data());
  ASSERT_TRUE(processEventsUntil([&] { return results.count() == 3; }));
  const QList<QVariantList> events = results.events();
  EXPECT_EQ(events[0], (QVariantList{1, QString::fromUtf8("引擎初始化失败")}));
  EXPECT_EQ(events[1], (QVariantList{1, QString("start aiengine failed")}));
  EXPECT_EQ(events[2], (QVariantList{1, QString::fromUtf8("ssound_feed打开失败")}));
}

}  // namespace
