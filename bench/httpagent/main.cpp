// Request round trips through httpagent's AsyncHttpRequest against the same N through a plain
// Poco::Net client, both to one local service on loopback, one request at a time. Both open a fresh
// connection per request, as the network core does.
//
//   bench_httpagent [round trips, default 500]
#include "devservice/server.h"
#include "httpagent/httpagent.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

constexpr int kBenchId = 11009;
const char* const kBody = R"({"liveId":1,"role":1,"groupId":2})";
const char* const kReply = R"({"errNo":0,"data":{"seat":3,"name":"bench"}})";

class WaitingCaller : public IXHttpNetworkEvent {
 public:
  void onHttpResponse(int, int errNo, const std::string&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++answers_;
    if (errNo != 0) ++failures_;
    changed_.notify_all();
  }
  void HttpLogging(int, const char*, ...) override {}

  void waitFor(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return answers_ >= count; });
  }
  int failures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int answers_ = 0;
  int failures_ = 0;
};

double seconds(std::chrono::steady_clock::duration span) { return std::chrono::duration<double>(span).count(); }

double runAgent(const std::string& url, int count, int& failures) {
  WaitingCaller caller;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    AsyncHttpRequest(&caller, kBenchId, url, kBody, {{"lumuss", "bench"}}, true);
    caller.waitFor(i + 1);
  }
  failures = caller.failures();
  return seconds(std::chrono::steady_clock::now() - start);
}

double runPlain(uint16_t port, int count, int& failures) {
  failures = 0;
  const std::string body = kBody;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    Poco::Net::HTTPClientSession session("127.0.0.1", port);
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/bench", Poco::Net::HTTPMessage::HTTP_1_1);
    request.setKeepAlive(false);
    request.setContentType("application/json");
    request.setContentLength(static_cast<std::streamsize>(body.size()));
    request.set("Cookie", "lumuss=bench");
    session.sendRequest(request) << body;
    Poco::Net::HTTPResponse response;
    std::string reply;
    Poco::StreamCopier::copyToString(session.receiveResponse(response), reply);
    if (response.getStatus() != 200 || reply != kReply) ++failures;
  }
  return seconds(std::chrono::steady_clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  LumHandlerFactoryItem<LumHttpPostHandler> item(kBenchId, "BENCH");
  devservice::Server server;
  server.respond("POST", "/bench", devservice::Response::json(kReply));
  server.start();

  int agentFailures = 0;
  int plainFailures = 0;
  runAgent(server.baseUrl() + "/bench", 20, agentFailures);  // warm-up: threads, first connections
  const double agent = runAgent(server.baseUrl() + "/bench", count, agentFailures);
  const double plain = runPlain(server.port(), count, plainFailures);
  server.stop();

  const double agentRate = count / agent;
  const double plainRate = count / plain;
  std::printf("round trips:                 %d (one at a time, fresh connection each)\n", count);
  std::printf("httpagent AsyncHttpRequest:  %8.3f s  %9.1f per second  (%d failed)\n", agent, agentRate, agentFailures);
  std::printf("plain Poco::Net client:      %8.3f s  %9.1f per second  (%d failed)\n", plain, plainRate, plainFailures);
  std::printf("ratio httpagent / plain:     %8.3f\n", agentRate / plainRate);
  HttpAgent::Uninitialize();
  return agentFailures || plainFailures ? 1 : 0;
}
