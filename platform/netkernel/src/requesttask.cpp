#include "httpexchange.h"
#include "nettask.h"
#include "taskfailure.h"

namespace netkernel {

RequestTask::RequestTask(std::shared_ptr<TaskControl> control, ConnectionSettings settings, IXAsyncHttpEvent* event,
                         TaskHooks hooks, std::string method, std::string url, std::string body,
                         XHttpRequestOptions options)
    : NetTask(std::move(control), std::move(settings), event, std::move(hooks)), method_(std::move(method)),
      url_(std::move(url)), body_(std::move(body)), options_(std::move(options)) {}

void RequestTask::execute() {
  if (logs(0)) log(0, method_ + " " + url_ + " (mode " + std::to_string(options_.mode) + ")");
  const DeadlineWatch::Guard wholeTime = limitWholeTime(settings().maxRequestTimeMs);
  HttpExchange exchange(control(), settings(), options_, eventLog());
  try {
    checkStopped();
    OutgoingBody body{options_.contentType.empty() ? "application/json" : options_.contentType,
                      static_cast<int64_t>(body_.size()),
                      [this](std::ostream& out) { out.write(body_.data(), static_cast<std::streamsize>(body_.size())); }};
    exchange.send(method_, url_, method_ == "POST" ? &body : nullptr);
    const int status = exchange.response().getStatus();
    if (status < 200 || status > 299) {
      const std::string reason = exchange.response().getReason();
      end(logs(0) ? "failed: " + std::to_string(status) + " " + reason : std::string());
      event().call([&](IXAsyncHttpEvent& e) { e.onHttpFailed(status, reason); });
      return;
    }
    const std::string reply = readWholeBody(exchange, control());
    const std::string contentType = exchange.response().getContentType();
    end(logs(0) ? "done: " + std::to_string(status) : std::string());
    event().call([&](IXAsyncHttpEvent& e) { e.onHttpSuccess(url_, reply, reply.size(), contentType); });
  } catch (...) {
    const TaskFailure failure = control().expired() && !control().stopped()
                                    ? TaskFailure::timeout()
                                    : currentFailure(control().stopped(), exchange.connected());
    end("failed: " + failure.message());
    event().call([&](IXAsyncHttpEvent& e) { e.onHttpFailed(failure.code(), failure.message()); });
  }
}

}  // namespace netkernel
