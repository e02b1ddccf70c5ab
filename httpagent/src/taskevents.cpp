/*
 * Builds each transfer task event as an indented JSON text. Each builder fills a Poco JSON object
 * with an "event" name, the task id and that event's own fields, then hands it to
 * platform::indentedJson. The download percent is computed on its own so that it is guarded
 * against a zero total and clamped.
 */
#include "taskevents.h"

#include "platform/pocojson.h"

#include <Poco/JSON/Object.h>

#include <algorithm>

namespace httpagent {

double downloadPercent(int64_t received, int64_t total) {
  // A total of 0 means unknown, and returning 0 here avoids a division by zero.
  if (total == 0) return 0.0;
  // For example, 50 of 200 gives 25.0, and 300 of 200 clamps to 100.0.
  return std::clamp(static_cast<double>(received) * 100.0 / static_cast<double>(total), 0.0, 100.0);
}

std::string startedEvent(int taskId) {
  Poco::JSON::Object event;
  event.set("event", "started");
  event.set("taskId", taskId);
  return platform::indentedJson(Poco::Dynamic::Var(event));
}

std::string downloadProgressEvent(int taskId, int64_t received, int64_t total) {
  Poco::JSON::Object event;
  event.set("event", "progress");
  event.set("progress", downloadPercent(received, total));
  event.set("taskId", taskId);
  return platform::indentedJson(Poco::Dynamic::Var(event));
}

std::string uploadProgressEvent(int taskId, int64_t sent, int64_t total) {
  Poco::JSON::Object event;
  event.set("event", "progress");
  // The cast makes the Var hold a 64-bit integer, so large byte counts are written whole.
  event.set("sent", static_cast<Poco::Int64>(sent));
  event.set("taskId", taskId);
  event.set("total", static_cast<Poco::Int64>(total));
  return platform::indentedJson(Poco::Dynamic::Var(event));
}

std::string finishedEvent(int taskId, bool success, int errNo, const std::string& errMsg) {
  Poco::JSON::Object event;
  if (success) {
    event.set("event", "finished");
  } else {
    event.set("errMsg", errMsg);
    event.set("errNo", errNo);
    event.set("event", "failed");
  }
  event.set("taskId", taskId);
  return platform::indentedJson(Poco::Dynamic::Var(event));
}

}  // namespace httpagent
