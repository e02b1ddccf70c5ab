#pragma once

#include "httpagent/export.h"

#include <string>

// What httpagent's callers implement to receive the answers of their requests and transfers. Called on
// the network core's threads; implementations move the answer to their own thread.
class HTTPAGENT_API IXHttpNetworkEvent {
 public:
  virtual ~IXHttpNetworkEvent() = default;

  // The answer of one request, or one event of a transfer: the handler (request) id, 0 or an error
  // number, and a UTF-8 text.
  virtual void onHttpResponse(int handlerId, int errNo, const std::string& data) = 0;
  // A printf-style log line; httpagent passes level 0.
  virtual void HttpLogging(int level, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
  // Never called by httpagent.
  virtual void onHttpUnusedNotify(int, int, int) {}
};
