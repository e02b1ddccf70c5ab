// bench_mediaframes [seconds] [busy threads]: what the video pictures cost.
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
//  4. A GUI thread short of processor time: the same seven users at 30 pictures a second, the process on
//     one core, first alone (the baseline), then with the busy threads (24) spinning beside it for the
//     given seconds. Each run prints the pictures waiting (copies alive: handed on and not yet drawn),
//     the process's resident memory, how late the GUI thread's 100 ms timer fired at worst, and how long
//     the waiting pictures took to come down once the busy threads stopped (the users go on sending).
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
#include <QEventLoop>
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

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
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

// A room of one teacher (uid 1) and six students (uids 2..7) of the own group on a shown window, seen by
// a student who is not seated, so that every picture comes from the remote users.
struct SevenTileRoom {
  static constexpr int kUsers = 7;

  SevenTileRoom() {
    const QJsonObject room{{"liveInfo", QJsonObject{{"liveId", 1}, {"smallStreamId", 2}, {"curGroupId", 3}}},
                           {"sdk", QJsonObject{{"sdkType", 1}, {"duplexMode", 1}}},
                           {"curUserInfo", QJsonObject{{"userUid", 100}}},
                           {"teacherInfo", QJsonObject{{"teacherName", "T"}, {"teacherUid", 1}}}};
    XGlobalData::instance()->iniLiveRoomData(QString::fromUtf8(QJsonDocument(room).toJson()));
    QJsonArray students;
    for (int i = 1; i < kUsers; ++i)
      students.append(QJsonObject{{"studentUid", i + 1}, {"pos", i - 1}, {"studentName", QString("S%1").arg(i)},
                                  {"onlineStatus", 1}, {"cameraStatus", 1}, {"micStatus", 1}});
    const QJsonArray groups{QJsonObject{{"groupId", 3}, {"groupstudentsList", students}}};
    XGlobalData::instance()->initGroupList(groups);

    window.resize(1366, 728);
    manager = std::make_unique<XVideoWndMgr>(&window);
    manager->setMediaFacade(&facade);
    manager->createTeacherWnd();
    QList<QRect> seats;
    for (int i = 0; i < kUsers - 1; ++i) seats << QRect(10 + i * 200, 600, 192, 108);
    manager->setSeatRects(seats);
    manager->setPosition(groups);
    manager->teacherWnd()->setGeometry(1000, 20, 296, 222);
    manager->teacherWnd()->show();
    tiles.push_back(manager->teacherWnd());
    for (int i = 1; i < kUsers; ++i) {
      XVideoWnd* tile = manager->getCurVideoWnd(type_uid(i + 1));
      tile->resize(192, 108);
      tiles.push_back(tile);
    }
    window.show();
    QApplication::processEvents();
  }

  QWidget window;
  XMeidaFactory facade;  // no product: the RTC calls of the tiles answer at once
  std::unique_ptr<XVideoWndMgr> manager;
  std::vector<XVideoWnd*> tiles;
};

// One engine thread per user handing its pictures to the manager's observer at fps until stopped.
class PictureEngines {
 public:
  PictureEngines(XVideoFrameObserver& observer, int users, int fps) {
    for (int i = 0; i < users; ++i) {
      threads_.emplace_back([this, &observer, i, fps] {
        std::vector<Picture> pictures;
        for (int variant = 0; variant < 4; ++variant) pictures.emplace_back(variant + i * 4);
        auto next = std::chrono::steady_clock::now();
        for (int n = 0; running_; ++n) {
          agora::media::VideoFrame frame = pictures[n % pictures.size()].sdkFrame();
          observer.onRenderVideoFrame(static_cast<unsigned>(i + 1), frame);
          ++handed_;
          next += std::chrono::microseconds(1000000 / fps);
          std::this_thread::sleep_until(next);
        }
      });
    }
  }
  ~PictureEngines() { stop(); }
  void stop() {
    running_ = false;
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }
  long handed() const { return handed_.load(); }

 private:
  std::atomic<bool> running_{true};
  std::atomic<long> handed_{0};
  std::vector<std::thread> threads_;
};

void sevenUsers(double seconds) {
  const int users = SevenTileRoom::kUsers;
  const int fps = 15;
  SevenTileRoom room;
  const std::vector<XVideoWnd*>& tiles = room.tiles;

  const double cpuBefore = processCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  auto engines = std::make_unique<PictureEngines>(*room.manager->videoFrameObserver(), users, fps);
  QTimer::singleShot(static_cast<int>(seconds * 1000), [] { QApplication::quit(); });
  QApplication::exec();
  engines->stop();
  QApplication::processEvents();
  const double elapsed = wall.elapsed() / 1000.0;
  const double cpu = processCpuSeconds() - cpuBefore;

  // The same conversions alone, timed on this thread.
  Picture picture(0);
  double aloneSeconds = 0;
  int tilesDrawn = 0;
  for (XVideoWnd* tile : tiles) tilesDrawn += tile->lastFrameSize().isEmpty() ? 0 : 1;
  const int pictures = static_cast<int>(engines->handed());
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

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Counts the queued calls the manager receives: with one call a picture, the pictures it drew.
class QueuedCallCounter : public QObject {
 public:
  long calls = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ++calls;
    return false;
  }
};

