// A page of 50 resources loaded in a browser view through the request layer, from the providers' cache
// and from the network, against a bare QtWebEngine page (no proxy, a child of this program) loading the
// same page from the same plain local server. Prints the median load times and each ratio.
//
//   bench_browserpage [loads]
#include "browsermessage.h"
#include "browserview.h"
#include "devservice/server.h"
#include "platform/postedmessage.h"
#include "platform/process.h"
#include "xcefsetting.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kResources = 50;

bool waitFor(const std::function<bool()>& condition, int ms = 60000) {
  QDeadlineTimer deadline(ms);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

std::string resourceName(int i) { return "r" + std::to_string(i) + (i % 2 ? ".js" : ".css"); }
std::string resourceBody(int i) {
  std::string body = i % 2 ? "window.r" + std::to_string(i) + " = 1;\n" : ".r" + std::to_string(i) + " { color: red; }\n";
  body += "/*" + std::string(8000, 'x') + "*/\n";
  return body;
}
std::string pageText() {
  std::string page = "<html><head><title>bench</title>";
  for (int i = 0; i < kResources; ++i) {
    page += i % 2 ? "<script src='" + resourceName(i) + "'></script>" : "<link rel='stylesheet' href='" + resourceName(i) + "'>";
  }
  return page + "</head><body>bench</body></html>";
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The bare engine: no request layer, a fresh page per load, nothing cached.
int baseline(const char* url, int loads, const char* resultFile) {
  int argc = 1;
  char name[] = "bench_browserpage";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QWebEngineProfile profile;
  profile.setHttpCacheType(QWebEngineProfile::NoCache);
  std::vector<double> times;
  for (int i = 0; i < loads + 1; ++i) {
    QWebEnginePage page(&profile);
    bool done = false, ok = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool result) { done = true, ok = result; });
    QElapsedTimer timer;
    timer.start();
    page.load(QUrl(QString::fromUtf8(url)));
    if (!waitFor([&] { return done; }) || !ok) return 2;
    if (i > 0) times.push_back(timer.nsecsElapsed() / 1e6);  // the first load warms the engine up
  }
  std::ofstream(resultFile) << median(times);
  return 0;
}

class Receiver : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != platform::PostedMessageEvent::eventType()) return QObject::event(event);
    auto* posted = static_cast<platform::PostedMessageEvent*>(event);
    if (posted->wParam() != BROWSER_MSG_MAGIC) return true;
    if (posted->message() == WM_BROWSER_LOAD_END) ++loadEnds;
    if (posted->message() == WM_BROWSER_LOAD_ERROR) ++loadErrors;
    if (posted->message() == WM_BROWSER_BEFORE_CLOSE) closed = true;
    delete reinterpret_cast<std::string*>(posted->lParam());
    return true;
  }
  int loadEnds = 0, loadErrors = 0;
  bool closed = false;
};

// Median time of the view's loads of the URL, with the provider rules given (none: the network).
double viewLoads(QWidget* host, const std::string& url, const std::string& providers, int loads) {
  std::vector<double> times;
  for (int i = 0; i < loads + 1; ++i) {
    Receiver receiver;
    BrowserView view(host, &receiver);
    if (!providers.empty()) view.AppendSwitch("resource-provider", providers);
    QElapsedTimer timer;
    timer.start();
    view.CreateBrowser(url);
    if (!waitFor([&] { return receiver.loadEnds + receiver.loadErrors > 0; }) || receiver.loadErrors) return -1;
    if (i > 0) times.push_back(timer.nsecsElapsed() / 1e6);
    view.CloseBrowser();
    waitFor([&] { return receiver.closed; });
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--baseline") == 0) return baseline(argv[2], std::atoi(argv[3]), argv[4]);
  const int loads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

  QTemporaryDir home;
  for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    QDir().mkpath(home.path() + "/" + variable);
    qputenv(variable, (home.path() + "/" + variable).toUtf8());
  }
  const std::string cache = home.path().toStdString() + "/cache/";
  QDir().mkpath(QString::fromStdString(cache));

  devservice::Server server;
  std::vector<std::pair<std::string, std::string>> noStore = {{"Cache-Control", "no-store"}};
  devservice::Response page = devservice::Response::text(pageText(), "text/html");
  page.headers = noStore;
  server.respond("GET", "/bench/index.html", page);
  std::ofstream(cache + "index.html") << pageText();
  for (int i = 0; i < kResources; ++i) {
    devservice::Response resource = devservice::Response::text(resourceBody(i), i % 2 ? "application/javascript" : "text/css");
    resource.headers = noStore;
    server.respond("GET", "/bench/" + resourceName(i), resource);
    std::ofstream(cache + resourceName(i)) << resourceBody(i);
  }
  server.start();
  const std::string url = server.baseUrl() + "/bench/index.html";

  // The bare engine first, in a child without the request layer.
  const std::string resultFile = home.path().toStdString() + "/baseline.txt";
  const platform::RunResult child = platform::runProcess(
      "/proc/self/exe", {"--baseline", url, std::to_string(loads), resultFile}, 600000);
  double bare = 0;
  std::ifstream(resultFile) >> bare;
  if (!child.finished || child.exitCode != 0 || bare <= 0) {
    std::fprintf(stderr, "the bare engine's loads failed\n");
    return 1;
  }

  const int contextResult = XCefSetting::IniStance()->InitializeContex(nullptr);
  if (contextResult >= 0) return contextResult;
  double fromCache = 0, fromNetwork = 0;
  {
    QApplication app(argc, argv);
    QWidget host;
    host.resize(800, 600);
    host.show();
    fromNetwork = viewLoads(&host, url, "", loads);
    fromCache = viewLoads(&host, url,
                          R"([{"type":"File","path":")" + cache + R"(","selecter":{"type":"Path","key":"/bench/.*"}}])",
                          loads);
  }
  XCefSetting::IniStance()->UnInitializeContex();
  if (fromCache <= 0 || fromNetwork <= 0) {
    std::fprintf(stderr, "the view's loads failed\n");
    return 1;
  }
  std::printf("page of %d resources, median of %d loads\n", kResources, loads);
  std::printf("bare engine, plain server:      %8.2f ms\n", bare);
  std::printf("view through proxy, network:    %8.2f ms  ratio %.2f\n", fromNetwork, fromNetwork / bare);
  std::printf("view through proxy, from cache: %8.2f ms  ratio %.2f\n", fromCache, fromCache / bare);
  return 0;
}
