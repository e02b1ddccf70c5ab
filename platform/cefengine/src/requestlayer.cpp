#include "requestlayer.h"

#include "cef/commandline.h"
#include "cefengine/engineruntime.h"
#include "cefproxy/requestproxy.h"

#include <QAuthenticator>
#include <QNetworkProxyFactory>
#include <QStandardPaths>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>

namespace cefstandin {

namespace {

struct BrowserEntry {
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefClient> client;
  CefRefPtr<CefFrame> mainFrame;
  std::map<int64_t, CefRefPtr<CefFrame>> frames;  // sub-frames
};

class Registry : public cefproxy::ProxyRouter {
 public:
  cefproxy::PageTarget TargetForTag(const std::string& tag) override {
    int browserId = 0;
    int64_t frameId = 0;
    if (!cefproxy::ParseRequestTag(tag, &browserId, &frameId)) return {};
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = browsers.find(browserId);
    if (found == browsers.end()) return {};
    const BrowserEntry& entry = found->second;
    cefproxy::PageTarget target;
    target.browser = entry.browser;
    const auto frame = entry.frames.find(frameId);
    target.frame = frame != entry.frames.end() ? frame->second : entry.mainFrame;
    target.handler = entry.client ? entry.client->GetRequestHandler() : nullptr;
    return target;
  }

  // Sub-resources are the main frame's: the engine does not say which document asked for one.
  int64_t mainFrameOf(int browserId) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = browsers.find(browserId);
    return found != browsers.end() && found->second.mainFrame ? found->second.mainFrame->GetIdentifier() : 0;
  }

  std::mutex mutex;
  std::map<int, BrowserEntry> browsers;
};

struct Layer {
  Registry registry;
  // The proxy's start (its key, its TLS server context, the listening socket) runs on a thread of its own
  // beside the caller's; the first use of the proxy on the caller's thread takes its outcome.
  std::future<std::unique_ptr<cefproxy::RequestProxy>> starting;
  std::unique_ptr<cefproxy::RequestProxy> proxy;
  bool started = false;
};

Layer& layer() {
  static Layer* instance = new Layer();
  return *instance;
}

// The proxy once its start is over; null when it could not listen or was never started.
cefproxy::RequestProxy* startedProxy() {
  Layer& l = layer();
  if (l.starting.valid()) l.proxy = l.starting.get();
  return l.proxy.get();
}

// Tags each request of one page with its browser and frame, in a header the page may send without a
// CORS preflight; the proxy reads and strips it. Page interceptors run on the UI thread.
class PageInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  PageInterceptor(int browserId, NavigationFrames frames, QObject* parent)
      : QWebEngineUrlRequestInterceptor(parent), browserId_(browserId), frames_(std::move(frames)) {}

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return;
    Registry& registry = layer().registry;
    int64_t frameId = 0;
    cefproxy::RequestKind kind = cefproxy::RequestKind::kResource;
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame) {
      if (frames_.subFrameNavigation) {
        frameId = frames_.subFrameNavigation(info.requestUrl().toString(QUrl::FullyEncoded).toStdString());
      }
      if (frameId == 0) frameId = registry.mainFrameOf(browserId_);
      kind = cefproxy::RequestKind::kSubDocument;
    } else {
      if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
        if (frames_.mainFrameNavigation) frames_.mainFrameNavigation();
        kind = cefproxy::RequestKind::kMainDocument;
      }
      frameId = registry.mainFrameOf(browserId_);
    }
    info.setHttpHeader("Content-Language",
                       QByteArray::fromStdString(cefproxy::MakeRequestTag(browserId_, frameId, kind)));
  }

 private:
  const int browserId_;
  const NavigationFrames frames_;
};

}  // namespace

