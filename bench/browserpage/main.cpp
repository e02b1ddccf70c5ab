// A page of 50 resources loaded in a browser view through the request layer, from the providers' cache
// and from the network, against a bare QtWebEngine page (no proxy, a child of this program) loading the
// same page from the same plain local server; then the same over HTTPS (a local authority; the bare
// engine trusts the server's key by its hash, the proxy verifies the server). The bare page's loads and
// the view's take turns, one each, so a machine whose load drifts meets both alike. Prints the median
// load times and each ratio.
//
//   bench_browserpage [loads]
#include "browsermessage.h"
#include "browserview.h"
#include "devservice/certificates.h"
#include "devservice/server.h"
#include "platform/postedmessage.h"
#include "xcefsetting.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>

#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <Poco/Base64Encoder.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

// The hash of the certificate's public key as "ignore-certificate-errors-spki-list" takes it.
std::string spkiHashOfFile(const std::string& certificateFile) {
  FILE* file = std::fopen(certificateFile.c_str(), "rb");
  if (!file) return std::string();
  X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (!certificate) return std::string();
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(X509_get0_pubkey(certificate), &der);
  X509_free(certificate);
  if (length <= 0) return std::string();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(der, static_cast<size_t>(length), digest);
  OPENSSL_free(der);
  std::ostringstream out;
  Poco::Base64Encoder encoder(out);
  encoder.rdbuf()->setLineLength(0);
  encoder.write(reinterpret_cast<const char*>(digest), sizeof digest);
  encoder.close();
  return out.str();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The bare engine: no request layer, a fresh page per load in a view of the browser view's size, nothing
// cached. It loads each address that comes on its standard input (one per line) and answers with the
// load's milliseconds (-1: it failed).
int baseline() {
  int argc = 1;
  char name[] = "bench_browserpage";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QWebEngineProfile profile;
  profile.setHttpCacheType(QWebEngineProfile::NoCache);
  std::unique_ptr<QWebEnginePage> page;
  QWebEngineView view;
  view.resize(800, 600);
  QElapsedTimer timer;
  std::string pending;
  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[4096];
    const ssize_t got = ::read(0, buffer, sizeof buffer);
    if (got <= 0) {
      app.quit();
      return;
    }
    pending.append(buffer, static_cast<size_t>(got));
    const size_t end = pending.find('\n');
    if (end == std::string::npos) return;
    const std::string url = pending.substr(0, end);
    pending.erase(0, end + 1);
    timer.start();
    // A fresh page per load, shown in a view of the browser view's size as the browser view's page is.
    auto* fresh = new QWebEnginePage(&profile);
    QObject::connect(fresh, &QWebEnginePage::loadFinished, [&, fresh](bool ok) {
      QObject::disconnect(fresh, nullptr, nullptr, nullptr);
      std::printf("%.3f\n", ok ? timer.nsecsElapsed() / 1e6 : -1.0);
      std::fflush(stdout);
    });
    view.setPage(fresh);
    page.reset(fresh);  // the page before goes now that the view has let it go
    view.show();
    page->load(QUrl(QString::fromStdString(url)));
  });
  return app.exec();
}

