// The simulator's media pieces: padded frames, the test pattern's mark, tone levels, the wire format and
// the ordered data receiver.
#include "rtcsim/frame.h"
#include "rtcsim/ordereddata.h"
#include "rtcsim/testpattern.h"
#include "rtcsim/tone.h"
#include "rtcsim/wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The table's numbers follow the padding. A 416-wide luma row pads to 448, the next multiple of
// 64, and its 208-wide chroma rows pad to 256. 65x9 gives strides of 128 and 64 with five chroma
// rows, because an odd height keeps its last half row.
TEST(RtcsimFrame, StridesArePaddedTo64AndOddSizesKeepTheirLastChromaRow) {
  struct Case {
    int width, height, yStride, chromaStride, chromaRows;
  } cases[] = {
      {320, 180, 320, 192, 90}, {640, 360, 640, 320, 180}, {416, 312, 448, 256, 156},
      {160, 90, 192, 128, 45},  {320, 181, 320, 192, 91},  {65, 9, 128, 64, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<uint8_t> source(rtcsim::packedI420Size(c.width, c.height));
    // Each byte differs from its neighbours, so a row or plane copied to the wrong place changes
    // the packed result.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 3);
    const rtcsim::I420Frame frame = rtcsim::I420Frame::fromPacked(source.data(), c.width, c.height);
    EXPECT_EQ(frame.yStride, c.yStride);
    EXPECT_EQ(frame.uStride, c.chromaStride);
    EXPECT_EQ(frame.vStride, c.chromaStride);
    EXPECT_EQ(frame.y.size(), static_cast<size_t>(c.yStride) * c.height);
    EXPECT_EQ(frame.u.size(), static_cast<size_t>(c.chromaStride) * c.chromaRows);
    EXPECT_EQ(frame.v.size(), static_cast<size_t>(c.chromaStride) * c.chromaRows);
    // Unpacking and packing again must drop all padding and give the source bytes back.
    EXPECT_EQ(frame.packed(), source);
  }
}

TEST(RtcsimPattern, TheMarkNamesSenderFrameAndVariantAtEverySize) {
  const int sizes[][2] = {{640, 360}, {320, 180}, {160, 90}, {208, 156}, {416, 312}, {64, 8}};
  for (const auto& size : sizes) {
    // The marks include a uid with its top bit set, frame numbers beyond 16 bits and both
    // variants.
    for (const rtcsim::PatternMark mark : {rtcsim::PatternMark{1, 0, 0}, rtcsim::PatternMark{0xFEDCBA98u, 0xABCDEF, 1},
                                           rtcsim::PatternMark{42, 99999, 1}}) {
      const std::vector<uint8_t> picture = rtcsim::testPattern(size[0], size[1], mark);
      const auto read = rtcsim::readPatternMark(picture.data(), size[0], size[0], size[1]);
      ASSERT_TRUE(read) << size[0] << "x" << size[1];
      EXPECT_EQ(read->uid, mark.uid);
      EXPECT_EQ(read->frameNumber, mark.frameNumber);
      EXPECT_EQ(read->variant, mark.variant);
    }
  }
  // A uniformly grey picture carries no mark, so nothing is read from it at either width.
  const std::vector<uint8_t> grey(rtcsim::packedI420Size(320, 180), 128);
  EXPECT_FALSE(rtcsim::readPatternMark(grey.data(), 320, 320, 180));
  EXPECT_FALSE(rtcsim::readPatternMark(grey.data(), 32, 32, 180));
}

TEST(RtcsimPattern, PicturesMoveAndTheHueFollowsTheUid) {
  const auto first = rtcsim::testPattern(320, 180, {5, 1, 0});
  const auto second = rtcsim::testPattern(320, 180, {5, 2, 0});
  const size_t row = 100 * 320;
  EXPECT_NE(std::vector<uint8_t>(first.begin() + row, first.begin() + row + 320),
            std::vector<uint8_t>(second.begin() + row, second.begin() + row + 320));
  const auto camera2 = rtcsim::testPattern(320, 180, {5, 1, 1});
  EXPECT_NE(std::vector<uint8_t>(first.begin() + 20 * 320, first.begin() + 180 * 320),
            std::vector<uint8_t>(camera2.begin() + 20 * 320, camera2.begin() + 180 * 320));
  const rtcsim::Chroma a = rtcsim::hueOfUid(1001);
  const rtcsim::Chroma b = rtcsim::hueOfUid(1002);
  EXPECT_TRUE(a.u != b.u || a.v != b.v);
  // The U plane starts right after the 320×180 luma bytes, and the V plane 160×90 bytes later;
  // their first bytes carry the uid's hue.
  EXPECT_EQ(first[320 * 180], rtcsim::hueOfUid(5).u);
  EXPECT_EQ(first[320 * 180 + 160 * 90], rtcsim::hueOfUid(5).v);
}

TEST(RtcsimTone, LevelsFollowTheScript) {
  rtcsim::ToneGenerator tone(1000, 48000, 2);
  // At 48 kHz a call for 480 samples per channel covers 10 ms, so the three calls meet the
  // script's three steps in turn.
  tone.setLevelScript({{10, 1.0}, {10, 0.0}, {10, 0.25}});
  const auto loud = tone.next(480);
  const auto quiet = tone.next(480);
  const auto low = tone.next(480);
  // 480 samples per channel times 2 channels give 960 interleaved values.
  EXPECT_EQ(loud.size(), 960u);
  EXPECT_GE(rtcsim::pcmLevel(loud.data(), loud.size()), 250);
  EXPECT_EQ(rtcsim::pcmLevel(quiet.data(), quiet.size()), 0);
  // A quarter level reads near 64 on the scale where a full-scale sample reads 255.
  EXPECT_NEAR(rtcsim::pcmLevel(low.data(), low.size()), 64, 2);
  EXPECT_EQ(loud[0], loud[1]) << "both channels carry the tone";
  // A frequency of 0 yields silence.
  rtcsim::ToneGenerator silent(0, 16000, 1);
  const auto nothing = silent.next(160);
  EXPECT_EQ(rtcsim::pcmLevel(nothing.data(), nothing.size()), 0);
  const int16_t extremes[] = {-32768, 0};
  EXPECT_EQ(rtcsim::pcmLevel(extremes, 2), 255);
}

TEST(RtcsimWire, PacketsRoundTripAndMalformedFramesAreRefused) {
  const auto picture = rtcsim::testPattern(64, 9, {3, 4, 0});
  // 64x9 has an odd height, so the round trip also covers the last half chroma row.
  const std::string video = rtcsim::encodeVideo(3, 1, 64, 9, 4, 1234567890123ull, picture.data());
  auto packet = rtcsim::decodeMedia(reinterpret_cast<const uint8_t*>(video.data()), video.size());
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->kind, rtcsim::MediaKind::Video);
  EXPECT_EQ(packet->uid, 3u);
  EXPECT_EQ(packet->video.stream, 1);
  EXPECT_EQ(packet->video.width, 64);
  EXPECT_EQ(packet->video.height, 9);
  EXPECT_EQ(packet->video.frameNumber, 4u);
  EXPECT_EQ(packet->video.captureMs, 1234567890123ull);

  // The extremes of int16 check that the sign survives the little-endian PCM.
  const int16_t pcm[] = {1, -1, 32767, -32768};
  const std::string audio = rtcsim::encodeAudio(9, 48000, 2, pcm, 2);
  packet = rtcsim::decodeMedia(reinterpret_cast<const uint8_t*>(audio.data()), audio.size());
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->audio.samples(), std::vector<int16_t>(pcm, pcm + 4));
  EXPECT_EQ(packet->audio.sampleRate, 48000);

  std::string data = rtcsim::encodeData(5, 2, 77, "abc", 3);
  // The uid written by encodeData is replaced, and decoding sees the new one.
  rtcsim::stampSender(data, 6);
  packet = rtcsim::decodeMedia(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->uid, 6u);
  EXPECT_EQ(packet->data.streamId, 2u);
  EXPECT_EQ(packet->data.sequence, 77u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(packet->data.payload), packet->data.length), "abc");

  std::string badKind = data;
  badKind[0] = 9;
  // These are refused in turn: an empty frame, one shorter than the common header, video a byte
  // short and a byte long, audio a byte short, an unknown kind, and a sample rate of 0.
  const std::string cases[] = {"", std::string(4, '\1'), video.substr(0, video.size() - 1), video + "x",
                               audio.substr(0, audio.size() - 1), badKind,
                               rtcsim::encodeAudio(1, 0, 1, pcm, 1)};
  for (const std::string& bad : cases) {
    EXPECT_FALSE(rtcsim::decodeMedia(reinterpret_cast<const uint8_t*>(bad.data()), bad.size())) << bad.size();
  }
}

