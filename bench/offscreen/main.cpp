// One 1280 x 720 page animating at 30 frames a second, shown off screen in "Custom" (frames handed to a
// host window that copies and paints them) against the same page in a plain QWebEngineView on the
// display (in a child of the run, without the request layer), one after the other in one run. Prints
// frames a second and the CPU share of each side's process and its engine children, what each page said
// of its visibility (a page the engine thinks hidden is throttled), and the ratio of the two CPU shares
// (the off-screen path's target: at most 1.5 times the plain view's).
//
//   QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software xvfb-run -a -s "-screen 0 1920x1080x24" bench_offscreen [seconds]
// (as root also QTWEBENGINE_DISABLE_SANDBOX=1; the software scene graph, as Xvfb has no GPU). Use a
// Release build on a quiet machine.
#include "browsermessage.h"
#include "browserview.h"
#include "devservice/server.h"
#include "platform/postedmessage.h"
#include "platform/process.h"
#include "xcefsetting.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPaintEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Text, a gradient and three blocks that move every 33 ms.
constexpr char kPage[] =
    "<html><body style='margin:0;width:1280px;height:720px;overflow:hidden;"
    "background:linear-gradient(90deg,#fdfdfd,#dde8f5);font:16px sans-serif'>"
    "<p style='position:absolute;left:40px;top:20px;width:1200px'>Lesson page: the courseware animates while "
    "the teacher speaks; the blocks below move thirty times a second.</p>"
    "<div id=a style='position:absolute;top:120px;width:120px;height:120px;background:#d33'></div>"
    "<div id=b style='position:absolute;top:320px;width:160px;height:80px;background:#3a3'></div>"
    "<div id=c style='position:absolute;top:500px;width:60px;height:60px;border-radius:30px;background:#33d'></div>"
    "<script>var t=0;setInterval(function(){t++;"
    "document.getElementById('a').style.left=(40+(t*8)%1100)+'px';"
    "document.getElementById('b').style.left=(1100-(t*5)%1000)+'px';"
    "document.getElementById('c').style.left=(600+Math.round(400*Math.sin(t/10)))+'px';},33);"
    "</script></body></html>";

// Sleeps in the event loop until something happens or a short tick passes (the processEvents overload
// with a time returns at once when nothing is pending, and a loop around it would spin a core into the
// figures).
void idle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool waitFor(const std::function<bool()>& condition, int ms = 60000) {
  QDeadlineTimer deadline(ms);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    idle(20);
  }
  return true;
}

void runFor(int ms) { idle(ms); }

// Counts the paints of a widget: each is a frame that reached the window.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
  long paints = 0;
};

constexpr char kVisibility[] = "document.visibilityState + ' at tick ' + t";

// What the page says of its own visibility (a page the engine thinks hidden runs its timers at one a second).
QString pageAnswer(QWebEnginePage* page, const QString& script) {
  QString state;
  bool done = false;
  page->runJavaScript(script, [&](const QVariant& value) {
    state = value.toString();
    done = true;
  });
  waitFor([&] { return done; }, 10000);
  return state.isEmpty() ? QStringLiteral("(no answer)") : state;
}

// The off-screen browser's own engine view: the top-level view that is not the plain one.
QWebEngineView* engineViewBesides(QWebEngineView* other) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* view = qobject_cast<QWebEngineView*>(widget);
    if (view && view != other) return view;
  }
  return nullptr;
}

