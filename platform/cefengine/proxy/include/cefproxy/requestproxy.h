#pragma once

#include "cef/browser.h"
#include "cef/request_handler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The forward proxy the engine's pages load through: it listens on 127.0.0.1 only, demands the
// credentials made at its start, runs every tagged request through its page's request hooks, answers from
// the hooks' resource handlers or from the network (pooled upstream connections), and remembers the exact
// network error of a failed load.
namespace cefproxy {

// The page a tagged request belongs to: its browser, the frame it is attributed to and the hooks.
struct PageTarget {
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefFrame> frame;
  CefRefPtr<CefRequestHandler> handler;
};

// Finds the page of a tag and hears of failed loads. Called from the proxy's connection threads.
class ProxyRouter {
 public:
  virtual ~ProxyRouter() = default;
  // No handler in the result: the request goes out without hooks.
  virtual PageTarget TargetForTag(const std::string& tag) = 0;
  // A request of that browser failed with Chromium's error number (ERR_CONNECTION_REFUSED = -102, ...).
  virtual void OnLoadFailed(int browserId, const std::string& url, int netError) { (void)browserId, (void)url, (void)netError; }
};

// Where the proxy's own requests go: straight to the server, or through the proxy the user configured.
struct UpstreamProxy {
  std::string host;  // empty: direct
  uint16_t port = 0;
};

struct ProxySettings {
  int connectTimeoutMs = 15000;
  int receiveTimeoutMs = 30000;
  // How long a page's kept connection may stay silent between two requests.
  int clientIdleTimeoutMs = 60000;
  // How long a new connection may take to send its first request head.
  int headTimeoutMs = 5000;
  // How many connections may wait for their first head at once; a further one ends the longest waiting,
  // so that silent connections never hold the threads the engine's requests need.
  int maxConnectionsWithoutHead = 16;
  // How long the request hooks may take on the IO thread before the request fails.
  int hookTimeoutMs = 30000;
  // The largest request body taken in (bodies are read whole, as the hooks see them).
  int64_t maxRequestBody = 64 * 1024 * 1024;
  // Host patterns that resolve to nothing, as Chromium's "host-resolver-rules" maps them ("MAP <pattern>
  // ~NOTFOUND"; "*" stands for any text): the proxy resolves names in Chromium's stead.
  std::vector<std::string> unresolvableHosts;
  // The file of the key secure pages are answered with (made there at the first start). Empty: secure
  // pages pass through as bytes, past every hook.
  std::string keyFile;
  // The proxy's own page for a sub-frame document that could not be loaded (an http URL on a host name
  // of one label, which never reaches the network); the failed request is redirected there. Empty: the
  // sub-frame's connection just closes.
  std::string localErrorPageUrl;
};

// The patterns of the "MAP <pattern> ~NOTFOUND" rules of a host-resolver-rules text.
std::vector<std::string> UnresolvableHostsOf(const std::string& hostResolverRules);

// What a tagged request loads: a resource of a document, or the document of the main frame or of a
// sub-frame.
enum class RequestKind { kResource, kMainDocument, kSubDocument };

// The tag the interceptor puts in "Content-Language" (a header a page may send without a CORS preflight),
// and its parts. "lum-<browser>-<frame>", with "-m" (main-frame document) or "-s" (sub-frame document).
std::string MakeRequestTag(int browserId, int64_t frameId, RequestKind kind = RequestKind::kResource);
bool ParseRequestTag(const std::string& tag, int* browserId, int64_t* frameId, RequestKind* kind = nullptr);

class RequestProxy {
 public:
  RequestProxy(ProxyRouter* router, ProxySettings settings = ProxySettings());
  ~RequestProxy();
  RequestProxy(const RequestProxy&) = delete;
  RequestProxy& operator=(const RequestProxy&) = delete;

  // Reads what the start takes from the environment (where the servers' authorities are, the TLS
  // library's configuration) on the caller's thread, so that Start may then run on another thread while
  // the caller's changes the environment. Start does it itself when it was not called.
  void ReadEnvironment();
  // Listens on 127.0.0.1 at a free port with fresh credentials. False when no port could be had.
  bool Start();
  // Ends the listener and every connection; waits for their threads.
  void Stop();

  uint16_t port() const;
  // The credentials of this start; the engine answers the proxy's authentication request with them.
  std::string user() const;
  std::string password() const;
  // The hash Chromium pins the proxy's key by ("ignore-certificate-errors-spki-list"); empty when secure
  // pages are not answered by the proxy.
  std::string spkiHash() const;

  void SetUpstream(const UpstreamProxy& upstream);

  // The error recorded for the browser's last failed load of that URL, 0 when none; taken once.
  int TakeLoadError(int browserId, const std::string& url);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace cefproxy
