// bench_mediaframes [seconds]: what the video pictures cost.
//  1. XVideoWnd::setYUV of 640x360 pictures into 192x108 and 296x222 tiles against libyuv's
//     YUVToARGBScaleClip alone into a buffer reused from picture to picture, the same covering size:
//     the ratio of the two (target: at most 1.10).
//  2. Seven remote users at 15 pictures a second for the given seconds (20): each from a thread of its
//     own through XVideoFrameObserver, the queued signal and a tile on a shown window. The process's CPU
//     time as a share of one core (target: at most 25 %), beside the share the same conversions take alone.
// Run it from a Release build on a quiet machine, on a display (xvfb-run is fine) or offscreen.
#include "xglobaldata.h"
#include "xvideoframe.h"
#include "xvideoframeobserver.h"
#include "xvideownd.h"

#include "agorartc/mediaengine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <libyuv/convert.h>
#include <libyuv/scale_argb.h>
#include <libyuv/video_common.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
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

// A 640x360 I420 picture with rows padded to 64 bytes, as the decoders give them; variant moves the bars.
struct Picture {
  int width = 640;
  int height = 360;
  int yStride = 640;
  int uvStride = 320;
  std::vector<uint8_t> y, u, v;

  explicit Picture(int variant) {
    y.resize(static_cast<size_t>(yStride) * height);
    u.resize(static_cast<size_t>(uvStride) * ((height + 1) / 2));
    v.resize(u.size());
    for (int row = 0; row < height; ++row)
      for (int x = 0; x < width; ++x) y[row * yStride + x] = static_cast<uint8_t>((x + row + variant * 7) & 0xFF);
    for (int row = 0; row < (height + 1) / 2; ++row)
      for (int x = 0; x < width / 2; ++x) {
        u[row * uvStride + x] = static_cast<uint8_t>(((x / 40) * 30 + variant) & 0xFF);
        v[row * uvStride + x] = static_cast<uint8_t>((255 - (row / 30) * 20 + variant) & 0xFF);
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
};

void convertAlone(const Picture& p, const XVideoWnd::CoverCrop& crop, std::vector<uint8_t>& buffer) {
  const int tw = crop.scaled.width();
  const int th = crop.scaled.height();
  libyuv::YUVToARGBScaleClip(p.y.data(), p.yStride, p.u.data(), p.uvStride, p.v.data(), p.uvStride,
                             libyuv::FOURCC_I420, p.width, p.height, buffer.data(), tw * 4, libyuv::FOURCC_ARGB, tw,
                             th, 0, 0, tw, th, libyuv::kFilterBox);
}

void tileAgainstLibyuv(const QSize& tileSize, int rounds) {
  Picture picture(0);
  XVideoFrame frame = XVideoFrame::copyOf(picture.sdkFrame());
  const XVideoWnd::CoverCrop crop = XVideoWnd::coverCrop(QSize(picture.width, picture.height), tileSize);
  std::vector<uint8_t> buffer(static_cast<size_t>(crop.scaled.width()) * crop.scaled.height() * 4);
  XVideoWnd tile(nullptr, false);
  tile.resize(tileSize);
  // Warm both up, then alternate rounds so that neither gets a quieter moment of the machine.
  for (int i = 0; i < 50; ++i) {
    convertAlone(picture, crop, buffer);
    tile.setYUV(frame);
  }
  double aloneSeconds = 0;
  double tileSeconds = 0;
  const int batches = 10;
  for (int batch = 0; batch < batches; ++batch) {
    double start = threadCpuSeconds();
    for (int i = 0; i < rounds / batches; ++i) convertAlone(picture, crop, buffer);
    aloneSeconds += threadCpuSeconds() - start;
    start = threadCpuSeconds();
    for (int i = 0; i < rounds / batches; ++i) tile.setYUV(frame);
    tileSeconds += threadCpuSeconds() - start;
  }
  std::printf("setYUV 640x360 -> %dx%d (cover %dx%d): %.1f us a picture, libyuv alone %.1f us: ratio %.3f (target <= 1.10)\n",
              tileSize.width(), tileSize.height(), crop.scaled.width(), crop.scaled.height(),
              tileSeconds / rounds * 1e6, aloneSeconds / rounds * 1e6, tileSeconds / aloneSeconds);
}

// Routes each remote user's pictures to that user's tile, as the tile manager does.
class TileRouter : public QObject {
  Q_OBJECT

 public:
  std::vector<XVideoWnd*> tiles;
  std::atomic<int> drawn{0};

 public slots:
  void onRenderVideoFrame(uint uid, XVideoFrame& frame) {
    if (uid >= 1 && uid <= tiles.size()) tiles[uid - 1]->setYUV(frame);
    frame.releasePlanes();
    ++drawn;
  }
};

void sevenUsers(double seconds) {
  const int users = 7;
  const int fps = 15;
  QWidget window;
  auto* grid = new QGridLayout(&window);
  TileRouter router;
  XVideoFrameObserver observer;
  QThread worker;  // the observer's thread, never started: the engine threads call it
  observer.moveToThread(&worker);
  QObject::connect(&observer, SIGNAL(sigRemoteVideoFrame(uint, XVideoFrame&)), &router,
                   SLOT(onRenderVideoFrame(uint, XVideoFrame&)));
  for (int i = 0; i < users; ++i) {
    auto* tile = new XVideoWnd(&window, i == 0);
    tile->setUid(static_cast<type_uid>(i + 1));
    if (i == 0) tile->setTeacherWnd(true);
    // The classroom places tiles at their seats in their own sizes; the grid only lines them up here.
    tile->setFixedSize(i == 0 ? QSize(296, 222) : QSize(192, 108));
    grid->addWidget(tile, i / 4, i % 4);
    router.tiles.push_back(tile);
  }
  window.show();
  QApplication::processEvents();

  std::atomic<bool> running{true};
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
  const int pictures = router.drawn.load();
  for (int i = 0; i < users; ++i) {
    const XVideoWnd::CoverCrop crop = XVideoWnd::coverCrop(QSize(640, 360), router.tiles[i]->size());
    std::vector<uint8_t> buffer(static_cast<size_t>(crop.scaled.width()) * crop.scaled.height() * 4);
    const double start = threadCpuSeconds();
    for (int n = 0; n < pictures / users; ++n) convertAlone(picture, crop, buffer);
    aloneSeconds += threadCpuSeconds() - start;
  }
  std::printf("%d users x %d fps for %.1f s: %d pictures drawn (%.1f a second), tiles %dx%d and %dx%d\n", users, fps,
              elapsed, pictures, pictures / elapsed, router.tiles[0]->width(), router.tiles[0]->height(),
              router.tiles[1]->width(), router.tiles[1]->height());
  std::printf("process CPU %.1f %% of one core (target <= 25 %%); the bare conversions alone %.1f %%\n",
              cpu / elapsed * 100.0, aloneSeconds / elapsed * 100.0);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  tileAgainstLibyuv(QSize(192, 108), 4000);
  tileAgainstLibyuv(QSize(296, 222), 4000);
  sevenUsers(seconds);
  return 0;
}

#include "main.moc"
