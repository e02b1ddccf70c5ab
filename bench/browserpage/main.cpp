// A page of 50 resources loaded in a browser view through the request layer, from the providers' cache
// and from the network, against a bare QtWebEngine page (no proxy, a child of this program) loading the
// same page from the same plain local server; then the same over HTTPS (a local authority; the bare
// engine trusts the server's key by its hash, the proxy verifies the server). Prints the median load
// times and each ratio.
//
//   bench_browserpage [loads]
#include "browsermessage.h"
#include "browserview.h"
#include "devservice/certificates.h"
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

  // The bare engine first, in children without the request layer; over HTTPS it trusts the server's key.
  auto bareLoads = [&](const std::string& page, const std::string& flags) {
    const std::string resultFile = home.path().toStdString() + "/baseline.txt";
    std::remove(resultFile.c_str());
    if (!flags.empty()) ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    const platform::RunResult child =
        platform::runProcess("/proc/self/exe", {"--baseline", page, std::to_string(loads), resultFile}, 600000);
    ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    double median = 0;
    std::ifstream(resultFile) >> median;
    return child.finished && child.exitCode == 0 ? median : 0;
  };
  const double bare = bareLoads(url, "");
  const double bareSecure =
      bareLoads(secureUrl, "--ignore-certificate-errors-spki-list=" + spkiHashOfFile(certificates.certificateFile));
  if (bare <= 0 || bareSecure <= 0) {
    std::fprintf(stderr, "the bare engine's loads failed\n");
    return 1;
  }

  // The request layer verifies the server against the local authority.
  ::setenv("LUM_CA_FILE", certificates.caFile.c_str(), 1);
  const int contextResult = XCefSetting::IniStance()->InitializeContex(nullptr);
  if (contextResult >= 0) return contextResult;
  const std::string providers =
      R"([{"type":"File","path":")" + cache + R"(","selecter":{"type":"Path","key":"/bench/.*"}}])";
  double fromCache = 0, fromNetwork = 0, secureFromCache = 0, secureFromNetwork = 0;
  {
    QApplication app(argc, argv);
    QWidget host;
    host.resize(800, 600);
    host.show();
    fromNetwork = viewLoads(&host, url, "", loads);
    fromCache = viewLoads(&host, url, providers, loads);
    secureFromNetwork = viewLoads(&host, secureUrl, "", loads);
    secureFromCache = viewLoads(&host, secureUrl, providers, loads);
  }
  XCefSetting::IniStance()->UnInitializeContex();
  if (fromCache <= 0 || fromNetwork <= 0 || secureFromCache <= 0 || secureFromNetwork <= 0) {
    std::fprintf(stderr, "the view's loads failed\n");
    return 1;
  }
  std::printf("page of %d resources, median of %d loads\n", kResources, loads);
  std::printf("bare engine, plain server:             %8.2f ms\n", bare);
  std::printf("view through proxy, network:           %8.2f ms  ratio %.2f\n", fromNetwork, fromNetwork / bare);
  std::printf("view through proxy, from cache:        %8.2f ms  ratio %.2f\n", fromCache, fromCache / bare);
  std::printf("bare engine, HTTPS server:             %8.2f ms\n", bareSecure);
  std::printf("view through proxy, HTTPS network:     %8.2f ms  ratio %.2f\n", secureFromNetwork,
              secureFromNetwork / bareSecure);
  std::printf("view through proxy, HTTPS from cache:  %8.2f ms  ratio %.2f\n", secureFromCache,
              secureFromCache / bareSecure);
  return 0;
}