// The bare engine as a child of this program, started before this program's own engine so that it gets
// none of its switches.
class BareEngine {
 public:
  bool start(const std::string& flags) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
      if (std::strncmp(*entry, "QTWEBENGINE_CHROMIUM_FLAGS=", 27) != 0) environment.emplace_back(*entry);
    }
    environment.push_back("QTWEBENGINE_CHROMIUM_FLAGS=" + flags);
    std::vector<char*> envp;
    for (std::string& each : environment) envp.push_back(each.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char mode[] = "--baseline";
    char* argv[] = {self, mode, nullptr};
    const int error = ::posix_spawn(&pid_, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    commands_ = toChild[1];
    answers_ = ::fdopen(fromChild[0], "r");
    return error == 0 && answers_;
  }
  // One load of the address: its milliseconds, or a negative number when it failed.
  double load(const std::string& url) {
    const std::string line = url + "\n";
    if (::write(commands_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return -1;
    double ms = -1;
    return std::fscanf(answers_, "%lf", &ms) == 1 ? ms : -1;
  }
  ~BareEngine() {
    if (commands_ >= 0) ::close(commands_);
    if (answers_) std::fclose(answers_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int commands_ = -1;
  FILE* answers_ = nullptr;
};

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

// One load of the URL in a new view, with the provider rules given (none: the network): its milliseconds,
// or a negative number when it failed.
double viewLoad(QWidget* host, const std::string& url, const std::string& providers) {
  Receiver receiver;
  BrowserView view(host, &receiver);
  if (!providers.empty()) view.AppendSwitch("resource-provider", providers);
  QElapsedTimer timer;
  timer.start();
  view.CreateBrowser(url);
  if (!waitFor([&] { return receiver.loadEnds + receiver.loadErrors > 0; }) || receiver.loadErrors) return -1;
  const double ms = timer.nsecsElapsed() / 1e6;
  view.CloseBrowser();
  waitFor([&] { return receiver.closed; });
  return ms;
}

// The bare page's and the view's loads of one way, in turns; the first of each warms up.
struct Turns {
  std::vector<double> bare, view;
  bool failed = false;
  void run(BareEngine& engine, const std::string& bareUrl, const std::function<double()>& viewLoadOnce, int loads) {
    for (int i = 0; i < loads + 1 && !failed; ++i) {
      const double bareMs = engine.load(bareUrl);
      const double viewMs = viewLoadOnce();
      failed = bareMs < 0 || viewMs < 0;
      if (failed) std::fprintf(stderr, "load %d failed (bare page %.0f ms, view %.0f ms)\n", i, bareMs, viewMs);
      if (i == 0 || failed) continue;
      bare.push_back(bareMs);
      view.push_back(viewMs);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--baseline") == 0) return baseline();
  const int loads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

  QTemporaryDir home;
  for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    QDir().mkpath(home.path() + "/" + variable);
    qputenv(variable, (home.path() + "/" + variable).toUtf8());
  }
  const std::string cache = home.path().toStdString() + "/cache/";
  QDir().mkpath(QString::fromStdString(cache));

  devservice::Server server;
  devservice::Server secureServer;
  std::vector<std::pair<std::string, std::string>> noStore = {{"Cache-Control", "no-store"}};
  devservice::Response page = devservice::Response::text(pageText(), "text/html");
  page.headers = noStore;
  std::ofstream(cache + "index.html") << pageText();
  for (devservice::Server* each : {&server, &secureServer}) each->respond("GET", "/bench/index.html", page);
  for (int i = 0; i < kResources; ++i) {
    devservice::Response resource = devservice::Response::text(resourceBody(i), i % 2 ? "application/javascript" : "text/css");
    resource.headers = noStore;
    for (devservice::Server* each : {&server, &secureServer}) each->respond("GET", "/bench/" + resourceName(i), resource);
    std::ofstream(cache + resourceName(i)) << resourceBody(i);
  }
  server.start();
  const devservice::LocalCertificates certificates =
      devservice::makeLocalCertificates(home.path().toStdString() + "/certificates");
  const devservice::TlsFiles tls{certificates.certificateFile, certificates.privateKeyFile};
  secureServer.start(0, &tls);
  const std::string url = server.baseUrl() + "/bench/index.html";
  const std::string secureUrl = secureServer.baseUrl() + "/bench/index.html";

  // The bare engine, without the request layer; over HTTPS it trusts the server's key.
  BareEngine bare;
  if (!bare.start("--ignore-certificate-errors-spki-list=" + spkiHashOfFile(certificates.certificateFile))) {
    std::fprintf(stderr, "the bare engine did not start\n");
    return 1;
  }

  // The request layer verifies the server against the local authority.
  ::setenv("LUM_CA_FILE", certificates.caFile.c_str(), 1);
  const int contextResult = XCefSetting::IniStance()->InitializeContex(nullptr);
  if (contextResult >= 0) return contextResult;
  const std::string providers =
      R"([{"type":"File","path":")" + cache + R"(","selecter":{"type":"Path","key":"/bench/.*"}}])";
  Turns fromNetwork, fromCache, secureFromNetwork, secureFromCache;
  {
    QApplication app(argc, argv);
    QWidget host;
    host.resize(800, 600);
    host.show();
    fromNetwork.run(bare, url, [&] { return viewLoad(&host, url, ""); }, loads);
    fromCache.run(bare, url, [&] { return viewLoad(&host, url, providers); }, loads);
    secureFromNetwork.run(bare, secureUrl, [&] { return viewLoad(&host, secureUrl, ""); }, loads);
    secureFromCache.run(bare, secureUrl, [&] { return viewLoad(&host, secureUrl, providers); }, loads);
  }
  XCefSetting::IniStance()->UnInitializeContex();
  for (const Turns* each : {&fromNetwork, &fromCache, &secureFromNetwork, &secureFromCache}) {
    if (each->failed) {
      std::fprintf(stderr, "a load failed\n");
      return 1;
    }
  }
  std::printf("page of %d resources, median of %d loads, the bare page's and the view's in turns\n", kResources, loads);
  const auto line = [](const char* name, const Turns& turns) {
    const double bareMs = median(turns.bare), viewMs = median(turns.view);
    std::printf("%-38s %8.2f ms against the bare page's %8.2f ms, ratio %.2f\n", name, viewMs, bareMs, viewMs / bareMs);
  };
  line("view through proxy, network:", fromNetwork);
  line("view through proxy, from cache:", fromCache);
  line("view through proxy, HTTPS network:", secureFromNetwork);
  line("view through proxy, HTTPS from cache:", secureFromCache);
  return 0;
}
