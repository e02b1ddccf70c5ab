#include "httpexchange.h"
#include "nettask.h"
#include "platform/printabletext.h"
#include "taskfailure.h"

namespace netkernel {

RequestTask::RequestTask(int id, ConnectionSettings settings, IXAsyncHttpEvent* event, TaskHooks hooks,
                         std::string method, std::string url, std::string body, XHttpRequestOptions options)
    : NetTask(id, std::move(settings), event, hooks), method_(std::move(method)),
      url_(std::move(url)), body_(std::move(body)), options_(std::move(options)) {}

// How a request ended, kept while the exchange and its watch are taken down, so that the final callback
// is the task's last work: a caller that sends its next request from it finds this worker free at once.
struct RequestTask::Outcome {
  bool success = false;
  int code = 0;        // failure: the status or the core's error number
  std::string text;    // success: the reply body; failure: the reason
  std::string contentType;
};

void RequestTask::execute() {
  Outcome outcome = exchange();
  if (outcome.success) {
    event().call([&](IXAsyncHttpEvent& e) { e.onHttpSuccess(url_, outcome.text, outcome.text.size(), outcome.contentType); });
  } else {
    event().call([&](IXAsyncHttpEvent& e) { e.onHttpFailed(outcome.code, outcome.text); });
  }
}

RequestTask::Outcome RequestTask::exchange() {
  if (logs(0)) log(0, method_ + " " + url_ + " (mode " + std::to_string(options_.mode) + ")");
  Outcome outcome;
  const DeadlineWatch::Guard wholeTime = limitWholeTime(settings().maxRequestTimeMs);
  HttpExchange exchange(control(), settings(), options_, eventLog());
  try {
    checkStopped();
    static const std::string json = "application/json";
    OutgoingBody body{options_.contentType.empty() ? json : options_.contentType,
                      static_cast<int64_t>(body_.size()),
                      [this](std::ostream& out) { out.write(body_.data(), static_cast<std::streamsize>(body_.size())); }};
    exchange.send(method_, url_, method_ == "POST" ? &body : nullptr);
    const int status = exchange.response().getStatus();
    if (status < 200 || status > 299) {
      outcome.code = status;
      outcome.text = platform::printableText(exchange.response().getReason());
      end(logs(0) ? "failed: " + std::to_string(status) + " " + outcome.text : std::string());
      return outcome;
    }
    outcome.text = readWholeBody(exchange, control());
    outcome.contentType = exchange.contentType();
    outcome.success = true;
    end(logs(0) ? "done: " + std::to_string(status) : std::string());
  } catch (...) {
    const TaskFailure failure = control().expired() && !control().stopped()
                                    ? TaskFailure::timeout()
                                    : currentFailure(control().stopped(), exchange.connected());
    outcome = Outcome();
    outcome.code = failure.code();
    // Its text may carry a peer's (a header field in a parser's or a TLS library's words).
    outcome.text = platform::printableText(failure.message());
    end("failed: " + outcome.text);
  }
  return outcome;
}

}  // namespace netkernel
