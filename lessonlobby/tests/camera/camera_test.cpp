// The camera preview's surface fed with synthetic frames: the 4:3 crop, the JPEG data URL mirrored both
// ways, the 100 ms timer that publishes the latest frame, a frame of the wrong format stopping the
// surface, and the formats offered.
#include "device/xcamera.h"
#include "geosobserverscheduler.h"

#include <QImage>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSurfaceFormat>

#include <gtest/gtest.h>

namespace {

// Pure red on pure blue, so isRed still tells them apart after JPEG compression shifts the
// colours.
const QRgb kMark = qRgb(255, 0, 0);
const QRgb kBackground = qRgb(0, 0, 255);

// A frame of the size, blue, with a red block at the top-left corner.
QVideoFrame markedFrame(const QSize& size, QImage::Format format = QImage::Format_RGB32) {
  // Drawn in RGB32 and converted only at the end, so a frame of any format holds the same picture.
  QImage image(size, QImage::Format_RGB32);
  image.fill(kBackground);
  for (int y = 0; y < 16; ++y) {
    // A 16x16 block, so a pixel 3 or 4 in from a corner still falls inside the mark after cropping
    // and mirroring.
    for (int x = 0; x < 16; ++x) image.setPixel(x, y, kMark);
  }
  return QVideoFrame(image.convertToFormat(format));
}

// Keeps the first argument of each LocalVideoFrame event, the published picture bytes, in arrival
// order.
class FrameRecorder : public QObject {
  Q_OBJECT

 public:
  QList<QByteArray> pictures;

 public slots:
  void onFrame(QVariantList args) { pictures.append(args.value(0).toByteArray()); }
};

// Loose limits, because JPEG decoding does not give back exact colours.
bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60; }

QImage decodePicture(const QByteArray& picture) {
  const QByteArray prefix = "data:image/png;base64,";
  // Both a missing prefix and a payload that isn't JPEG give a null image, which the tests catch
  // through isNull.
  if (!picture.startsWith(prefix)) return QImage();
  const QByteArray jpeg = QByteArray::fromBase64(picture.mid(prefix.size()));
  if (!jpeg.startsWith("\xFF\xD8")) return QImage();  // JPEG, whatever the prefix says
  return QImage::fromData(jpeg, "JPG");
}

class Surface : public ::testing::Test {
 protected:
  // Subscribed for each test and unsubscribed after it, so a test sees only the frames published
  // while it runs.
  void SetUp() override { eosSubscribe("LocalVideoFrame", &recorder_, SLOT(onFrame(QVariantList))); }
  void TearDown() override { eosUnsubscribe("LocalVideoFrame", &recorder_, SLOT(onFrame(QVariantList))); }

  // The surface's timer is found by its object name; tick fires its timeout directly, so tests
  // neither wait 100 ms nor run an event loop.
  QTimer* frameTimer() { return surface_.findChild<QTimer*>("frameTimer"); }
  void tick() { ASSERT_TRUE(QMetaObject::invokeMethod(frameTimer(), "timeout", Qt::DirectConnection)); }

  MyVideoSurface surface_;
  FrameRecorder recorder_;
};

TEST_F(Surface, FramesAreCroppedToFourByThreeAndMirroredBothWays) {
  struct Case {
    QSize frame;
    QSize picture;
  };
  // The 4:3 crop keeps the full height when the frame is wider: 1280x720 becomes 720*4/3 = 960 by
  // 720. It keeps the full width when the frame is taller: 480x640 becomes 480 by 480*3/4 = 360. A
  // 640x480 frame stays as it is.
  const Case cases[] = {{{640, 480}, {640, 480}}, {{1280, 720}, {960, 720}}, {{480, 640}, {480, 360}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame.width());
    recorder_.pictures.clear();
    ASSERT_TRUE(surface_.start(QVideoSurfaceFormat(c.frame, QVideoFrame::Format_RGB32)));
    ASSERT_TRUE(surface_.present(markedFrame(c.frame)));
    tick();
    ASSERT_EQ(recorder_.pictures.size(), 1);
    const QImage picture = decodePicture(recorder_.pictures.first());
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), c.picture);
    // The top-left mark lands at the bottom-right corner; the top-left is background.
    EXPECT_TRUE(isRed(picture.pixel(picture.width() - 4, picture.height() - 4)));
    EXPECT_FALSE(isRed(picture.pixel(3, 3)));
    // Stopped before the next start, which uses another frame size.
    surface_.stop();
  }
}

