/*
 * Drives a SpeechlinkHandle against a local SpeechRecognizer whose address the fixture writes to
 * the registry before each handle is made. State 1 starts a recording, fed PCM goes out as AAC
 * chunks, and state 3 ends it, with the reply arriving as a speechlinkResult event. State 2
 * cancels the recording and state 4 only logs. The recognizer keeps every exchange in order, so a
 * test that reuses one handle indexes them by a running count.
 */
#include "avtoolkit/audiocodec.h"
#include "avtoolkit/audioframes.h"
#include "devservice/speechrecognizer.h"
#include "eventloopwait.h"
#include "messagecapture.h"
#include "microphoneformats.h"
#include "platform/registry.h"
#include "speechevents.h"
#include "speechlinkhandle.h"
#include "tonepcm.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using lumtest::processEventsUntil;

class SpeechlinkHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recognizer_.start();
    platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass")
        ->setValue("speechRecognitionUrl", QString::fromStdString(recognizer_.url()));
    handle_ = std::make_unique<SpeechlinkHandle>();
  }
  void TearDown() override {
    // The handle is destroyed while the recognizer still runs, before the recognizer is stopped.
    handle_.reset();
    recognizer_.stop();
  }
  // The second argument to feedAudio is the bytes of one 16-bit sample across every channel, for
  // example 2 for mono and 4 for stereo.
  void feedTone(int rate, int channels, int frames) {
    lumtest::TonePcm tone(rate, channels, 250.0);
    for (int i = 0; i < frames; ++i) {
      std::vector<int16_t> pcm = tone.next(tone.samplesPerFrame());
      handle_->feedAudio(tone.samplesPerFrame(), 2 * channels, channels, rate, pcm.data());
    }
  }

  devservice::SpeechRecognizer recognizer_;
  std::unique_ptr<SpeechlinkHandle> handle_;
};

// Each format reaches the recognizer as whole ADTS frames of 16 kHz mono AAC, chunk by chunk, lasting as
// long as the audio fed (plus the encoder's priming frame) to within one AAC frame; the reply comes back
// on the bus as [code, text].
TEST_F(SpeechlinkHandleTest, EveryFormatArrivesAsAacAsLongAsTheAudioFed) {
  // Counts finished exchanges over the whole loop: every format shares one handle and one
  // recognizer, so the nth format's exchange is exchanges()[n].
  size_t exchange = 0;
  for (const MicrophoneFormat& f : kMicrophoneFormats) {
    SpeechEventRecorder results("speechlinkResult");
    handle_->setAudioParams("2048", 16000);
    handle_->setSsoundState(1);
    EXPECT_TRUE(handle_->isStarted());
    feedTone(f.rate, f.channels, 150);
    handle_->setSsoundState(3);
    EXPECT_FALSE(handle_->isStarted());
    ASSERT_TRUE(recognizer_.waitForDone(exchange + 1, 20s));
    const devservice::SpeechExchange seen = recognizer_.exchanges()[exchange];
    EXPECT_EQ(seen.header("param"), R"({"fr":"windows-rq","fm":"aac","uid":"2048"})");
    // gtest builds the streamed message only when the check fails, so front() is reached only when
    // problems is not empty.
    EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
    for (const std::string& chunk : seen.chunks) {
      const avframes::FrameCount piece = avframes::countAdtsFrames(chunk);
      EXPECT_GE(piece.frames, 1u);
      EXPECT_EQ(piece.skippedBytes + piece.truncatedBytes, 0u) << "a chunk holds whole frames";
    }
    const avframes::FrameCount count = avframes::countAdtsFrames(seen.audio());
    EXPECT_EQ(count.sampleRate, 16000);
    EXPECT_EQ(count.channels, 1);
    // 150 frames of 10 ms give 1500 ms, plus the encoder's delay samples at 16 kHz. The 64 ms
    // tolerance is one AAC frame, 1024 samples at 16000 Hz.
    const double expectedMs = 1500.0 + kAacEncoderDelaySamples * 1000.0 / 16000;
    EXPECT_NEAR(count.milliseconds(), expectedMs, 64.0) << f.rate << "x" << f.channels;
    ASSERT_TRUE(processEventsUntil([&] { return results.count() == 1; }));
    const QVariantList event = results.events().first();
    ASSERT_EQ(event.size(), 2);
    EXPECT_EQ(event[0].toInt(), 0);
    EXPECT_TRUE(QJsonDocument::fromJson(event[1].toString().toUtf8()).object().contains("status"));
    ++exchange;
  }
}

TEST_F(SpeechlinkHandleTest, CancelDropsTheRecordingAndOtherStatesOnlyLog) {
  SpeechEventRecorder results("speechlinkResult");
  lumtest::MessageCapture capture;
  handle_->setAudioParams("7", 16000);
  handle_->setSsoundState(1);
  feedTone(16000, 1, 30);
  handle_->setSsoundState(2);
  EXPECT_FALSE(handle_->isStarted());
  // A cancelled recording still finishes an exchange with the recognizer, which is awaited before
  // checking that no result event was posted.
  ASSERT_TRUE(recognizer_.waitForDone(1, 20s));
  QCoreApplication::processEvents();
  EXPECT_EQ(results.count(), 0) << "a cancelled recording reports nothing";
  handle_->setSsoundState(4);
  EXPECT_FALSE(handle_->isStarted());
  EXPECT_TRUE(capture.saw("state= 4"));
  feedTone(16000, 1, 30);  // not recording: nothing is sent
  EXPECT_EQ(recognizer_.exchanges().size(), 1u);
}

TEST_F(SpeechlinkHandleTest, TheUserIdIsEscapedInTheParameters) {
  handle_->setAudioParams(QString::fromUtf8("a\"b\\c"), 16000);
  const QJsonObject parameters =
      QJsonDocument::fromJson(QByteArray::fromStdString(handle_->requestParameters())).object();
  EXPECT_EQ(parameters.value("uid").toString(), QString::fromUtf8("a\"b\\c"));
  EXPECT_EQ(parameters.keys().size(), 3);
}

}  // namespace