// CPU clock ticks of this process and every living descendant, from /proc (only our own descendants
// are looked at).
unsigned long long cpuTicksOfFamily() {
  std::map<pid_t, pid_t> parentOf;
  std::map<pid_t, unsigned long long> ticksOf;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (!end || *end || pid <= 0) continue;
    std::ifstream in("/proc/" + std::string(entry->d_name) + "/stat");
    std::string text;
    std::getline(in, text);
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string state;
    long ppid = 0;
    fields >> state >> ppid;
    std::string skip;
    for (int i = 0; i < 9; ++i) fields >> skip;  // pgrp .. cmajflt
    unsigned long long utime = 0, stime = 0;
    fields >> utime >> stime;
    parentOf[static_cast<pid_t>(pid)] = static_cast<pid_t>(ppid);
    ticksOf[static_cast<pid_t>(pid)] = utime + stime;
  }
  closedir(proc);
  std::set<pid_t> family = {getpid()};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& entry : parentOf) {
      if (family.count(entry.second) && family.insert(entry.first).second) grew = true;
    }
  }
  unsigned long long total = 0;
  for (pid_t pid : family) total += ticksOf[pid];
  return total;
}

struct Figures {
  double framesPerSecond = 0;
  double cpuShare = 0;  // CPU seconds per wall second, over the process and its children
};

Figures measure(int seconds, const std::function<long()>& frames) {
  runFor(2000);  // warm up
  const long frames0 = frames();
  const unsigned long long ticks0 = cpuTicksOfFamily();
  QElapsedTimer wall;
  wall.start();
  runFor(seconds * 1000);
  const double elapsed = wall.nsecsElapsed() / 1e9;
  Figures figures;
  figures.framesPerSecond = (frames() - frames0) / elapsed;
  figures.cpuShare = static_cast<double>(cpuTicksOfFamily() - ticks0) / sysconf(_SC_CLK_TCK) / elapsed;
  return figures;
}

// The baseline, in a child of the run without the request layer (whose proxy takes only the requests of
// its own browsers): a plain view of the page on the display, its frames counted as they are painted into
// the window. Writes frames a second, CPU share and what the page said of its visibility to the file.
int plainBaseline(const char* url, int seconds, const char* resultFile) {
  int argc = 1;
  char name[] = "bench_offscreen";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QWebEngineView view;
  view.resize(kWidth, kHeight);
  bool loaded = false;
  QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
  view.load(QUrl(QString::fromUtf8(url)));
  view.show();
  if (!waitFor([&] { return loaded && view.focusProxy() != nullptr; })) {
    std::fprintf(stderr, "the plain view did not load\n");
    return 2;
  }
  PaintCounter counter;
  view.focusProxy()->installEventFilter(&counter);
  QString visibility = pageAnswer(view.page(), kVisibility);
  const Figures plain = measure(seconds, [&] { return counter.paints; });
  visibility += " -> " + pageAnswer(view.page(), kVisibility);
  std::ofstream(resultFile) << plain.framesPerSecond << ' ' << plain.cpuShare << '\n' << visibility.toStdString();
  return 0;
}

// A host window of "Custom": copies each frame during the call and paints it.
class FrameHost : public QWidget {
 public:
  bool event(QEvent* event) override {
    if (event->type() != platform::PostedMessageEvent::eventType()) return QWidget::event(event);
    auto* message = static_cast<platform::PostedMessageEvent*>(event);
    if (message->message() == WM_BROWSER_PAINT && message->wParam() == BROWSER_MSG_MAGIC) {
      auto* frame = reinterpret_cast<BrowserPaintFrame*>(message->lParam());
      image_ = QImage(frame->pixels, frame->width, frame->height, frame->width * 4, QImage::Format_ARGB32).copy();
      QRect dirty;
      for (const DirtyRect& rect : frame->dirtyRects) dirty |= QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
      delete frame;
      ++frames;
      update(dirty);
    }
    return true;
  }
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    if (!image_.isNull()) painter.drawImage(event->rect(), image_, event->rect());
  }
  long frames = 0;

 private:
  QImage image_;
};