TEST_F(Surface, TimerPublishesTheLatestFrameOnEveryTick) {
  EXPECT_FALSE(frameTimer()->isActive());
  ASSERT_TRUE(surface_.start(QVideoSurfaceFormat(QSize(320, 240), QVideoFrame::Format_RGB32)));
  EXPECT_TRUE(frameTimer()->isActive());
  EXPECT_EQ(frameTimer()->interval(), 100);
  tick();
  // A tick with no frame presented publishes nothing.
  EXPECT_TRUE(recorder_.pictures.isEmpty());  // nothing presented yet
  ASSERT_TRUE(surface_.present(markedFrame(QSize(320, 240))));
  tick();
  tick();
  // The same held frame is published again on each tick.
  EXPECT_EQ(recorder_.pictures.size(), 2);
  surface_.stop();
  EXPECT_FALSE(frameTimer()->isActive());
  tick();
  // After stop a tick publishes nothing, so no frame survives into a later start.
  EXPECT_EQ(recorder_.pictures.size(), 2);  // the last frame went with the stop
}

TEST_F(Surface, FrameOfAnotherFormatStopsTheSurface) {
  ASSERT_TRUE(surface_.start(QVideoSurfaceFormat(QSize(320, 240), QVideoFrame::Format_RGB32)));
  // A frame whose size differs from the started format is refused, and the surface stops with
  // IncorrectFormatError and stops its timer.
  EXPECT_FALSE(surface_.present(markedFrame(QSize(640, 480))));
  EXPECT_FALSE(surface_.isActive());
  EXPECT_EQ(surface_.error(), QAbstractVideoSurface::IncorrectFormatError);
  EXPECT_FALSE(frameTimer()->isActive());

  ASSERT_TRUE(surface_.start(QVideoSurfaceFormat(QSize(320, 240), QVideoFrame::Format_RGB32)));
  // The size matches here, but the pixel format does not, and that alone also stops the surface.
  EXPECT_FALSE(surface_.present(markedFrame(QSize(320, 240), QImage::Format_RGB16)));
  EXPECT_FALSE(surface_.isActive());
}

TEST_F(Surface, OffersMemoryFormatsOnly) {
  const QList<QVideoFrame::PixelFormat> expected{QVideoFrame::Format_RGB32, QVideoFrame::Format_ARGB32,
                                                 QVideoFrame::Format_ARGB32_Premultiplied, QVideoFrame::Format_RGB565,
                                                 QVideoFrame::Format_RGB555};
  // Memory frames offer five RGB formats in this order; the GL texture handle offers none.
  EXPECT_EQ(surface_.supportedPixelFormats(QAbstractVideoBuffer::NoHandle), expected);
  EXPECT_TRUE(surface_.supportedPixelFormats(QAbstractVideoBuffer::GLTextureHandle).isEmpty());
  EXPECT_TRUE(surface_.isFormatSupported(QVideoSurfaceFormat(QSize(640, 480), QVideoFrame::Format_RGB565)));
  EXPECT_FALSE(surface_.isFormatSupported(QVideoSurfaceFormat(QSize(640, 480), QVideoFrame::Format_YUV420P)));
  // An empty frame size is refused by both isFormatSupported and start.
  EXPECT_FALSE(surface_.isFormatSupported(QVideoSurfaceFormat(QSize(), QVideoFrame::Format_RGB32)));
  EXPECT_FALSE(surface_.start(QVideoSurfaceFormat(QSize(640, 480), QVideoFrame::Format_YUV420P)));
  EXPECT_FALSE(surface_.start(QVideoSurfaceFormat(QSize(), QVideoFrame::Format_RGB32)));
}

}  // namespace

#include "camera_test.moc"
