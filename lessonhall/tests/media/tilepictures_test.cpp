// Pictures of every size a peer can send, through both ways a picture reaches a tile: setYUV (I420
// planes, Agora) and setImage (a ready picture, ZEGO). What shows is read off the painted tile and
// checked against where the picture's stripes must land when it covers the tile cut in the centre;
// what the tile allocates is read off the sanitizer's allocator.
#include "allocationwatch.h"
#include "messagecapture.h"
#include "pixels.h"
#include "testframes.h"
#include "tiletesting.h"
#include "xglobaldata.h"
#include "xvideownd.h"

#include "rtcsim/wire.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <libyuv/scale_argb.h>
#include <libyuv/video_common.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Colours far apart that come back from I420 within a few steps.
const QColor kStripeColours[] = {QColor(200, 40, 40), QColor(40, 180, 60), QColor(40, 60, 200),
                                 QColor(230, 210, 40), QColor(150, 60, 170)};
constexpr int kStripes = 7;  // odd: the middle of a side is the middle of a stripe, never a border

// The stripe of a pixel along a side of the given length: seven bands, or one on a side too short to hold
// colours of their own (I420 shares one colour between two pixels each way).
int stripeOfPixel(int pixel, int length) {
  if (length < 2 * kStripes) return kStripes / 2;
  return std::min(kStripes - 1, static_cast<int>(kStripes * (pixel + 0.5) / length));
}

int stripeAt(double position, int length) {
  return stripeOfPixel(static_cast<int>(std::floor(std::clamp(position, 0.0, length - 1.0))), length);
}

QColor stripeColour(int column, int row) {
  return kStripeColours[(column + 2 * row) % 5];
}

// Seven columns by seven rows of colours (neighbours always differ), so a crop that is off shows.
QImage stripedPicture(const QSize& size) {
  QImage image(size, QImage::Format_ARGB32);
  std::vector<int> columns(static_cast<size_t>(size.width()));
  for (int x = 0; x < size.width(); ++x) columns[static_cast<size_t>(x)] = stripeOfPixel(x, size.width());
  for (int y = 0; y < size.height(); ++y) {
    const int row = stripeOfPixel(y, size.height());
    QRgb colours[kStripes];
    for (int column = 0; column < kStripes; ++column) colours[column] = stripeColour(column, row).rgba();
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) line[x] = colours[columns[static_cast<size_t>(x)]];
  }
  return image;
}

enum class Path { Yuv, Image };

const char* pathName(Path path) {
  return path == Path::Yuv ? "setYUV" : "setImage";
}

// One picture in the form its path takes, made once and fed as often as a case needs.
class Feed {
 public:
  Feed(Path path, const QImage& image, int yStride = 0) : path_(path), image_(image) {
    if (path == Path::Yuv) {
      const int uvStride = yStride ? (yStride + 1) / 2 : 0;
      planes_ = testframes::fromImage(image, yStride, uvStride);
      frame_ = XVideoFrame::copyOf(planes_.sdkFrame());
    }
  }
  void into(XVideoWnd& tile) {
    if (path_ == Path::Yuv)
      tile.setYUV(frame_);
    else
      tile.setImage(image_);
  }

 private:
  Path path_;
  QImage image_;
  testframes::I420Picture planes_;
  XVideoFrame frame_;
};

// Where the picture's stripes must show on the tile: the picture scaled by the one factor that makes it
// cover the tile, centred. Points too near a stripe border for the scaling and the shared chroma to
// decide are left out. Answers how many points were checked; failures are added to `failures`.
int checkStripes(const QImage& shown, const QSize& picture, QStringList& failures) {
  const double w = shown.width();
  const double h = shown.height();
  const double scale = std::max(w / picture.width(), h / picture.height());
  const double offsetX = (picture.width() * scale - w) / 2;
  const double offsetY = (picture.height() * scale - h) / 2;
  const double margin = 2.5 + 1.5 / scale;  // picture pixels: the chroma pair and a pixel of the tile
  int checked = 0;
  for (int ty = 0; ty < shown.height(); ty += 3) {
    const double sy = (ty + 0.5 + offsetY) / scale;
    const int row = stripeAt(sy, picture.height());
    if (stripeAt(sy - margin, picture.height()) != row || stripeAt(sy + margin, picture.height()) != row) continue;
    for (int tx = 0; tx < shown.width(); tx += 3) {
      const double sx = (tx + 0.5 + offsetX) / scale;
      const int column = stripeAt(sx, picture.width());
      if (stripeAt(sx - margin, picture.width()) != column || stripeAt(sx + margin, picture.width()) != column)
        continue;
      ++checked;
      const QColor expected = stripeColour(column, row);
      const QColor got = shown.pixelColor(tx, ty);
      if (!pixels::near(got, expected, 16) && failures.size() < 5)
        failures << QString("(%1,%2) %3 where %4")
                        .arg(tx)
                        .arg(ty)
                        .arg(pixels::describe(got), pixels::describe(expected));
    }
  }
  return checked;
}

