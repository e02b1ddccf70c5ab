/*
 * Tests how XVideoFrame copies an engine's I420 picture into planes that copies share, and how
 * XVideoFrameObserver carries pictures from engine threads to the GUI thread. The observer keeps
 * one waiting picture per user, with uid 0 for the captured one, and signals. FrameReceiver then
 * takes that picture on its own thread, records its size, luma and thread, and releases it.
 * livePictures() counts the pictures that still hold planes, and each test compares it with its
 * starting value to show that nothing leaks.
 */
#include "eventloopwait.h"
#include "testframes.h"
#include "xvideoframe.h"
#include "xvideoframeobserver.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using lumtest::processEventsUntil;

// Takes the pictures the observer says are waiting, on the thread it lives in, and keeps what it saw of each.
class FrameReceiver : public QObject {
  Q_OBJECT

 public:
  // One received picture: who sent it, its size, a copy of its luma plane and the thread it
  // arrived on.
  struct Seen {
    uint uid = 0;
    bool remote = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y;
    QThread* thread = nullptr;
  };
  std::vector<Seen> seen;

  explicit FrameReceiver(XVideoFrameObserver& observer) : observer_(observer) {
    // This receiver is the context object, so when the observer signals from an engine thread, Qt
    // queues the lambda to the receiver's thread; a take that finds nothing returns false and is
    // ignored.
    connect(&observer, &XVideoFrameObserver::sigCurVideoFrame, this, [this] {
      XVideoFrame frame;
      if (observer_.takeCurVideoFrame(frame)) keep(0, false, frame);
    });
    connect(&observer, &XVideoFrameObserver::sigRemoteVideoFrame, this, [this](uint uid) {
      XVideoFrame frame;
      if (observer_.takeRemoteVideoFrame(uid, frame)) keep(uid, true, frame);
    });
  }

 private:
  // Copies the luma before releasing, because releasePlanes nulls the frame's buffers and lets
  // livePictures drop back.
  void keep(uint uid, bool remote, XVideoFrame& frame) {
    Seen s;
    s.uid = uid;
    s.remote = remote;
    s.width = frame.width;
    s.height = frame.height;
    s.y.assign(frame.yBuffer, frame.yBuffer + frame.yPlaneBytes());
    s.thread = QThread::currentThread();
    seen.push_back(std::move(s));
    frame.releasePlanes();
  }

  XVideoFrameObserver& observer_;
};

std::vector<uint8_t> planeBytes(const uint8_t* plane, size_t bytes) {
  return std::vector<uint8_t>(plane, plane + bytes);
}