struct StarvedFigures {
  long handed = 0;
  long drawn = 0;
  int mostWaiting = 0;
  int waitingAtLoadEnd = 0;
  double mostResidentMb = 0;
  double residentAtLoadEndMb = 0;
  double worstTimerLateMs = 0;
  double catchUpSeconds = -1;  // -1: still behind when the run gave up
};

// Seven users at 30 fps through the manager for seconds with busy threads spinning on the process's one
// core; then the busy threads stop and the run waits (at most 120 s) until no more than two pictures a
// user wait. A thread of its own watches the pictures waiting and the memory, and ends each step: the
// GUI thread's own timers are what falls behind.
StarvedFigures starvedRun(SevenTileRoom& room, double seconds, int busyThreads) {
  const int users = SevenTileRoom::kUsers;
  StarvedFigures figures;
  QueuedCallCounter counter;
  room.manager->installEventFilter(&counter);

  QElapsedTimer sinceTick;
  sinceTick.start();
  double worstLate = 0;
  QTimer watch;
  watch.setTimerType(Qt::PreciseTimer);
  watch.setInterval(100);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    worstLate = std::max(worstLate, sinceTick.nsecsElapsed() / 1e6 - 100.0);
    sinceTick.restart();
  });
  watch.start();

  std::atomic<bool> spinning{true};
  std::vector<std::thread> busy;
  for (int i = 0; i < busyThreads; ++i)
    busy.emplace_back([&spinning] {
      volatile unsigned long sink = 0;
      while (spinning.load(std::memory_order_relaxed)) sink = sink + 1;
    });
  PictureEngines engines(*room.manager->videoFrameObserver(), users, 30);

  QEventLoop loop;
  std::atomic<int> mostWaiting{0};
  std::atomic<double> mostResident{0};
  std::thread watcher([&] {
    auto sample = [&] {
      mostWaiting = std::max(mostWaiting.load(), XVideoFrame::livePictures());
      mostResident = std::max(mostResident.load(), residentMegabytes());
    };
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
      sample();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    figures.waitingAtLoadEnd = XVideoFrame::livePictures();
    figures.residentAtLoadEndMb = residentMegabytes();
    spinning = false;
    for (std::thread& t : busy) t.join();
    const auto loadEnd = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - loadEnd < std::chrono::seconds(120)) {
      sample();
      if (XVideoFrame::livePictures() <= 2 * users) {
        figures.catchUpSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loadEnd).count();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    engines.stop();
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  loop.exec();
  watcher.join();
  watch.stop();
  QApplication::processEvents();
  room.manager->removeEventFilter(&counter);
  figures.handed = engines.handed();
  figures.drawn = counter.calls;
  figures.mostWaiting = mostWaiting;
  figures.mostResidentMb = mostResident;
  figures.worstTimerLateMs = worstLate;
  return figures;
}

void starvedGuiThread(double seconds, int busyThreads) {
  // The whole run on the one processor the GUI thread is on now (the threads it starts inherit that).
  cpu_set_t before;
  CPU_ZERO(&before);
  sched_getaffinity(0, sizeof(before), &before);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof(one), &one);

  SevenTileRoom room;
  const StarvedFigures plain = starvedRun(room, seconds, 0);
  const StarvedFigures starved = starvedRun(room, seconds, busyThreads);
  sched_setaffinity(0, sizeof(before), &before);

  auto print = [&](const char* name, const StarvedFigures& f) {
    std::printf("%s: %ld pictures handed, %ld queued calls drawn; waiting at most %d (%d at the load's end); "
                "resident at most %.0f MB (%.0f MB at the load's end); 100 ms timer at worst %.0f ms late; ",
                name, f.handed, f.drawn, f.mostWaiting, f.waitingAtLoadEnd, f.mostResidentMb, f.residentAtLoadEndMb,
                f.worstTimerLateMs);
    if (f.catchUpSeconds < 0)
      std::printf("still behind 120 s after the load\n");
    else
      std::printf("caught up %.1f s after the load\n", f.catchUpSeconds);
  };
  std::printf("7 users x 30 fps for %.0f s on one processor:\n", seconds);
  print("  alone", plain);
  char name[64];
  std::snprintf(name, sizeof(name), "  beside %d busy threads", busyThreads);
  print(name, starved);
  std::printf("  ratios busy / alone: most waiting %.2f, most resident %.2f\n",
              double(starved.mostWaiting) / std::max(1, plain.mostWaiting),
              starved.mostResidentMb / std::max(1.0, plain.mostResidentMb));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  const int busyThreads = argc > 2 ? std::atoi(argv[2]) : 24;
  tileAgainstLibyuv(QSize(640, 360), QSize(192, 108), 4000);
  tileAgainstLibyuv(QSize(640, 360), QSize(296, 222), 4000);
  tileAgainstLibyuv(QSize(1, 3840), QSize(192, 108), 4000);
  tileAgainstLibyuv(QSize(3840, 1), QSize(192, 108), 4000);
  tileAgainstLibyuv(QSize(3840, 3840), QSize(192, 108), 100);
  imageAgainstOrdinary(QSize(1, 3840), QSize(192, 108), 2000);
  imageAgainstOrdinary(QSize(3840, 1), QSize(192, 108), 2000);
  imageAgainstOrdinary(QSize(3840, 3840), QSize(192, 108), 100);
  sevenUsers(seconds);
  starvedGuiThread(seconds, busyThreads);
  return 0;
}