int transparentPixels(const QImage& shown) {
  int count = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) count += shown.pixelColor(x, y).alpha() < 250 ? 1 : 0;
  return count;
}

// How far `shown` is from `reference` when a pixel may match any pixel of the reference next to it
// (a cut one pixel apart is the same picture): the largest colour step left.
int stepWithinOnePixel(const QImage& shown, const QImage& reference) {
  int worst = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const QColor a = shown.pixelColor(x, y);
      int best = 255;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int rx = x + dx;
          const int ry = y + dy;
          if (rx < 0 || ry < 0 || rx >= reference.width() || ry >= reference.height()) continue;
          const QColor b = reference.pixelColor(rx, ry);
          best = std::min(best, std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                          std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())}));
        }
      }
      worst = std::max(worst, best);
    }
  }
  return worst;
}

// How a tile drew an ordinary picture before it cut the picture first: the whole picture scaled to the
// covering size (I420 through libyuv's box filter, a ready picture by Qt's fast scaling), then the
// tile's rectangle cut out of its centre.
QImage wholeCoverThenCut(Path path, const QImage& picture, int yStride, const QSize& tile) {
  const float r = static_cast<float>(picture.width()) / picture.height();
  const float q = static_cast<float>(tile.width()) / tile.height();
  int coverWidth = tile.width();
  int coverHeight = tile.height();
  if (r > q)
    coverWidth = std::max(tile.width(), static_cast<int>(std::ceil(static_cast<double>(tile.height() * r))));
  else
    coverHeight = std::max(tile.height(), static_cast<int>(std::ceil(static_cast<double>(tile.width() / r))));
  QImage cover;
  if (path == Path::Yuv) {
    testframes::I420Picture planes = testframes::fromImage(picture, yStride, yStride ? (yStride + 1) / 2 : 0);
    cover = QImage(coverWidth, coverHeight, QImage::Format_ARGB32);
    libyuv::YUVToARGBScaleClip(planes.y.data(), planes.yStride, planes.u.data(), planes.uvStride, planes.v.data(),
                               planes.uvStride, libyuv::FOURCC_I420, planes.width, planes.height, cover.bits(),
                               cover.bytesPerLine(), libyuv::FOURCC_ARGB, coverWidth, coverHeight, 0, 0, coverWidth,
                               coverHeight, libyuv::kFilterBox);
  } else {
    cover = (r > q ? picture.scaledToHeight(tile.height(), Qt::FastTransformation)
                   : picture.scaledToWidth(tile.width(), Qt::FastTransformation));
  }
  return cover.copy((cover.width() - tile.width()) / 2, (cover.height() - tile.height()) / 2, tile.width(),
                    tile.height());
}

class VideoTilePictures : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(XGlobalData::instance()->videoTileWidth, 192.0); }

  std::unique_ptr<XVideoWnd> shownTile(const QSize& size) {
    auto tile = std::make_unique<XVideoWnd>(nullptr, size.width() > 192);
    tile->setMediaFacade(&facade_);
    tile->resize(size);
    tile->show();
    QCoreApplication::processEvents();
    return tile;
  }

  TilePictures pictures_;
  MuteRecordingFacade facade_;
};

