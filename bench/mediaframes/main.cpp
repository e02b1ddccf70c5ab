// bench_mediaframes [seconds]: what the video pictures cost.
//  1. XVideoWnd::setYUV of 640x360 pictures into 192x108 and 296x222 tiles against libyuv's
//     YUVToARGBScaleClip alone doing the same work (the visible part of the picture, scaled to the tile,
//     into a buffer reused from picture to picture): the ratio of the two (target: at most 1.10).
//  2. Pictures at the edges of what the wire carries (1x3840, 3840x1 and 3840x3840 onto a 192x108 tile):
//     setYUV against libyuv alone on the same part, and setImage (the ZEGO way) against setImage of an
//     ordinary 640x360 picture in the same run.
//  3. Seven remote users at 15 pictures a second for the given seconds (20): each from a thread of its
//     own through the tile manager's XVideoFrameObserver, the queued signal and the manager's routing to
//     the user's tile (the teacher's and six seated students') on a shown window. The process's CPU time
//     as a share of one core (target: at most 25 %), beside the share the same conversions take alone.
// Run it from a Release build on a quiet machine, on a display (xvfb-run is fine) or offscreen.
#include "xglobaldata.h"
#include "xvideoframe.h"
#include "xvideoframeobserver.h"
#include "xmeidafactory.h"
#include "xvideownd.h"
#include "xvideowndmgr.h"

#include "agorartc/mediaengine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/scale_argb.h>
#include <libyuv/video_common.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

namespace {

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// An I420 picture with rows padded to 64 bytes, as the decoders give them (640x360 unless told);
// variant moves the bars.
struct Picture {
  int width = 640;
  int height = 360;
  int yStride = 640;
  int uvStride = 320;
  std::vector<uint8_t> y, u, v;