void StartRequestLayer(const std::string& proxyServer, bool noProxy) {
  Layer& l = layer();
  if (l.started) return;
  l.started = true;
  CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
  cefproxy::ProxySettings settings;
  settings.unresolvableHosts = cefproxy::UnresolvableHostsOf(line->GetSwitchValue("host-resolver-rules").ToString());
  // The programs' shared data folder; the proxy starts before the application object names the program,
  // and the shared folder does not depend on it.
  settings.keyFile = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
                     "/DTClass/browser/requestlayer.key";
  // The browser library's local error page, which the library also loads into failed sub-frames itself.
  settings.localErrorPageUrl = "http://browserview-local/local_loadError.html";
  auto proxy = std::make_unique<cefproxy::RequestProxy>(&l.registry, settings);
  cefproxy::UpstreamProxy upstream;
  if (!noProxy) {
    // "host:port" or "http://host:port"; only a plain HTTP proxy can carry the proxy's requests.
    std::string server = proxyServer;
    if (server.empty()) {
      const char* system = std::getenv("http_proxy");
      if (system) server = system;
    }
    const size_t slash = server.find('/', server.find("://") == std::string::npos ? 0 : server.find("://") + 3);
    if (slash != std::string::npos) server.erase(slash);
    const size_t scheme = server.find("://");
    if (scheme != std::string::npos) server.erase(0, scheme + 3);
    const size_t colon = server.rfind(':');
    if (!server.empty() && colon != std::string::npos) {
      upstream.host = server.substr(0, colon);
      upstream.port = static_cast<uint16_t>(std::atoi(server.c_str() + colon + 1));
    } else if (!server.empty()) {
      upstream.host = server;
      upstream.port = 80;
    }
  }
  proxy->SetUpstream(upstream);
  proxy->ReadEnvironment();
  // Chromium takes its proxy from the command line only when Qt leaves the choice to the system.
  QNetworkProxyFactory::setUseSystemConfiguration(true);
  l.starting = std::async(std::launch::async, [proxy = std::move(proxy)]() mutable {
    return proxy->Start() ? std::move(proxy) : nullptr;
  });
}

bool AwaitRequestLayer() { return startedProxy() != nullptr; }

void StopRequestLayer() {
  Layer& l = layer();
  if (cefproxy::RequestProxy* proxy = startedProxy()) proxy->Stop();
  l.proxy.reset();
  l.started = false;
}

std::vector<std::string> RequestLayerEngineArguments() {
  cefproxy::RequestProxy* proxy = startedProxy();
  if (!proxy) return {};
  std::vector<std::string> arguments = {"--proxy-server=http://127.0.0.1:" + std::to_string(proxy->port()),
                                        // Without it Chromium sends loopback hosts straight to the server,
                                        // past every hook.
                                        "--proxy-bypass-list=<-loopback>"};
  // Secure pages are answered by the proxy with the install's key, which Chromium trusts by its hash
  // alone; every server behind it is verified by the proxy.
  const std::string spki = proxy->spkiHash();
  if (!spki.empty()) arguments.push_back("--ignore-certificate-errors-spki-list=" + spki);
  return arguments;
}

void RegisterBrowserForRequests(CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client,
                                CefRefPtr<CefFrame> mainFrame) {
  Registry& registry = layer().registry;
  std::lock_guard<std::mutex> lock(registry.mutex);
  BrowserEntry& entry = registry.browsers[browser->GetIdentifier()];
  entry.browser = browser;
  entry.client = client;
  entry.mainFrame = mainFrame;
}

void RegisterFrameForRequests(int browserId, CefRefPtr<CefFrame> frame) {
  Registry& registry = layer().registry;
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto found = registry.browsers.find(browserId);
  if (found != registry.browsers.end() && frame) found->second.frames[frame->GetIdentifier()] = frame;
}

void ForgetFrameForRequests(int browserId, int64_t frameId) {
  Registry& registry = layer().registry;
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto found = registry.browsers.find(browserId);
  if (found != registry.browsers.end()) found->second.frames.erase(frameId);
}

void ForgetBrowserForRequests(int browserId) {
  Registry& registry = layer().registry;
  BrowserEntry gone;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.browsers.find(browserId);
    if (found == registry.browsers.end()) return;
    gone = std::move(found->second);
    registry.browsers.erase(found);
  }
}

void AttachEnginePage(QWebEnginePage* page) {
  QObject::connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
                   [](const QUrl&, QAuthenticator* authenticator, const QString& proxyHost) {
                     cefproxy::RequestProxy* proxy = startedProxy();
                     // Only our own proxy gets our credentials.
                     if (!proxy || proxyHost != QLatin1String("127.0.0.1")) return;
                     authenticator->setUser(QString::fromStdString(proxy->user()));
                     authenticator->setPassword(QString::fromStdString(proxy->password()));
                   });
}

void AttachRequestLayer(QWebEnginePage* page, int browserId, NavigationFrames frames) {
  page->setUrlRequestInterceptor(new PageInterceptor(browserId, std::move(frames), page));
  AttachEnginePage(page);
}

int TakeRequestLayerLoadError(int browserId, const std::string& url) {
  cefproxy::RequestProxy* proxy = startedProxy();
  return proxy ? proxy->TakeLoadError(browserId, url) : 0;
}

}  // namespace cefstandin