// The sizes at the edges of what reaches a tile. The relay's wire carries pictures of 1 to
// rtcsim::kMaxPictureSide pixels a side (a peer's own encoder is held to 64 x 8 at least, but a picture
// is read off the wire as it comes): one pixel wide or high at full length, single pixels, odd sides,
// and the largest square. Every one must show its middle, in the right colours, over the whole tile,
// with no block the size of a covering picture: a tile keeps no more than two pictures of its own size,
// and no single allocation is larger than the picture's own pixels or the tile's.
TEST_F(VideoTilePictures, PicturesOfEverySizeTheWireCarriesShowTheirMiddle) {
  const int side = rtcsim::kMaxPictureSide;
  ASSERT_EQ(side, 3840);
  const struct {
    QSize picture;
    QSize tile;
    int yStride;  // 0: rows exactly the width
  } cases[] = {
      {{1, side}, {192, 108}, 0},
      {{side, 1}, {192, 108}, 0},
      {{1, 1}, {192, 108}, 0},
      {{1, 2}, {192, 108}, 64},
      {{2, 1}, {192, 108}, 0},
      {{3, 5}, {192, 108}, 64},
      {{5, 3}, {192, 108}, 0},
      {{2, side}, {192, 108}, 64},
      {{side, 2}, {192, 108}, 0},
      {{3, side}, {192, 108}, 0},
      {{7, side - 1}, {192, 108}, 0},
      {{side - 1, 7}, {192, 108}, 0},
      {{641, 481}, {192, 108}, 704},
      {{side, 2160}, {192, 108}, 0},
      {{2160, side}, {192, 108}, 0},
      {{side, side}, {192, 108}, 0},
      {{1, side}, {296, 222}, 0},
      {{side, 1}, {296, 222}, 0},
  };
  for (const auto& c : cases) {
    const QImage picture = stripedPicture(c.picture);
    for (Path path : {Path::Yuv, Path::Image}) {
      const QString name = QString("%1 %2x%3 on %4x%5")
                               .arg(pathName(path))
                               .arg(c.picture.width())
                               .arg(c.picture.height())
                               .arg(c.tile.width())
                               .arg(c.tile.height());
      SCOPED_TRACE(name.toStdString());
      auto tile = shownTile(c.tile);
      ASSERT_EQ(tile->size(), c.tile);
      Feed feed(path, picture, c.yStride);
      const size_t tileBytes = static_cast<size_t>(c.tile.width()) * c.tile.height() * 4;
      const size_t pictureBytes = static_cast<size_t>(c.picture.width()) * c.picture.height() * 4;
      size_t kept = 0;
      size_t largest = 0;
      {
        allocationwatch::Watch watch;
        for (int i = 0; i < 3; ++i) feed.into(*tile);
        kept = watch.keptBytes();
        largest = watch.largestBlock();
      }
      const QImage shown = tiletesting::paintedContent(*tile);
      EXPECT_EQ(transparentPixels(shown), 0) << "the whole tile shows the picture";
      QStringList failures;
      const int checked = checkStripes(shown, c.picture, failures);
      EXPECT_GT(checked, 0);
      EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
      if (allocationwatch::Watch::available()) {
        EXPECT_LE(kept, 2 * tileBytes + 4096) << "bytes kept by the tile";
        EXPECT_LE(largest, std::max(tileBytes, pictureBytes) + 4096) << "largest block while drawing";
      }
    }
  }
  if (!allocationwatch::Watch::available()) std::printf("(no sanitizer allocator here: allocations not measured)\n");
}

// Ordinary pictures show as they did when the whole picture was scaled to cover the tile and cut
// afterwards: every pixel within a pixel's shift of that, and the stripes where they belong.
TEST_F(VideoTilePictures, OrdinaryPicturesShowAsBefore) {
  const struct {
    QSize picture;
    QSize tile;
    int yStride;
  } cases[] = {
      {{320, 180}, {192, 108}, 0},
      {{640, 480}, {192, 108}, 0},
      {{640, 360}, {192, 108}, 704},
      {{1280, 720}, {192, 144}, 0},
      {{480, 640}, {192, 108}, 0},
      {{640, 480}, {296, 222}, 0},
  };
  for (Path path : {Path::Yuv, Path::Image}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(QString("%1 %2x%3 on %4x%5")
                       .arg(pathName(path))
                       .arg(c.picture.width())
                       .arg(c.picture.height())
                       .arg(c.tile.width())
                       .arg(c.tile.height())
                       .toStdString());
      auto tile = shownTile(c.tile);
      const QImage picture = stripedPicture(c.picture);
      Feed feed(path, picture, c.yStride);
      feed.into(*tile);
      const QImage shown = tiletesting::paintedContent(*tile);
      const QImage before = wholeCoverThenCut(path, picture, c.yStride, c.tile);
      EXPECT_LE(stepWithinOnePixel(shown, before), 12);
      QStringList failures;
      EXPECT_GT(checkStripes(shown, c.picture, failures), 100);
      EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
    }
  }
}

