#pragma once

#include "cef/browser.h"
#include "cef/client.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWebEnginePage;

// The engine's request layer: the loopback proxy every page loads through (started with the engine),
// the registry of browsers and frames the proxy attributes requests to, and what the pages need to use
// it (the tag of each request, the proxy's credentials, Chromium's switches).
namespace cefstandin {

// Starts the proxy once, on a thread of its own beside the caller's; the environment and the settings
// are read on the caller's thread first. The user's proxy becomes its upstream: proxyServer ("host:port" or "http://host:port")
// unless noProxy, else the system's ("http_proxy"). Every function below, on the caller's thread, takes
// the start's outcome first.
void StartRequestLayer(const std::string& proxyServer, bool noProxy);
// Takes the start's outcome: false when the proxy could not listen (or was never started).
bool AwaitRequestLayer();
void StopRequestLayer();
// Chromium's switches that send every request of the pages through the proxy, loopback hosts included;
// empty while the proxy does not run.
std::vector<std::string> RequestLayerEngineArguments();

// Browsers and frames as the proxy's threads see them.
void RegisterBrowserForRequests(CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client,
                                CefRefPtr<CefFrame> mainFrame);
void RegisterFrameForRequests(int browserId, CefRefPtr<CefFrame> frame);
void ForgetFrameForRequests(int browserId, int64_t frameId);
void ForgetBrowserForRequests(int browserId);

// What the browser tells the request layer of its frames as their navigations begin (UI thread): the
// frame a sub-frame's navigation to the URL is for, and that a navigation of the main frame begins.
struct NavigationFrames {
  std::function<int64_t(const std::string& url)> subFrameNavigation;
  std::function<void()> mainFrameNavigation;
};

// The page's requests carry their browser and frame to the proxy; the page answers the proxy's
// authentication request with the credentials of this start.
void AttachRequestLayer(QWebEnginePage* page, int browserId, NavigationFrames frames);

// The network error the proxy met for the browser's load of that URL (taken once); 0 when none.
int TakeRequestLayerLoadError(int browserId, const std::string& url);

}  // namespace cefstandin
