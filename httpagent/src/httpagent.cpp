/*
 * Exports the C entry points. The request, download and upload starts build a handler by id
 * through startWithHandler, which frees it unless a HandOverScope saw it handed to the network
 * core. The stop, proxy and log calls go straight to the core, and Initialize and Uninitialize
 * wrap the core's own. Every entry catches all exceptions and gives an empty result, -1 or nothing
 * instead.
 */
#include "httpagent/httpagent.h"

#include "handover.h"
#include "netkernel/netkernel.h"

#include <memory>

namespace {

// Runs start(handler) for a new handler of handlerId and frees the handler unless it was handed to the
// network core. Nothing escapes: a failure gives the empty result.
template <class Result, class Start>
Result startWithHandler(int handlerId, Result none, Start start) {
  try {
    std::unique_ptr<LumHttpHandler> handler(LumHandlerFactory::createHandler(handlerId));
    if (!handler) return none;
    // The scope must exist before start runs, so that the handler's sendGet, sendPost,
    // sendDownload or sendUpload marks this scope and not an outer one on the same thread.
    httpagent::HandOverScope scope;
    Result result = none;
    try {
      result = start(*handler);
    } catch (...) {
      // Even when start throws after the hand-over, the core already owns the handler, so it is
      // released rather than freed here.
      if (scope.handedOver()) handler.release();
      return none;
    }
    if (scope.handedOver()) handler.release();  // the core owns it now, and may already have freed it
    return result;
  } catch (...) {
    return none;
  }
}

}  // namespace

extern "C" {

void AsyncHttpRequest(IXHttpNetworkEvent* event, int handlerId, const std::string& url, const std::string& params,
                      const std::unordered_map<std::string, std::string>& cookies, bool flag) {
  // The 0 is only there to give the template a Result type; the lambda's return is ignored and the
  // export returns nothing.
  startWithHandler(handlerId, 0, [&](LumHttpHandler& handler) {
    handler.request(event, url, params, cookies, flag);
    return 0;
  });
}

int StartDownload(IXHttpNetworkEvent* event, int handlerId, const std::string& url, const std::string& saveDir,
                  const std::string& fileName, const std::string& extraJson) {
  // Without an event no handler is made at all and the export answers 0, the same as a failed
  // start.
  if (!event) return 0;
  return startWithHandler(handlerId, 0, [&](LumHttpHandler& handler) {
    return handler.httpDownload(event, url, saveDir, fileName, extraJson);
  });
}

int StartUpload(IXHttpNetworkEvent* event, int handlerId, const std::string& url, const std::string& filePath,
                const std::string& optionsJson) {
  if (!event) return 0;
  return startWithHandler(handlerId, 0, [&](LumHttpHandler& handler) {
    return handler.httpUpload(event, url, filePath, optionsJson);
  });
}

int StopDownload(int taskId) {
  try {
    return GetAsyncHttpNetwork()->stop(taskId);
  } catch (...) {
    return -1;
  }
}

// Upload tasks are stopped through the same core call as downloads, by task id.
int StopUpload(int taskId) { return StopDownload(taskId); }

int SetProxy(const std::string& host, int port) {
  try {
    return GetAsyncHttpNetwork()->setProxy(host, port);
  } catch (...) {
    return -1;
  }
}

int AsyncHttpLog(XNetLogHook hook, void* context, int minLevel, int flags) {
  try {
    return GetAsyncHttpNetwork()->setLogHook(hook, context, minLevel, flags);
  } catch (...) {
    return -1;
  }
}

}  // extern "C"

namespace HttpAgent {

void Initialize() {
  try {
    NetKernel::Initialize();
  } catch (...) {
  }
}

void Uninitialize() {
  try {
    NetKernel::Uninitialize();
  } catch (...) {
  }
}

}  // namespace HttpAgent