struct OrderedRecord {
  std::vector<std::string> delivered;
  std::vector<std::pair<int, int>> gaps;  // missed, cached
};

TEST(RtcsimOrderedData, MessagesComeOnceInOrderAndAGapIsReportedThenSkipped) {
  using Clock = rtcsim::OrderedDataReceiver::Clock;
  // In the dropped case, 3 is missing while 4, 5 and 7 are cached, which gives (1, 3). Once 3 is
  // skipped and 4 and 5 are delivered, 6 is missing with 7 cached, which gives (1, 1).
  struct Case {
    const char* name;
    std::vector<uint32_t> arrivals;
    std::vector<std::string> expected;
    std::vector<std::pair<int, int>> gaps;
  } cases[] = {
      {"in order", {1, 2, 3}, {"1", "2", "3"}, {}},
      {"reordered", {1, 3, 2, 5, 4}, {"1", "2", "3", "4", "5"}, {}},
      {"duplicated", {1, 1, 2, 2, 3, 3}, {"1", "2", "3"}, {}},
      {"late joiner starts at the first seen", {7, 8}, {"7", "8"}, {}},
      {"dropped", {1, 2, 4, 5, 7}, {"1", "2", "4", "5", "7"}, {{1, 3}, {1, 1}}},
  };
  // A receiver that first sees 7 counts nothing before it as missing, so the late joiner case
  // reports no gap.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrderedRecord record;
    rtcsim::OrderedDataReceiver receiver(
        [&](uint32_t, uint32_t, const std::string& payload) { record.delivered.push_back(payload); },
        [&](uint32_t, uint32_t, int missed, int cached) { record.gaps.emplace_back(missed, cached); },
        std::chrono::milliseconds(100));
    // Every arrival uses the same default time point, and a check 50 ms later stays within the 100
    // ms gap timeout.
    Clock::time_point now;
    for (uint32_t sequence : c.arrivals) receiver.receive(1, 1, sequence, std::to_string(sequence), now);
    receiver.checkGaps(now + std::chrono::milliseconds(50));  // not yet
    EXPECT_TRUE(record.gaps.empty());
    // Each gap is skipped once it has waited long enough.
    for (int round = 0; round < 3; ++round) receiver.checkGaps(Clock::now() + std::chrono::seconds(10 * (round + 1)));
    // Three later checks, each far past the timeout, are enough for both gaps of the dropped case
    // to be reported.
    EXPECT_EQ(record.delivered, c.expected);
    EXPECT_EQ(record.gaps, c.gaps);
  }
}

}  // namespace
