// Task ids, stopping requests, the core's uninitialise, the events' lifetime and the log hook.
#include "devservice/fullbacklog.h"
#include "devservice/server.h"
#include "devservice/tricklingend.h"
#include "netkernel/netkernel.h"
#include "recordingevent.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using devservice::Response;
using devservice::Server;

namespace {

Response stalled() {
  Response response;
  response.stall = true;
  return response;
}

TEST(NetKernelLifecycle, TaskIdsArePositiveAndUnique) {
  Server server;
  server.respond("", "/a", Response::json("{}"));
  server.start();
  std::set<int> ids;
  std::vector<std::shared_ptr<TaskRecord>> records;
  for (int i = 0; i < 20; ++i) {
    auto [record, event] = recordedEvent();
    int id = i % 2 ? GetAsyncHttpNetwork()->get(server.baseUrl() + "/a", event, {})
                   : GetAsyncHttpNetwork()->post(server.baseUrl() + "/a", "{}", event, {});
    EXPECT_GT(id, 0);
    ids.insert(id);
    records.push_back(record);
  }
  EXPECT_EQ(ids.size(), 20u);
  for (auto& record : records) {
    ASSERT_TRUE(record->waitDeleted());
    EXPECT_EQ(record->finals, 1);
    EXPECT_EQ(record->final, TaskRecord::Final::Success);
  }
}

// Callers on threads of their own, each sending its next request once it has the answer to the last, as
// the program's views do: every request ends exactly once with its own caller's reply, also when fewer
// workers than callers may run at once and the others' requests wait for a free one.
TEST(NetKernelLifecycle, CallersAtOnceEachGetTheirOwnAnswersOnce) {
  constexpr int kCallers = 8;
  constexpr int kRequestsEach = 25;
  Server server;
  for (int i = 0; i < kCallers; ++i) {
    server.respond("POST", "/caller" + std::to_string(i), Response::json("{\"caller\":" + std::to_string(i) + "}"));
  }
  server.start();
  for (const int workers : {8, 3}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    ASSERT_EQ(GetAsyncHttpNetwork()->setMaxThreads(workers), 0);
    std::atomic<int> wrong{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
      callers.emplace_back([&, i] {
        const std::string path = "/caller" + std::to_string(i);
        const std::string reply = "{\"caller\":" + std::to_string(i) + "}";
        for (int n = 0; n < kRequestsEach; ++n) {
          auto [record, event] = recordedEvent();
          GetAsyncHttpNetwork()->post(server.baseUrl() + path, "{}", event, {});
          if (!record->waitDeleted()) {
            ++wrong;  // a request that never ends: the next ones would wait behind it
            return;
          }
          std::lock_guard<std::mutex> lock(record->mutex);
          const bool own = record->finals == 1 && record->final == TaskRecord::Final::Success &&
                           record->body == reply && record->url == server.baseUrl() + path;
          own ? ++answered : ++wrong;
        }
      });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(answered.load(), kCallers * kRequestsEach);
  }
  GetAsyncHttpNetwork()->setMaxThreads(8);
  for (int i = 0; i < kCallers; ++i) {
    EXPECT_EQ(server.requests("/caller" + std::to_string(i)).size(), 2u * kRequestsEach);
  }
}

TEST(NetKernelLifecycle, StoppingARunningOrQueuedRequestCancelsIt) {
  Server server;
  server.respond("GET", "/stall", stalled());
  server.start();
  ASSERT_EQ(GetAsyncHttpNetwork()->setMaxThreads(1), 0);

  auto [running, runningEvent] = recordedEvent();
  int runningId = GetAsyncHttpNetwork()->get(server.baseUrl() + "/stall", runningEvent, {});
  ASSERT_TRUE(server.waitForRequests("/stall", 1, std::chrono::seconds(10)));
  // The only worker is busy: this one waits in the queue.
  auto [queued, queuedEvent] = recordedEvent();
  int queuedId = GetAsyncHttpNetwork()->get(server.baseUrl() + "/stall", queuedEvent, {});

  EXPECT_EQ(GetAsyncHttpNetwork()->stop(queuedId), 0);
  EXPECT_EQ(GetAsyncHttpNetwork()->stop(runningId), 0);
  for (auto* record : {&running, &queued}) {
    ASSERT_TRUE((*record)->waitDeleted());
    EXPECT_EQ((*record)->finals, 1);
    EXPECT_EQ((*record)->code, XHttpErrorCancelled);
    EXPECT_EQ((*record)->message, "Cancelled");
  }
  EXPECT_EQ(server.requests("/stall").size(), 1u);  // the queued one never went out
  GetAsyncHttpNetwork()->setMaxThreads(8);
  EXPECT_EQ(GetAsyncHttpNetwork()->setMaxThreads(0), -1);
  server.releaseStalls();
}

// A recording event that also runs a piece of the case in its task's first log line, on the core's worker.
class EventWithLogHook : public RecordingEvent {
 public:
  EventWithLogHook(std::shared_ptr<TaskRecord> record, std::function<void()> atFirstLine)
      : RecordingEvent(std::move(record)), atFirstLine_(std::move(atFirstLine)) {}
  void onHttpLog(const std::string& text) override {
    RecordingEvent::onHttpLog(text);
    if (atFirstLine_) std::exchange(atFirstLine_, nullptr)();
  }

 private:
  std::function<void()> atFirstLine_;
};

// A stop acts on the task's own connection only. POCO closes a session's socket itself when an exchange
// fails inside it (here a TLS handshake whose server closes at once), and the number is free for the next
// connection of any thread while the task still holds its stop switch: the case stops the task just then,
// from the task's line "connect failed, attempt 2 of 2", after connections of its own have taken the lowest
// free numbers. Before, the stop shut down the one that had taken the closed socket's number.
TEST(NetKernelLifecycle, AStopNeverShutsDownAConnectionThatTookTheNumberOfTheTasksClosedSocket) {
  devservice::TricklingEnd closesAtOnce({"", "", std::chrono::milliseconds(100), false});
  Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
  std::vector<Poco::Net::StreamSocket> bystanders;
  std::atomic<int> task{0};
  bool stopped = false;
  auto record = std::make_shared<TaskRecord>();
  auto* event = new EventWithLogHook(record, [&] {
    for (int i = 0; i < 16; ++i) bystanders.emplace_back(listener.address());
    while (task.load() == 0) std::this_thread::yield();  // get() has returned by the time the TLS failed
    stopped = GetAsyncHttpNetwork()->stop(task.load()) == 0;
  });
  XHttpRequestOptions options;
  options.connectRetries = 1;
  task = GetAsyncHttpNetwork()->get("https://127.0.0.1:" + std::to_string(closesAtOnce.port()) + "/", event, options);
  ASSERT_TRUE(record->waitDeleted());
  EXPECT_TRUE(stopped);
  ASSERT_EQ(bystanders.size(), 16u);
  int shutDown = 0;
  for (const auto& bystander : bystanders) {
    pollfd probe{bystander.impl()->sockfd(), POLLIN | POLLRDHUP, 0};
    if (::poll(&probe, 1, 0) > 0) ++shutDown;  // the listener never sends: only a shutdown reads an end
  }
  EXPECT_EQ(shutDown, 0) << "connections of another thread shut down by the task's stop";
  EXPECT_EQ(record->code, XHttpErrorCancelled) << record->message;
}

TEST(NetKernelLifecycle, RequestsNeverWaitBehindTransfers) {
  Server server;
  server.respond("GET", "/stall", stalled());
  server.respond("POST", "/ok", Response::json("{}"));
  server.start();
  ASSERT_EQ(GetAsyncHttpNetwork()->setMaxThreads(1), 0);

  auto [download, downloadEvent] = recordedEvent();
  XHttpDownloadParam param;
  param.url = server.baseUrl() + "/stall";
  param.saveDir = ::testing::TempDir();
  param.fileName = "lifecycle-stalled.bin";
  param.options.receiveTimeoutMs = 120000;
  const int downloadId = GetAsyncHttpNetwork()->download(param, downloadEvent);
  ASSERT_TRUE(server.waitForRequests("/stall", 1, std::chrono::seconds(10)));

  // The one transfer worker is busy for as long as the server likes; the request still goes out.
  auto [request, requestEvent] = recordedEvent();
  GetAsyncHttpNetwork()->post(server.baseUrl() + "/ok", "{}", requestEvent, {});
  EXPECT_TRUE(request->waitDeleted(std::chrono::seconds(10)));
  EXPECT_EQ(request->final, TaskRecord::Final::Success);

  EXPECT_EQ(GetAsyncHttpNetwork()->stop(downloadId), 0);
  ASSERT_TRUE(download->waitDeleted());
  EXPECT_EQ(download->download.errNo, XHttpErrorCancelled);
  GetAsyncHttpNetwork()->setMaxThreads(8);
  server.releaseStalls();
}

TEST(NetKernelLifecycle, UninitializeEndsEveryTaskAndTheCoreStartsAgain) {
  Server server;
  server.respond("GET", "/stall", stalled());
  server.respond("POST", "/stall", stalled());
  Response slow;
  slow.contentType = "application/octet-stream";
  slow.generatedBytes = 10 * 1024 * 1024;
  slow.chunkSize = 8192;
  slow.chunkDelayMs = 20;
  server.respond("GET", "/slow", slow);
  server.respond("GET", "/ok", Response::json("{}"));
  server.start();

  std::vector<std::shared_ptr<TaskRecord>> records;
  for (int i = 0; i < 3; ++i) {
    auto [record, event] = recordedEvent();
    GetAsyncHttpNetwork()->get(server.baseUrl() + "/stall", event, {});
    records.push_back(record);
    auto [posted, postEvent] = recordedEvent();
    GetAsyncHttpNetwork()->post(server.baseUrl() + "/stall", "{}", postEvent, {});
    records.push_back(posted);
  }
  auto [download, downloadEvent] = recordedEvent();
  XHttpDownloadParam param;
  param.url = server.baseUrl() + "/slow";
  param.saveDir = ::testing::TempDir();
  param.fileName = "lifecycle-slow.bin";
  GetAsyncHttpNetwork()->download(param, downloadEvent);
  ASSERT_TRUE(download->waitForCall("progress"));
  ASSERT_TRUE(server.waitForRequests("/stall", 6, std::chrono::seconds(10)));

  NetKernel::Uninitialize();
  // Every task had its final callback and its event deleted before Uninitialize returned.
  for (auto& record : records) {
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_TRUE(record->deleted);
    EXPECT_EQ(record->finals, 1);
    EXPECT_EQ(record->code, XHttpErrorCancelled);
  }
  {
    std::lock_guard<std::mutex> lock(download->mutex);
    EXPECT_TRUE(download->deleted);
    EXPECT_EQ(download->download.errNo, XHttpErrorCancelled);
  }

  auto [after, afterEvent] = recordedEvent();
  GetAsyncHttpNetwork()->get(server.baseUrl() + "/ok", afterEvent, {});
  ASSERT_TRUE(after->waitDeleted());
  EXPECT_EQ(after->final, TaskRecord::Final::Success);
  server.releaseStalls();
}

// A stop, and Uninitialize, end at once a request whose connect the peer never answers (a listener whose
// queue is full: the system drops the connects to it), straight or through the proxy setting's tunnel, and
// the request ends as cancelled. Before, each waited out the connect time-out: POCO makes a session's
// socket inside its connect, where the stop switch could not reach it.
TEST(NetKernelLifecycle, AStopOrUninitializeEndsAConnectThePeerNeverAnswersAtOnce) {
  devservice::FullBacklog unanswered;
  const std::string at = "127.0.0.1:" + std::to_string(unanswered.port());
  const struct {
    const char* name;
    std::string url;
    bool proxied;
    bool uninitialize;
  } cases[] = {
      {"plain, stopped", "http://" + at + "/", false, false},
      {"TLS, stopped", "https://" + at + "/", false, false},
      {"through the proxy, stopped", "https://quiet.test/", true, false},
      {"plain, uninitialized", "http://" + at + "/", false, true},
      {"TLS through the proxy, uninitialized", "https://quiet.test/", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GetAsyncHttpNetwork()->setProxy(c.proxied ? "127.0.0.1" : "", c.proxied ? unanswered.port() : 0);
    XHttpRequestOptions options;
    options.connectTimeoutMs = 10000;
    auto [record, event] = recordedEvent();
    const int task = GetAsyncHttpNetwork()->get(c.url, event, options);
    ASSERT_GT(task, 0);
    ASSERT_TRUE(unanswered.waitForConnecting(1, std::chrono::seconds(10)));
    const auto began = std::chrono::steady_clock::now();
    if (c.uninitialize) {
      NetKernel::Uninitialize();
    } else {
      EXPECT_EQ(GetAsyncHttpNetwork()->stop(task), 0);
    }
    const bool ended = record->waitDeleted(std::chrono::seconds(20));
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    GetAsyncHttpNetwork()->setProxy("", 0);
    ASSERT_TRUE(ended);
    EXPECT_LT(waited.count(), 3000) << "ms waited";
    EXPECT_EQ(record->finals, 1);
    EXPECT_EQ(record->code, XHttpErrorCancelled) << record->message;
    EXPECT_EQ(record->message, "Cancelled");
  }
}

TEST(NetKernelLifecycle, AnEventThatIsNoLongerAliveGetsNoCallbacksButIsDeleted) {
  Server server;
  server.respond("GET", "/a", Response::json("{}"));
  server.start();
  auto [record, event] = recordedEvent();
  record->alive = false;
  GetAsyncHttpNetwork()->get(server.baseUrl() + "/a", event, {});
  ASSERT_TRUE(record->waitDeleted());
  EXPECT_TRUE(record->calls.empty());
  EXPECT_EQ(server.requests("/a").size(), 1u);
}

struct LogLines {
  std::mutex mutex;
  std::vector<std::string> lines;
};

void collect(int level, const char* text, void* context) {
  auto* log = static_cast<LogLines*>(context);
  std::lock_guard<std::mutex> lock(log->mutex);
  log->lines.push_back(std::to_string(level) + " " + text);
}

TEST(NetKernelLifecycle, TheLogHookGetsTheCoreLines) {
  Server server;
  server.respond("GET", "/logged", Response::json("{}"));
  server.start();
  LogLines log;
  ASSERT_EQ(GetAsyncHttpNetwork()->setLogHook(&collect, &log, 0, 0), 0);
  XHttpRequestOptions options;
  options.mode = 2;
  options.cookies = {{"lumuss", "never-logged"}};
  auto [record, event] = recordedEvent();
  int id = GetAsyncHttpNetwork()->get(server.baseUrl() + "/logged", event, options);
  ASSERT_TRUE(record->waitDeleted());
  GetAsyncHttpNetwork()->setLogHook(nullptr, nullptr, 0, 0);

  std::lock_guard<std::mutex> lock(log.mutex);
  const std::string task = "0 task " + std::to_string(id) + " ";
  EXPECT_EQ(log.lines, (std::vector<std::string>{task + "GET " + server.baseUrl() + "/logged (mode 2)", task + "done: 200"}));
}

}  // namespace