  explicit Picture(int variant, int w = 640, int h = 360) : width(w), height(h) {
    yStride = (width + 63) / 64 * 64;
    uvStride = ((width + 1) / 2 + 63) / 64 * 64;
    const int chromaRows = (height + 1) / 2;
    y.resize(static_cast<size_t>(yStride) * height);
    u.resize(static_cast<size_t>(uvStride) * chromaRows);
    v.resize(u.size());
    for (int row = 0; row < height; ++row)
      for (int x = 0; x < width; ++x)
        y[static_cast<size_t>(row) * yStride + x] = static_cast<uint8_t>((x + row + variant * 7) & 0xFF);
    for (int row = 0; row < chromaRows; ++row)
      for (int x = 0; x < (width + 1) / 2; ++x) {
        u[static_cast<size_t>(row) * uvStride + x] = static_cast<uint8_t>(((x / 40) * 30 + variant) & 0xFF);
        v[static_cast<size_t>(row) * uvStride + x] = static_cast<uint8_t>((255 - (row / 30) * 20 + variant) & 0xFF);
      }
  }
  agora::media::VideoFrame sdkFrame() {
    agora::media::VideoFrame f;
    f.width = width;
    f.height = height;
    f.yStride = yStride;
    f.uStride = uvStride;
    f.vStride = uvStride;
    f.yBuffer = y.data();
    f.uBuffer = u.data();
    f.vBuffer = v.data();
    return f;
  }
  // The same picture as a ready ARGB picture, as the ZEGO render callback hands it over.
  QImage argb() const {
    QImage image(width, height, QImage::Format_ARGB32);
    libyuv::I420ToARGB(y.data(), yStride, u.data(), uvStride, v.data(), uvStride, image.bits(), image.bytesPerLine(),
                       width, height);
    return image;
  }
};

// What the tile asks of libyuv, alone: the part of the picture that shows (starting on an even column and
// row for the chroma planes) converted and scaled to the tile's size.
void convertAlone(const Picture& p, const XVideoWnd::CoverCrop& crop, const QSize& tile, std::vector<uint8_t>& buffer) {
  QRect part = crop.source;
  part.setLeft(part.left() & ~1);
  part.setTop(part.top() & ~1);
  const size_t chromaOffset = static_cast<size_t>(part.top() / 2) * p.uvStride + part.left() / 2;
  libyuv::YUVToARGBScaleClip(p.y.data() + static_cast<size_t>(part.top()) * p.yStride + part.left(), p.yStride,
                             p.u.data() + chromaOffset, p.uvStride, p.v.data() + chromaOffset, p.uvStride,
                             libyuv::FOURCC_I420, part.width(), part.height(), buffer.data(), tile.width() * 4,
                             libyuv::FOURCC_ARGB, tile.width(), tile.height(), 0, 0, tile.width(), tile.height(),
                             libyuv::kFilterBox);
}

// This thread's CPU seconds of two pieces of work done rounds times each, in ten alternating batches so
// that neither gets a quieter moment of the machine.
template <typename First, typename Second>
std::pair<double, double> timeAlternately(int rounds, First first, Second second) {
  std::pair<double, double> seconds{0, 0};
  const int batches = 10;
  for (int batch = 0; batch < batches; ++batch) {
    double start = threadCpuSeconds();
    for (int i = 0; i < rounds / batches; ++i) first();
    seconds.first += threadCpuSeconds() - start;
    start = threadCpuSeconds();
    for (int i = 0; i < rounds / batches; ++i) second();
    seconds.second += threadCpuSeconds() - start;
  }
  return seconds;
}

void tileAgainstLibyuv(const QSize& pictureSize, const QSize& tileSize, int rounds) {
  Picture picture(0, pictureSize.width(), pictureSize.height());
  XVideoFrame frame = XVideoFrame::copyOf(picture.sdkFrame());
  const XVideoWnd::CoverCrop crop = XVideoWnd::coverCrop(pictureSize, tileSize);
  std::vector<uint8_t> buffer(static_cast<size_t>(tileSize.width()) * tileSize.height() * 4);
  XVideoWnd tile(nullptr, false);
  tile.resize(tileSize);
  // Warm both up, then alternate rounds so that neither gets a quieter moment of the machine.
  for (int i = 0; i < std::min(rounds, 50); ++i) {
    convertAlone(picture, crop, tileSize, buffer);
    tile.setYUV(frame);
  }
  const auto [aloneSeconds, tileSeconds] = timeAlternately(
      rounds, [&] { convertAlone(picture, crop, tileSize, buffer); }, [&] { tile.setYUV(frame); });
  std::printf("setYUV %dx%d -> %dx%d (part %dx%d): %.1f us a picture, libyuv alone %.1f us: ratio %.3f%s\n",
              pictureSize.width(), pictureSize.height(), tileSize.width(), tileSize.height(), crop.source.width(),
              crop.source.height(), tileSeconds / rounds * 1e6, aloneSeconds / rounds * 1e6,
              tileSeconds / aloneSeconds, pictureSize == QSize(640, 360) ? " (target <= 1.10)" : "");
}

// setImage of a picture against setImage of an ordinary 640x360 picture, alternating.
void imageAgainstOrdinary(const QSize& pictureSize, const QSize& tileSize, int rounds) {
  const QImage ordinary = Picture(0).argb();
  const QImage image = Picture(1, pictureSize.width(), pictureSize.height()).argb();
  XVideoWnd tile(nullptr, false);
  tile.resize(tileSize);
  for (int i = 0; i < std::min(rounds, 20); ++i) {
    tile.setImage(ordinary);
    tile.setImage(image);
  }
  const auto [ordinarySeconds, imageSeconds] =
      timeAlternately(rounds, [&] { tile.setImage(ordinary); }, [&] { tile.setImage(image); });
  std::printf("setImage %dx%d -> %dx%d: %.1f us a picture, a 640x360 picture %.1f us: ratio %.3f\n",
              pictureSize.width(), pictureSize.height(), tileSize.width(), tileSize.height(),
              imageSeconds / rounds * 1e6, ordinarySeconds / rounds * 1e6, imageSeconds / ordinarySeconds);
}

void sevenUsers(double seconds) {
  const int users = 7;
  const int fps = 15;
  // A room of one teacher (uid 1) and six students (uids 2..7) of the own group, seen by a student who
  // is not seated, so that every picture comes from the remote users.
  const QJsonObject room{{"liveInfo", QJsonObject{{"liveId", 1}, {"smallStreamId", 2}, {"curGroupId", 3}}},
                         {"sdk", QJsonObject{{"sdkType", 1}, {"duplexMode", 1}}},
                         {"curUserInfo", QJsonObject{{"userUid", 100}}},
                         {"teacherInfo", QJsonObject{{"teacherName", "T"}, {"teacherUid", 1}}}};
  XGlobalData::instance()->iniLiveRoomData(QString::fromUtf8(QJsonDocument(room).toJson()));
  QJsonArray students;
  for (int i = 1; i < users; ++i)
    students.append(QJsonObject{{"studentUid", i + 1}, {"pos", i - 1}, {"studentName", QString("S%1").arg(i)},
                                {"onlineStatus", 1}, {"cameraStatus", 1}, {"micStatus", 1}});
  const QJsonArray groups{QJsonObject{{"groupId", 3}, {"groupstudentsList", students}}};
  XGlobalData::instance()->initGroupList(groups);

  QWidget window;
  window.resize(1366, 728);
  XMeidaFactory facade;  // no product: the RTC calls of the tiles answer at once
  XVideoWndMgr manager(&window);
  manager.setMediaFacade(&facade);
  manager.createTeacherWnd();
  QList<QRect> seats;
  for (int i = 0; i < users - 1; ++i) seats << QRect(10 + i * 200, 600, 192, 108);
  manager.setSeatRects(seats);
  manager.setPosition(groups);
  std::vector<XVideoWnd*> tiles;
  manager.teacherWnd()->setGeometry(1000, 20, 296, 222);
  manager.teacherWnd()->show();
  tiles.push_back(manager.teacherWnd());
  for (int i = 1; i < users; ++i) {
    XVideoWnd* tile = manager.getCurVideoWnd(type_uid(i + 1));
    tile->resize(192, 108);
    tiles.push_back(tile);
  }
  XVideoFrameObserver& observer = *manager.videoFrameObserver();
  window.show();
  QApplication::processEvents();

  std::atomic<bool> running{true};
  std::atomic<long> delivered{0};
  std::vector<std::thread> engines;
  const double cpuBefore = processCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  for (int i = 0; i < users; ++i) {
    engines.emplace_back([&, i] {
      std::vector<Picture> pictures;
      for (int variant = 0; variant < 4; ++variant) pictures.emplace_back(variant + i * 4);
      auto next = std::chrono::steady_clock::now();
      for (int n = 0; running; ++n) {
        agora::media::VideoFrame frame = pictures[n % pictures.size()].sdkFrame();
        observer.onRenderVideoFrame(static_cast<unsigned>(i + 1), frame);
        ++delivered;
        next += std::chrono::microseconds(1000000 / fps);
        std::this_thread::sleep_until(next);
      }
    });
  }
  QTimer::singleShot(static_cast<int>(seconds * 1000), [&] { running = false; QApplication::quit(); });
  QApplication::exec();
  for (std::thread& t : engines) t.join();
  QApplication::processEvents();
  const double elapsed = wall.elapsed() / 1000.0;
  const double cpu = processCpuSeconds() - cpuBefore;

  // The same conversions alone, timed on this thread.
  Picture picture(0);
  double aloneSeconds = 0;
  int tilesDrawn = 0;
  for (XVideoWnd* tile : tiles) tilesDrawn += tile->lastFrameSize().isEmpty() ? 0 : 1;
  const int pictures = static_cast<int>(delivered.load());
  for (int i = 0; i < users; ++i) {
    const QSize tileSize = tiles[i]->size();
    const XVideoWnd::CoverCrop crop = XVideoWnd::coverCrop(QSize(640, 360), tileSize);
    std::vector<uint8_t> buffer(static_cast<size_t>(tileSize.width()) * tileSize.height() * 4);
    const double start = threadCpuSeconds();
    for (int n = 0; n < pictures / users; ++n) convertAlone(picture, crop, tileSize, buffer);
    aloneSeconds += threadCpuSeconds() - start;
  }
  std::printf("%d users x %d fps for %.1f s: %d pictures through the manager (%.1f a second) onto %d of %d tiles, "
              "tiles %dx%d and %dx%d\n",
              users, fps, elapsed, pictures, pictures / elapsed, tilesDrawn, users, tiles[0]->width(), tiles[0]->height(), tiles[1]->width(),
              tiles[1]->height());
  std::printf("process CPU %.1f %% of one core (target <= 25 %%); the bare conversions alone %.1f %%\n",
              cpu / elapsed * 100.0, aloneSeconds / elapsed * 100.0);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  tileAgainstLibyuv(QSize(640, 360), QSize(192, 108), 4000);
  tileAgainstLibyuv(QSize(640, 360), QSize(296, 222), 4000);
  tileAgainstLibyuv(QSize(1, 3840), QSize(192, 108), 4000);
  tileAgainstLibyuv(QSize(3840, 1), QSize(192, 108), 4000);
  tileAgainstLibyuv(QSize(3840, 3840), QSize(192, 108), 100);
  imageAgainstOrdinary(QSize(1, 3840), QSize(192, 108), 2000);
  imageAgainstOrdinary(QSize(3840, 1), QSize(192, 108), 2000);
  imageAgainstOrdinary(QSize(3840, 3840), QSize(192, 108), 100);
  sevenUsers(seconds);
  return 0;
}
