#include "nettask.h"

#include "httpexchange.h"
#include "taskfailure.h"
#include "workerpool.h"

namespace netkernel {
namespace {

constexpr size_t kMaxReplyInMemory = 64u * 1024u * 1024u;
constexpr int64_t kUnknownTotalStep = 1024 * 1024;
// The longest line the event's log gets: a redirect's whole target.
constexpr size_t kLongestEventLine = 8192;

}  // namespace

TaskEvent::~TaskEvent() { delete event_; }

NetTask::NetTask(int id, ConnectionSettings settings, IXAsyncHttpEvent* event, TaskHooks hooks)
    : control_(id), settings_(std::move(settings)), hooks_(hooks), event_(event, hooks_.quiet) {}

void NetTask::run() {
  try {
    execute();
  } catch (...) {
    // execute() answers every failure itself; nothing may leave a worker thread.
  }
  if (!ended_) end("ended");
  WorkerPool::jobWindingDown();  // what remains is freeing the task and its event object
}

void NetTask::log(int level, const std::string& text) const {
  if (hooks_.owner && logs(level)) hooks_.owner->taskLog(level, "task " + std::to_string(id()) + " " + text);
}

std::function<void(const std::string&)> NetTask::eventLog() {
  // A line may name what a peer sent (a redirect's target).
  return [this](const std::string& line) {
    const std::string shown = platform::printableText(line, kLongestEventLine);
    event_.call([&](IXAsyncHttpEvent& e) { e.onHttpLog(shown); });
  };
}

void NetTask::end(const std::string& outcome) {
  if (ended_) return;
  ended_ = true;
  if (hooks_.owner) hooks_.owner->taskEnded(id());
  log(0, outcome);
}

void NetTask::checkStopped() const {
  if (control_.stopped()) throw TaskFailure::cancelled();
}

DeadlineWatch::Guard NetTask::limitWholeTime(int ms) {
  if (!hooks_.deadlines || ms <= 0) return {};
  return {*hooks_.deadlines, control_, DeadlineWatch::Clock::now() + std::chrono::milliseconds(ms)};
}

void ProgressReporter::report(int64_t done) {
  lastReported_ = done;
  event_.call([&](IXAsyncHttpEvent& event) { event.onProgress(taskId_, done, total_); });
}

void ProgressReporter::advance(int64_t done) {
  const int64_t step = total_ > 0 ? (done >= total_ ? 100 : done * 100 / total_) : done / kUnknownTotalStep;
  if (step == lastStep_) return;
  lastStep_ = step;
  report(done);
}

void ProgressReporter::finish(int64_t done) {
  if (done != lastReported_) report(done);
}

std::string readWholeBody(HttpExchange& exchange, const TaskControl& control) {
  std::string body;
  char buffer[16384];
  for (;;) {
    size_t n = exchange.body().read(buffer, sizeof(buffer));
    if (n == 0) break;
    if (body.size() + n > kMaxReplyInMemory) throw TaskFailure(XHttpErrorProtocol, "Reply too large");
    body.append(buffer, n);
  }
  // The end of a body that runs to the close is also where a stop or the whole-time limit shut the socket.
  if (control.stopped()) throw TaskFailure::cancelled();
  if (control.expired()) throw TaskFailure::timeout();
  exchange.finish();  // the connection serves the next request while this one's answer is delivered
  return body;
}

}  // namespace netkernel
