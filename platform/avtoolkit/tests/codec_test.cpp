/*
 * Tests the AAC and MP3 encoders through the codec interface. Their streams must parse into whole
 * frames of the chosen rate and channels, lasting as long as the fed tone plus the encoder delay.
 * Frames must wait for room rather than be cut, encoding after finish must start a fresh stream,
 * and bad channel counts must be refused. The toolkit log must record codec setup only while it is
 * open. The tests assert that each create function returns one shared object, so every test begins
 * with init.
 */
#include "avtoolkit/audiocodec.h"
#include "avtoolkit/audioframes.h"
#include "avtoolkit/recordlog.h"
#include "testenvironment.h"
#include "tonepcm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each row holds a format's factory and frame counter, plus its delay in samples at sampleRate.
struct CodecCase {
  const char* name;
  ILUMAudioCodec* (*create)();
  avframes::FrameCount (*count)(const std::string&);
  int delay;
  int sampleRate;
  int channels;
};

ILUMAudioCodec* aac() { return LUMFaacCodecCreate(); }
ILUMAudioCodec* mp3() { return LUMMp3CodecCreate(); }
avframes::FrameCount adtsCount(const std::string& bytes) { return avframes::countAdtsFrames(bytes); }
avframes::FrameCount mp3Count(const std::string& bytes) { return avframes::countMp3Frames(bytes); }

