#pragma once

#include "httpagent/export.h"
#include "httpagent/ixhttpnetworkevent.h"
#include "httpagent/lumhandlerfactory.h"
#include "httpagent/lumhttphandler.h"
#include "netkernel/asynchttp.h"

#include <string>
#include <unordered_map>

// httpagent's entry points. None throws; answers come through the caller's IXHttpNetworkEvent on the
// network core's threads. The event object must outlive the request or transfer it was given to.
extern "C" {

// Sends a request with the handler registered for handlerId. No handler: nothing happens, no answer.
HTTPAGENT_API void AsyncHttpRequest(IXHttpNetworkEvent* event, int handlerId, const std::string& url,
                                    const std::string& params,
                                    const std::unordered_map<std::string, std::string>& cookies, bool flag);
// Start a download or upload task: its id, or 0 when the id has no handler, its class does not transfer,
// or no event object is given.
HTTPAGENT_API int StartDownload(IXHttpNetworkEvent* event, int handlerId, const std::string& url,
                                const std::string& saveDir, const std::string& fileName, const std::string& extraJson);
HTTPAGENT_API int StartUpload(IXHttpNetworkEvent* event, int handlerId, const std::string& url,
                              const std::string& filePath, const std::string& optionsJson);
// Stop a task: the core's result (0 stopped, -1 unknown or already ended).
HTTPAGENT_API int StopDownload(int taskId);
HTTPAGENT_API int StopUpload(int taskId);
// Passed to the core's proxy setting and log hook.
HTTPAGENT_API int SetProxy(const std::string& host, int port);
HTTPAGENT_API int AsyncHttpLog(XNetLogHook hook, void* context, int minLevel, int flags);

}  // extern "C"

namespace HttpAgent {

HTTPAGENT_API void Initialize();
HTTPAGENT_API void Uninitialize();

}  // namespace HttpAgent
