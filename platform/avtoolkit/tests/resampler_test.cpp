#include "avtoolkit/audioresample.h"
#include "tonepcm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct ResamplerDeleter {
  void operator()(IDTAudioResample* resampler) const { DTSDKDestory(&resampler); }
};
using ResamplerPtr = std::unique_ptr<IDTAudioResample, ResamplerDeleter>;

struct RateCase {
  int inRate;
  int channels;
};

class ResampleRates : public ::testing::TestWithParam<RateCase> {};

// One second of 10 ms frames comes out as one second at 16 kHz (give or take one frame of delay), and the
// tone keeps its pitch; an init before every frame with the same arguments keeps the stream going.
TEST_P(ResampleRates, OneSecondOfFramesGivesOneSecondAtSixteenKilohertz) {
  const RateCase rate = GetParam();
  ResamplerPtr resampler(DTSDKCreate());
  ASSERT_TRUE(resampler);
  lumtest::TonePcm tone(rate.inRate, rate.channels, 500.0);
  const int frame = tone.samplesPerFrame();
  std::vector<int16_t> out(static_cast<size_t>(frame) * 4);
  std::vector<int16_t> mono(static_cast<size_t>(frame));
  std::vector<int16_t> all;
  for (int i = 0; i < 100; ++i) {
    std::vector<int16_t> pcm = tone.next(frame);
    const int16_t* data = pcm.data();
    if (rate.channels == 2) {
      ASSERT_EQ(resampler->toMono(pcm.data(), frame, mono.data()), frame);
      data = mono.data();
    }
    ASSERT_EQ(resampler->init(rate.inRate, 16000, 1), 0);
    const int n = resampler->resample(data, frame, out.data(), static_cast<int>(out.size() * 2));
    ASSERT_GE(n, 0);
    all.insert(all.end(), out.begin(), out.begin() + n);
    EXPECT_LE(static_cast<int>(all.size()), (i + 1) * 160);
    EXPECT_GE(static_cast<int>(all.size()), i * 160) << "more than one frame behind after frame " << i;
  }
  EXPECT_NEAR(static_cast<double>(all.size()), 16000.0, 160.0);
  std::vector<int16_t> settled(all.begin() + 800, all.end());
  EXPECT_NEAR(lumtest::risingZeroCrossingsPerSecond(settled, 16000), 500.0, 5.0);
}

INSTANTIATE_TEST_SUITE_P(Frames, ResampleRates,
                         ::testing::Values(RateCase{44100, 2}, RateCase{48000, 2}, RateCase{8000, 1},
                                           RateCase{32000, 1}));

TEST(Resampler, ToMonoTakesTheMeanOfBothChannels) {
  ResamplerPtr resampler(DTSDKCreate());
  const int16_t stereo[] = {100, 300, -32768, -32768, 32767, 32767, 1000, -1000};
  int16_t mono[4] = {};
  ASSERT_EQ(resampler->toMono(stereo, 4, mono), 4);
  EXPECT_EQ(mono[0], 200);
  EXPECT_EQ(mono[1], -32768);
  EXPECT_EQ(mono[2], 32767);
  EXPECT_EQ(mono[3], 0);
}

// Output with no room keeps its input: a tiny output buffer per call still lets every sample through.
TEST(Resampler, InputBeyondTheOutputRoomIsKeptForTheNextCall) {
  ResamplerPtr resampler(DTSDKCreate());
  ASSERT_EQ(resampler->init(8000, 16000, 1), 0);
  lumtest::TonePcm tone(8000, 1);
  size_t total = 0;
  int16_t out[40];
  for (int i = 0; i < 100; ++i) {
    std::vector<int16_t> pcm = tone.next(80);
    const int n = resampler->resample(pcm.data(), 80, out, sizeof out);
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 40);
    total += static_cast<size_t>(n);
  }
  // At most half of each frame's output fits; the rest waits, so the stream lags but loses nothing.
  EXPECT_LE(total, 4000u);
  for (int i = 0; i < 400; ++i) total += static_cast<size_t>(resampler->resample(nullptr, 0, out, sizeof out));
  EXPECT_NEAR(static_cast<double>(total), 16000.0, 160.0);
}

TEST(Resampler, RefusesUnusableArgumentsAndWorksOnlyAfterInit) {
  ResamplerPtr resampler(DTSDKCreate());
  int16_t pcm[160] = {};
  int16_t out[320];
  EXPECT_LT(resampler->resample(pcm, 160, out, sizeof out), 0);
  EXPECT_NE(resampler->init(0, 16000, 1), 0);
  EXPECT_NE(resampler->init(48000, 16000, 0), 0);
  EXPECT_EQ(resampler->init(48000, 16000, 1), 0);
  EXPECT_GE(resampler->resample(pcm, 160, out, sizeof out), 0);
  IDTAudioResample* none = nullptr;
  DTSDKDestory(&none);
  DTSDKDestory(nullptr);
}

}  // namespace