class Notifications : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != platform::PostedMessageEvent::eventType()) return QObject::event(event);
    auto* message = static_cast<platform::PostedMessageEvent*>(event);
    if (message->wParam() == BROWSER_MSG_MAGIC) {
      if (message->message() == WM_BROWSER_LOAD_END) loaded = true;
      if (message->message() == WM_BROWSER_BEFORE_CLOSE) closed = true;
      delete reinterpret_cast<std::string*>(message->lParam());
    }
    return true;
  }
  bool loaded = false;
  bool closed = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--plain") == 0) return plainBaseline(argv[2], std::atoi(argv[3]), argv[4]);
  bool engineChild = false;
  for (int i = 1; i < argc; ++i) engineChild = engineChild || std::strncmp(argv[i], "--type=", 7) == 0;
  const int seconds = !engineChild && argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

  devservice::Server server;
  Figures plain;
  std::string plainVisibility;
  if (!engineChild) {
    server.respond("GET", "/page", devservice::Response::text(kPage, "text/html"));
    server.start();
    // The baseline first, before this process sets the engine up (its settings would reach the child).
    QTemporaryDir folder;
    const std::string resultFile = folder.path().toStdString() + "/plain.txt";
    const platform::RunResult child = platform::runProcess(
        "/proc/self/exe", {"--plain", server.baseUrl() + "/page", std::to_string(seconds), resultFile}, 300000);
    std::ifstream result(resultFile);
    result >> plain.framesPerSecond >> plain.cpuShare;
    result.ignore(1);
    std::getline(result, plainVisibility);
    if (!child.finished || child.exitCode != 0 || !result) {
      std::fprintf(stderr, "the plain view's run failed\n");
      return 2;
    }
  }

  const int exitCode = XCefSetting::IniStance()->InitializeContex(nullptr);
  if (exitCode >= 0) return exitCode;  // an engine child
  int result = 0;
  {
    QApplication app(argc, argv);
    const QString url = QString::fromStdString(server.baseUrl() + "/page");
    QString offscreenVisibility;

    // Off screen in "Custom", the frames painted by the host.
    Figures offscreen;
    {
      Notifications notifications;
      FrameHost host;
      host.resize(kWidth, kHeight);
      host.show();
      BrowserView view(&host, &notifications);
      view.AppendSwitch("off-screen-rendering-enabled", "");
      view.AppendSwitch("render-mode", "Custom");
      view.CreateBrowser(url.toStdString());
      if (!waitFor([&] { return notifications.loaded && host.frames > 0; }, 180000)) {
        std::fprintf(stderr, "the off-screen view did not load\n");
        return 2;
      }
      QWebEngineView* engine = engineViewBesides(nullptr);
      if (engine) offscreenVisibility = pageAnswer(engine->page(), kVisibility);
      offscreen = measure(seconds, [&] { return host.frames; });
      if (engine) offscreenVisibility += " -> " + pageAnswer(engine->page(), kVisibility);
      view.CloseBrowser();
      waitFor([&] { return notifications.closed; }, 10000);
    }

    std::printf("page %dx%d animating at 30 fps, %d s each\n", kWidth, kHeight, seconds);
    std::printf("plain QWebEngineView: %6.1f frames/s, CPU %5.1f %% (page %s)\n", plain.framesPerSecond,
                plain.cpuShare * 100, plainVisibility.c_str());
    std::printf("off-screen \"Custom\":  %6.1f frames/s, CPU %5.1f %% (page %s)\n", offscreen.framesPerSecond,
                offscreen.cpuShare * 100, qPrintable(offscreenVisibility));
    const double ratio = plain.cpuShare > 0 ? offscreen.cpuShare / plain.cpuShare : 0;
    std::printf("CPU ratio off-screen / plain: %.2f (target at most 1.50: %s)\n", ratio, ratio <= 1.5 ? "met" : "missed");
    std::printf("CPU per frame: plain %.2f ms, off-screen %.2f ms\n",
                plain.framesPerSecond > 0 ? plain.cpuShare * 1000 / plain.framesPerSecond : 0,
                offscreen.framesPerSecond > 0 ? offscreen.cpuShare * 1000 / offscreen.framesPerSecond : 0);
  }
  XCefSetting::IniStance()->UnInitializeContex();
  return result;
}