// Feeds seconds of 10 ms tone frames, then finish and the calls that hand out the last frames.
std::string encodeTone(ILUMAudioCodec* codec, int sampleRate, int channels, double seconds, int capacity) {
  lumtest::TonePcm tone(sampleRate, channels);
  std::string stream;
  std::vector<unsigned char> out(static_cast<size_t>(capacity));
  // Each call feeds 10 ms of tone, so 2.0 seconds makes 200 encode calls.
  const int frames = static_cast<int>(seconds * 100);
  for (int i = 0; i < frames; ++i) {
    std::vector<int16_t> pcm = tone.next(tone.samplesPerFrame());
    const int n = codec->encode(pcm.data(), tone.samplesPerFrame(), out.data(), capacity);
    stream.append(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
  }
  codec->finish();
  // After finish, calls without samples drain the queued frames until one hands out nothing.
  while (int n = codec->encode(nullptr, 0, out.data(), capacity)) {
    stream.append(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
  }
  return stream;
}

class Encoders : public ::testing::TestWithParam<CodecCase> {};

// The stream is nothing but whole frames of the rate and channels set up, and lasts as long as the audio
// fed plus the encoder's delay, to within one frame.
TEST_P(Encoders, StreamHoldsWholeFramesAsLongAsTheAudio) {
  const CodecCase c = GetParam();
  ILUMAudioCodec* codec = c.create();
  // Comparing two create calls checks the one-object-per-process rule.
  ASSERT_EQ(codec, c.create()) << "one encoder per process";
  int inputSamples = 0;
  int maxOutput = 0;
  // Quality 50 asks the MP3 encoder for 50 kbit/s.
  ASSERT_TRUE(codec->init(c.sampleRate, c.channels, 50, &inputSamples, &maxOutput));
  EXPECT_GT(inputSamples, 0);
  EXPECT_GT(maxOutput, 0);
  const std::string stream = encodeTone(codec, c.sampleRate, c.channels, 2.0, maxOutput);
  const avframes::FrameCount count = c.count(stream);
  EXPECT_EQ(count.skippedBytes, 0u);
  EXPECT_EQ(count.truncatedBytes, 0u);
  EXPECT_FALSE(count.mixedFormat);
  EXPECT_EQ(count.sampleRate, c.sampleRate);
  EXPECT_EQ(count.channels, c.channels);
  // The tolerance is one frame. If inputSamples is 576 at 16 kHz, the tolerance is 36 ms around
  // 2000 ms plus the delay.
  const double frameMs = inputSamples * 1000.0 / c.sampleRate;
  const double expectedMs = 2000.0 + c.delay * 1000.0 / c.sampleRate;
  EXPECT_NEAR(count.milliseconds(), expectedMs, frameMs);
}

// Each instance is named by its name field, for example mp316k.
INSTANTIATE_TEST_SUITE_P(
    Formats, Encoders,
    ::testing::Values(CodecCase{"aac16k", aac, adtsCount, kAacEncoderDelaySamples, 16000, 1},
                      CodecCase{"aac44k", aac, adtsCount, kAacEncoderDelaySamples, 44100, 2},
                      CodecCase{"mp316k", mp3, mp3Count, kMp3EncoderDelaySamples, 16000, 1},
                      CodecCase{"mp348k", mp3, mp3Count, kMp3EncoderDelaySamples, 48000, 2}),
    [](const ::testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

// An output too small for a frame gets nothing, and the frame comes with the next call that has room.
TEST(Encoders, FramesWaitForRoomInsteadOfBeingCut) {
  // A capacity of 4 bytes is below any frame. Each of the 50 calls of 160 samples (half a second
  // in all) returns 0 while frames queue, and a full-size buffer then drains them.
  ILUMAudioCodec* codec = LUMMp3CodecCreate();
  int inputSamples = 0;
  int maxOutput = 0;
  ASSERT_TRUE(codec->init(16000, 1, 50, &inputSamples, &maxOutput));
  lumtest::TonePcm tone(16000, 1);
  std::vector<unsigned char> out(static_cast<size_t>(maxOutput));
  for (int i = 0; i < 50; ++i) {
    std::vector<int16_t> pcm = tone.next(160);
    EXPECT_EQ(codec->encode(pcm.data(), 160, out.data(), 4), 0);
  }
  std::string stream;
  while (int n = codec->encode(nullptr, 0, out.data(), maxOutput)) stream.append(reinterpret_cast<char*>(out.data()), n);
  const avframes::FrameCount count = avframes::countMp3Frames(stream);
  EXPECT_GT(count.frames, 10u);
  EXPECT_EQ(count.skippedBytes, 0u);
  // finish closes the handle; the next test's init clears the queue.
  codec->finish();
}

// A new stream after finish, whether by init or by the next samples, starts clean.
TEST(Encoders, SamplesAfterFinishStartANewStream) {
  // The first encodeTone ends with finish, so the second stream's samples reopen the encoder.
  // Equal frame counts and no skipped bytes show nothing was carried over.
  ILUMAudioCodec* codec = LUMFaacCodecCreate();
  int inputSamples = 0;
  int maxOutput = 0;
  ASSERT_TRUE(codec->init(16000, 1, 50, &inputSamples, &maxOutput));
  const std::string first = encodeTone(codec, 16000, 1, 0.5, maxOutput);
  const std::string second = encodeTone(codec, 16000, 1, 0.5, maxOutput);
  EXPECT_EQ(avframes::countAdtsFrames(first).frames, avframes::countAdtsFrames(second).frames);
  EXPECT_EQ(avframes::countAdtsFrames(second).skippedBytes, 0u);
}

TEST(Encoders, RefuseChannelCountsTheyCannotEncode) {
  int inputSamples = 0;
  int maxOutput = 0;
  // The AAC encoder must refuse 6 channels and the MP3 encoder 3.
  EXPECT_FALSE(LUMFaacCodecCreate()->init(16000, 6, 50, &inputSamples, &maxOutput));
  EXPECT_FALSE(LUMMp3CodecCreate()->init(16000, 3, 50, &inputSamples, &maxOutput));
  unsigned char out[64];
  int16_t pcm[160] = {};
  // After the refused init the MP3 encoder has no handle and cannot open one, so encode hands out
  // 0 bytes.
  EXPECT_EQ(LUMMp3CodecCreate()->encode(pcm, 160, out, sizeof out), 0);
}

TEST(ToolkitLog, SetUpsAndEndsGoToTheFolderWhileTheLogIsOpen) {
  // initDtrecordLog trims the trailing slash and creates the missing folders.
  std::string folder = lumtest::tempHome() + "/toolkit/logs/";
  initDtrecordLog(folder.data(), static_cast<int>(folder.size()));
  int inputSamples = 0;
  int maxOutput = 0;
  ASSERT_TRUE(LUMMp3CodecCreate()->init(16000, 1, 50, &inputSamples, &maxOutput));
  // finish logs its line because init had opened a handle.
  LUMMp3CodecCreate()->finish();
  uninitDtrecordLog();
  // This init runs after uninitDtrecordLog, so no line of it may reach the file.
  ASSERT_TRUE(LUMFaacCodecCreate()->init(16000, 1, 50, &inputSamples, &maxOutput));
  std::ifstream file(folder + "dtrecord.log");
  ASSERT_TRUE(file.good());
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("[mp3] mp3 16000 Hz x1"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("[mp3] finish"), std::string::npos);
  EXPECT_EQ(text.str().find("[aac]"), std::string::npos) << "written after the log was closed";
}

}  // namespace