// Pictures whose visible part begins on an odd column or row, where an I420 picture's chroma sample is
// shared with the pixel before: colours in pairs of columns (or rows), alternating, must keep their own
// chroma. Scaled up this much, the tile's last column (or row) is the part's last pixel whatever the
// scaler's phase (the near edge may show up to one more pixel of the picture), and it shows its own
// pair's colour.
TEST_F(VideoTilePictures, APartFromAnOddColumnOrRowKeepsItsColours) {
  const QColor first(200, 40, 40);
  const QColor second(40, 60, 200);
  const struct {
    QSize picture;
    bool columns;  // pairs of columns (cut left and right) or of rows (cut at the top and bottom)
  } cases[] = {{{22, 9}, true}, {{9, 20}, false}};
  const QSize tileSize(192, 108);
  for (const auto& c : cases) {
    const XVideoWnd::CoverCrop crop = XVideoWnd::coverCrop(c.picture, tileSize);
    ASSERT_EQ((c.columns ? crop.source.left() : crop.source.top()) % 2, 1) << "the case starts on an odd pixel";
    QImage picture(c.picture, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        picture.setPixelColor(x, y, ((c.columns ? x : y) / 2) % 2 ? second : first);
    for (Path path : {Path::Yuv, Path::Image}) {
      SCOPED_TRACE(
          QString("%1 %2x%3").arg(pathName(path)).arg(c.picture.width()).arg(c.picture.height()).toStdString());
      auto tile = shownTile(tileSize);
      Feed feed(path, picture);
      feed.into(*tile);
      const QImage shown = tiletesting::paintedContent(*tile);
      // The picture's pixel under a tile position, by the covering scale, centred.
      const double scale = std::max(static_cast<double>(tileSize.width()) / c.picture.width(),
                                    static_cast<double>(tileSize.height()) / c.picture.height());
      const double offset = c.columns ? (c.picture.width() * scale - tileSize.width()) / 2
                                      : (c.picture.height() * scale - tileSize.height()) / 2;
      const int edge = c.columns ? tileSize.width() - 1 : tileSize.height() - 1;
      const int pixel = static_cast<int>((edge + 0.5 + offset) / scale);
      const QColor expected = (pixel / 2) % 2 ? second : first;
      const int across = c.columns ? tileSize.height() : tileSize.width();
      for (int i = 0; i < across; i += 7) {
        const QColor got = c.columns ? shown.pixelColor(edge, i) : shown.pixelColor(i, edge);
        EXPECT_TRUE(pixels::near(got, expected, 16)) << i << " " << pixels::describe(got).toStdString();
      }
    }
  }
}

// A conversion libyuv refuses (here a tile wider than it scales to) is logged with its result, and the
// tile keeps showing the picture it had.
TEST_F(VideoTilePictures, ARefusedConversionKeepsThePreviousPicture) {
  auto tile = shownTile(QSize(192, 108));
  Feed ordinary(Path::Yuv, stripedPicture(QSize(640, 360)));
  ordinary.into(*tile);
  const QImage before = tile->frameImage();
  ASSERT_FALSE(before.isNull());
  // Hidden, so that the wide size reaches no layout or default picture, only the next conversion.
  tile->hide();
  tile->resize(32769, 1);
  ASSERT_EQ(tile->width(), 32769);
  {
    lumtest::MessageCapture capture;
    Feed wide(Path::Yuv, stripedPicture(QSize(3840, 1)));
    wide.into(*tile);
    EXPECT_TRUE(capture.saw("[ XVideoWnd ][ setYUV ]")) << capture.messages().join("\n").toStdString();
    EXPECT_TRUE(capture.saw("libyuv -1")) << capture.messages().join("\n").toStdString();
  }
  EXPECT_EQ(tile->frameImage(), before);
  tile->resize(192, 108);
  tile->show();
  QCoreApplication::processEvents();
  const QImage shown = tiletesting::paintedContent(*tile);
  EXPECT_EQ(transparentPixels(shown), 0);
  QStringList failures;
  EXPECT_GT(checkStripes(shown, QSize(640, 360), failures), 100);
  EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
}

}  // namespace