// Each plane is copied at its own stride, padding included; chroma planes have (height + 1) / 2 rows.
TEST(XVideoFrameCopy, PlanesTakeTheirStridesAndTheChromaRowsOfTheHeight) {
  // Plane sizes are stride times rows: 320 wide at height 181 gives 320*181 = 57920 luma bytes,
  // and 160*91 = 14560 bytes for each chroma plane, since (181+1)/2 = 91.
  const struct {
    int width, height, yStride, uvStride;
    size_t yBytes, uvBytes;
  } cases[] = {
      {320, 180, 320, 160, 57600, 14400},
      {320, 181, 320, 160, 57920, 14560},  // 91 chroma rows
      {320, 180, 384, 192, 69120, 17280},  // rows padded to 64 bytes, as decoders give them
      {1, 1, 1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    testframes::I420Picture picture =
        testframes::fromImage(testframes::fourColourImage(c.width, c.height), c.yStride, c.uvStride);
    agora::media::VideoFrame sdk = picture.sdkFrame();
    // The fields that are not planes get unusual values, to show that copyOf carries them over
    // unchanged.
    sdk.rotation = 90;
    sdk.renderTimeMs = 123456789012;
    sdk.avsync_type = 3;
    const XVideoFrame copy = XVideoFrame::copyOf(sdk);
    EXPECT_EQ(copy.yPlaneBytes(), c.yBytes) << c.width << "x" << c.height;
    EXPECT_EQ(copy.uPlaneBytes(), c.uvBytes) << c.width << "x" << c.height;
    EXPECT_EQ(copy.vPlaneBytes(), c.uvBytes) << c.width << "x" << c.height;
    EXPECT_EQ(copy.yStride, c.yStride);
    EXPECT_EQ(copy.uStride, c.uvStride);
    EXPECT_EQ(copy.vStride, c.uvStride);
    EXPECT_EQ(copy.width, c.width);
    EXPECT_EQ(copy.height, c.height);
    EXPECT_EQ(copy.rotation, 90);
    EXPECT_EQ(copy.renderTimeMs, 123456789012);
    EXPECT_EQ(copy.avsync_type, 3);
    // The copy owns separate planes, so the caller's buffers may be freed once copyOf returns.
    EXPECT_NE(copy.yBuffer, picture.y.data()) << "planes of its own";
    EXPECT_EQ(planeBytes(copy.yBuffer, copy.yPlaneBytes()), picture.y);
    EXPECT_EQ(planeBytes(copy.uBuffer, copy.uPlaneBytes()), picture.u);
    EXPECT_EQ(planeBytes(copy.vBuffer, copy.vPlaneBytes()), picture.v);
  }
}

// Copies of a record share its planes; the last one to go frees them.
TEST(XVideoFrameCopy, RecordsShareThePlanesAndTheLastOneFreesThem) {
  // Measured against the starting count rather than zero, so the check does not depend on pictures
  // left alive earlier.
  const int before = XVideoFrame::livePictures();
  testframes::I420Picture picture = testframes::fromImage(testframes::fourColourImage(64, 36));
  {
    XVideoFrame first = XVideoFrame::copyOf(picture.sdkFrame());
    EXPECT_EQ(XVideoFrame::livePictures(), before + 1);
    XVideoFrame second = first;
    EXPECT_EQ(second.yBuffer, first.yBuffer);
    // Releasing one copy nulls only that copy's pointers; the planes stay alive while another copy
    // still refers to them.
    first.releasePlanes();
    EXPECT_EQ(first.yBuffer, nullptr);
    EXPECT_EQ(XVideoFrame::livePictures(), before + 1) << "the second copy still holds them";
    EXPECT_EQ(second.yBuffer[0], picture.y[0]);
  }
  // Leaving the scope destroys second, the last holder, and with it the planes.
  EXPECT_EQ(XVideoFrame::livePictures(), before);
}

// A picture without size or planes, or with rows shorter than the picture, is not copied and not handed on.
TEST(XVideoFrameObserverTest, PicturesThatCannotBeReadAreDroppedAndTheEngineStillHearsTrue) {
  testframes::I420Picture picture = testframes::fromImage(testframes::fourColourImage(32, 18));
  // Each breakage spoils one field of a valid 32x18 frame: a zero or negative size, a missing
  // plane, a luma stride of 31 below the width of 32, or a chroma stride of 15 below the chroma
  // width of 16.
  const std::function<void(agora::media::VideoFrame&)> breakages[] = {
      [](agora::media::VideoFrame& f) { f.width = 0; },
      [](agora::media::VideoFrame& f) { f.height = 0; },
      [](agora::media::VideoFrame& f) { f.height = -4; },
      [](agora::media::VideoFrame& f) { f.yBuffer = nullptr; },
      [](agora::media::VideoFrame& f) { f.uBuffer = nullptr; },
      [](agora::media::VideoFrame& f) { f.vBuffer = nullptr; },
      [](agora::media::VideoFrame& f) { f.yStride = 31; },
      [](agora::media::VideoFrame& f) { f.vStride = 15; },
  };
  XVideoFrameObserver observer;
  FrameReceiver receiver(observer);
  for (const auto& breakage : breakages) {
    agora::media::VideoFrame frame = picture.sdkFrame();
    breakage(frame);
    EXPECT_EQ(XVideoFrame::copyOf(frame).yBuffer, nullptr);
    // Both callbacks still return true for a dropped picture, so the engine is never told to stop.
    EXPECT_TRUE(observer.onCaptureVideoFrame(frame));
    EXPECT_TRUE(observer.onRenderVideoFrame(7, frame));
  }
  EXPECT_EQ(observer.waitingFrames(), 0);
  // Any call queued for a picture that was wrongly handed on would be delivered here and appear in
  // seen.
  QCoreApplication::processEvents();
  EXPECT_TRUE(receiver.seen.empty());
}

// Pictures from engine threads reach the GUI thread whole, the captured ones and each remote user's;
// of the pictures handed while the GUI thread was busy, each user's newest.
TEST(XVideoFrameObserverTest, PicturesOfEngineThreadsArriveOnTheGuiThreadWholeTheNewestOfEachUser) {
  XVideoFrameObserver observer;
  FrameReceiver receiver(observer);
  // Height 181 and padded strides test the odd chroma row count on the threaded path as well; the
  // mirrored newest has different luma, so the checks can tell it apart from older.
  testframes::I420Picture older = testframes::fromImage(testframes::fourColourImage(320, 181), 384, 192);
  testframes::I420Picture newest =
      testframes::fromImage(testframes::fourColourImage(320, 181).mirrored(true, false), 384, 192);
  ASSERT_NE(older.y, newest.y);
  const int before = XVideoFrame::livePictures();
  std::vector<std::thread> engines;
  for (unsigned uid = 0; uid < 4; ++uid) {
    // uid 0 hands captured pictures and the other uids remote ones; each thread hands five
    // pictures, and only the fifth is newest.
    engines.emplace_back([&, uid] {
      for (int i = 0; i < 5; ++i) {
        agora::media::VideoFrame frame = (i == 4 ? newest : older).sdkFrame();
        if (uid == 0)
          observer.onCaptureVideoFrame(frame);
        else
          observer.onRenderVideoFrame(uid, frame);
      }
    });
  }
  // Every put finishes before the GUI thread handles any queued call, so each user's five pictures
  // end up as one waiting picture.
  for (std::thread& t : engines) t.join();
  EXPECT_EQ(observer.waitingFrames(), 4);
  // A picture that is replaced is freed, which leaves exactly one live picture per user.
  EXPECT_EQ(XVideoFrame::livePictures(), before + 4);
  ASSERT_TRUE(processEventsUntil([&] { return receiver.seen.size() >= 4; }));
  // One more pass delivers any extra queued calls, which would push seen above four.
  QCoreApplication::processEvents();
  ASSERT_EQ(receiver.seen.size(), 4u) << "one call a user";
  for (const auto& s : receiver.seen) {
    EXPECT_EQ(s.thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(s.remote, s.uid != 0);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 181);
    EXPECT_EQ(s.y, newest.y) << s.uid;
  }
  // keep released every picture it took, so the count is back to where it started.
  EXPECT_EQ(XVideoFrame::livePictures(), before);
}

// Engine threads hand pictures while the GUI thread takes them: however put and take meet, the last
// picture of each user is drawn and none is left waiting without a call queued for it.
TEST(XVideoFrameObserverTest, TheLastPictureOfEachUserIsDrawnWhileTheGuiThreadTakesThem) {
  XVideoFrameObserver observer;
  FrameReceiver receiver(observer);
  testframes::I420Picture older = testframes::fromImage(testframes::fourColourImage(32, 18));
  testframes::I420Picture last = testframes::fromImage(testframes::fourColourImage(32, 18).mirrored(true, false));
  const int before = XVideoFrame::livePictures();
  // Counts the engine threads still putting, so the wait below cannot succeed early.
  std::atomic<int> running{4};
  std::vector<std::thread> engines;
  for (unsigned uid = 0; uid < 4; ++uid) {
    engines.emplace_back([&, uid] {
      for (int i = 0; i < 2000; ++i) {
        // 2000 pictures per thread make puts and takes overlap many times; only the last of them
        // is the mirrored picture.
        agora::media::VideoFrame frame = (i == 1999 ? last : older).sdkFrame();
        if (uid == 0)
          observer.onCaptureVideoFrame(frame);
        else
          observer.onRenderVideoFrame(uid, frame);
      }
      --running;
    });
  }
  // The newest entry for a uid, found by searching seen from its end.
  auto lastSeen = [&](uint uid) -> const FrameReceiver::Seen* {
    for (auto it = receiver.seen.rbegin(); it != receiver.seen.rend(); ++it)
      if (it->uid == uid) return &*it;
    return nullptr;
  };
  const bool drawn = processEventsUntil([&] {
    // Done only when every thread has stopped, nothing is waiting, and each user's latest received
    // luma equals the last picture.
    if (running > 0 || observer.waitingFrames() > 0) return false;
    for (uint uid = 0; uid < 4; ++uid) {
      const FrameReceiver::Seen* seen = lastSeen(uid);
      if (!seen || seen->y != last.y) return false;
    }
    return true;
  });
  // Joined even when the wait timed out, so no thread outlives the locals it captures by
  // reference.
  for (std::thread& t : engines) t.join();
  EXPECT_TRUE(drawn) << "waiting " << observer.waitingFrames() << ", seen " << receiver.seen.size();
  QCoreApplication::processEvents();
  EXPECT_EQ(observer.waitingFrames(), 0);
  EXPECT_EQ(XVideoFrame::livePictures(), before);
}

// Pictures still waiting when their receiver is destroyed stay with the observer and go with it; the
// calls queued for them go with the receiver.
TEST(XVideoFrameObserverTest, PicturesWaitingForAReceiverThatWentAreFreedWithTheObserver) {
  // Both live on the heap, so the receiver can be destroyed first and the observer later, each at
  // a chosen point.
  auto observer = std::make_unique<XVideoFrameObserver>();
  auto receiver = std::make_unique<FrameReceiver>(*observer);
  testframes::I420Picture picture = testframes::fromImage(testframes::fourColourImage(64, 36));
  const int before = XVideoFrame::livePictures();
  // Puts from another thread, so the observer's signals are queued to the receiver's thread
  // instead of being delivered at once.
  std::thread engine([&] {
    agora::media::VideoFrame frame = picture.sdkFrame();
    observer->onRenderVideoFrame(5, frame);
    observer->onCaptureVideoFrame(frame);
  });
  engine.join();
  EXPECT_EQ(XVideoFrame::livePictures(), before + 2) << "two pictures wait";
  // Destroying the receiver removes its queued calls, so processEvents below takes nothing.
  receiver.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(observer->waitingFrames(), 2);
  // The observer frees the two waiting pictures as it is destroyed.
  observer.reset();
  EXPECT_EQ(XVideoFrame::livePictures(), before);
}

}  // namespace

#include "videoframe_test.moc"
