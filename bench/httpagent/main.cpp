// Request round trips through httpagent's AsyncHttpRequest against the same requests through a plain
// Poco::Net client that keeps its connections alive, both to one local service on loopback: one caller
// at a time and eight callers together, over HTTP and over HTTPS (a local CA the core is told to trust).
// A third client shows what any asynchronous call costs here: the plain client's requests, each answer
// read on another thread and handed back to its waiting caller (the least an asynchronous call does).
// The three are measured in the same run, alternating, and the best of the rounds of each counts.
// Beside the rates: the processor time and the context switches of the whole process (callers, core and
// service) per round trip in that best round, which hold better than the rates on a busy machine and
// show what a thread hand-off costs.
//
//   bench_httpagent [round trips per measurement, default 2000] [rounds, default 3] [only the scenarios
//                   whose name holds this text]
#include "devservice/certificates.h"
#include "devservice/server.h"
#include "httpagent/httpagent.h"
#include "netkernel/netkernel.h"
#include "platform/tlsclient.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/StreamCopier.h>
#include <Poco/TemporaryFile.h>

#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBenchId = 11009;
constexpr int kConcurrentCallers = 8;
const char* const kBody = R"({"liveId":1,"role":1,"groupId":2})";
const char* const kReply = R"({"errNo":0,"data":{"seat":3,"name":"bench"}})";

// Waits for its answers the way the plain client waits for its replies. With processors to spare it
// stays awake for a moment first: the comparison is about the request's road, not about how soon the
// scheduler wakes a sleeping thread. Without (fewer than two processors per caller: one for the caller
// waiting awake, one for its request's worker and the service, which take turns), callers waiting awake
// would only take the processors the others need.
class WaitingCaller : public IXHttpNetworkEvent {
 public:
  explicit WaitingCaller(bool awakeFirst) : awakeFirst_(awakeFirst) {}

  void onHttpResponse(int, int errNo, const std::string&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (errNo != 0) ++failures_;
    answers_.fetch_add(1);
    if (sleeping_) changed_.notify_all();
  }
  void HttpLogging(int, const char*, ...) override {}

  void waitFor(int count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(awakeFirst_ ? 200 : 0);
    while (answers_.load() < count && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    std::unique_lock<std::mutex> lock(mutex_);
    sleeping_ = true;
    changed_.wait(lock, [&] { return answers_.load() >= count; });
    sleeping_ = false;
  }
  int failures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<int> answers_{0};
  bool sleeping_ = false;
  int failures_ = 0;
  const bool awakeFirst_;
};

int usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  return CPU_COUNT(&set);
}

// One caller's share of a measurement: count round trips, the failures counted into failures.
using Caller = std::function<void(int count, std::atomic<int>& failures)>;

// What the whole process (both sides of every round trip: callers, core, service) spent.
struct Cost {
  double cpuSeconds = 0;
  long switches = 0;  // context switches, voluntary (a wait) and not (the processor taken)

  static Cost now() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    Cost cost;
    cost.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    cost.switches = usage.ru_nvcsw + usage.ru_nivcsw;
    return cost;
  }
  Cost operator-(const Cost& other) const { return {cpuSeconds - other.cpuSeconds, switches - other.switches}; }
};

struct Measurement {
  double seconds = 1e300;
  Cost cost;
};

// Seconds for count round trips split among callers threads (one: on this thread), and their cost.
Measurement measure(const Caller& caller, int callers, int count, std::atomic<int>& failures) {
  const Cost before = Cost::now();
  const auto start = std::chrono::steady_clock::now();
  if (callers == 1) {
    caller(count, failures);
  } else {
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
      const int share = count / callers + (i < count % callers ? 1 : 0);
      threads.emplace_back([&, share] { caller(share, failures); });
    }
    for (auto& thread : threads) thread.join();
  }
  Measurement m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.cost = Cost::now() - before;
  return m;
}

Caller agentCaller(const std::string& url, int callers) {
  const bool awakeFirst = usableProcessors() >= 2 * callers;
  return [url, awakeFirst](int count, std::atomic<int>& failures) {
    WaitingCaller caller(awakeFirst);
    for (int i = 0; i < count; ++i) {
      AsyncHttpRequest(&caller, kBenchId, url, kBody, {{"lumuss", "bench"}}, true);
      caller.waitFor(i + 1);
    }
    failures += caller.failures();
  };
}

// One request of the plain client on its kept-alive session.
void sendPlainRequest(Poco::Net::HTTPClientSession& session, const std::string& body) {
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/bench", Poco::Net::HTTPMessage::HTTP_1_1);
  request.setKeepAlive(true);
  request.setContentType("application/json");
  request.setContentLength(static_cast<std::streamsize>(body.size()));
  request.set("Cookie", "lumuss=bench");
  std::ostream& out = session.sendRequest(request);
  out << body;
  out.flush();
}

bool receivePlainReply(Poco::Net::HTTPClientSession& session) {
  Poco::Net::HTTPResponse response;
  std::string reply;
  Poco::StreamCopier::copyToString(session.receiveResponse(response), reply);
  return response.getStatus() == 200 && reply == kReply;
}

std::unique_ptr<Poco::Net::HTTPClientSession> plainSession(uint16_t port, const Poco::Net::Context::Ptr& tls) {
  std::unique_ptr<Poco::Net::HTTPClientSession> session;
  if (tls) {
    session = std::make_unique<Poco::Net::HTTPSClientSession>("127.0.0.1", port, tls);
  } else {
    session = std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", port);
  }
  session->setKeepAlive(true);
  return session;
}

// A plain client's session whose replies another thread reads; its caller waits for each.
struct HandedBackSession {
  std::unique_ptr<Poco::Net::HTTPClientSession> session;
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool ok = false;
};

// One thread that reads the reply of every session whose request went out (epoll, one shot per request)
// and hands it back: the fewest hand-offs an asynchronous call can make, and none of the core's work.
class ReplyReader {
 public:
  ReplyReader() : epoll_(::epoll_create1(EPOLL_CLOEXEC)), stop_(::eventfd(0, EFD_CLOEXEC)) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = nullptr;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, stop_, &event);
    thread_ = std::thread([this] { run(); });
  }
  ~ReplyReader() {
    const uint64_t one = 1;
    if (::write(stop_, &one, sizeof(one)) != sizeof(one)) std::abort();
    thread_.join();
    ::close(stop_);
    ::close(epoll_);
  }
  ReplyReader(const ReplyReader&) = delete;
  ReplyReader& operator=(const ReplyReader&) = delete;

  // The request of the session is out: its reply is read when it comes.
  void expect(HandedBackSession& handed, bool first) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.ptr = &handed;
    ::epoll_ctl(epoll_, first ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, handed.session->socket().impl()->sockfd(), &event);
  }

 private:
  void run() {
    epoll_event events[kConcurrentCallers + 1];
    for (;;) {
      const int n = ::epoll_wait(epoll_, events, kConcurrentCallers + 1, -1);
      for (int i = 0; i < n; ++i) {
        if (!events[i].data.ptr) return;
        auto& handed = *static_cast<HandedBackSession*>(events[i].data.ptr);
        bool ok = false;
        try {
          ok = receivePlainReply(*handed.session);
        } catch (...) {
        }
        std::lock_guard<std::mutex> lock(handed.mutex);
        handed.done = true;
        handed.ok = ok;
        handed.answered.notify_one();
      }
    }
  }

  int epoll_;
  int stop_;
  std::thread thread_;
};

Caller handedBackCaller(const devservice::Server& server, Poco::Net::Context::Ptr tls, ReplyReader& reader) {
  const uint16_t port = server.port();
  return [port, tls, &reader](int count, std::atomic<int>& failures) {
    HandedBackSession handed;
    handed.session = plainSession(port, tls);
    const std::string body = kBody;
    for (int i = 0; i < count; ++i) {
      try {
        handed.done = false;
        sendPlainRequest(*handed.session, body);
      } catch (...) {
        failures += count - i;
        return;
      }
      reader.expect(handed, i == 0);
      std::unique_lock<std::mutex> lock(handed.mutex);
      handed.answered.wait(lock, [&] { return handed.done; });
      if (!handed.ok) ++failures;
    }
  };
}

// A plain client: one kept-alive session per caller, the request as the core sends it.
Caller plainCaller(const devservice::Server& server, Poco::Net::Context::Ptr tls) {
  const uint16_t port = server.port();
  return [port, tls](int count, std::atomic<int>& failures) {
    std::unique_ptr<Poco::Net::HTTPClientSession> session = plainSession(port, tls);
    const std::string body = kBody;
    for (int i = 0; i < count; ++i) {
      try {
        sendPlainRequest(*session, body);
        if (!receivePlainReply(*session)) ++failures;
      } catch (...) {
        ++failures;
      }
    }
  };
}

struct Outcome {
  Measurement agent;  // the best round of each client
  Measurement plain;
  Measurement floor;  // the plain client's requests answered on another thread
  int failures = 0;
};

Outcome compare(const Caller& agent, const Caller& plain, const Caller& floor, int callers, int count, int rounds) {
  Outcome outcome;
  std::atomic<int> failures{0};
  const int warmUp = std::max(callers * 10, count / 20);  // threads, connections
  for (const Caller* caller : {&agent, &plain, &floor}) measure(*caller, callers, warmUp, failures);
  for (int round = 0; round < rounds; ++round) {
    for (auto [caller, best] : {std::pair{&agent, &outcome.agent}, std::pair{&plain, &outcome.plain},
                                std::pair{&floor, &outcome.floor}}) {
      const Measurement m = measure(*caller, callers, count, failures);
      if (m.seconds < best->seconds) *best = m;
    }
  }
  outcome.failures = failures.load();
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(kConcurrentCallers, std::atoi(argv[1])) : 2000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string only = argc > 3 ? argv[3] : "";
  LumHandlerFactoryItem<LumHttpPostHandler> item(kBenchId, "BENCH");

  const std::string folder = Poco::TemporaryFile::tempName();
  const devservice::LocalCertificates certificates = devservice::makeLocalCertificates(folder);
  ::setenv(platform::kExtraCaFileVariable, certificates.caFile.c_str(), 1);
  NetKernel::Initialize();

  devservice::Server plainServer;
  devservice::Server tlsServer;
  for (devservice::Server* server : {&plainServer, &tlsServer}) {
    server->respond("POST", "/bench", devservice::Response::json(kReply));
  }
  plainServer.start();
  devservice::TlsFiles tls{certificates.certificateFile, certificates.privateKeyFile};
  tlsServer.start(0, &tls);

  // The plain client's TLS settings, made once as the core makes its own once per start.
  const Poco::Net::Context::Ptr plainTls = platform::clientTlsContext();
  struct Scenario {
    const char* name;
    devservice::Server* server;
    bool tls;
    int callers;
  };
  const Scenario scenarios[] = {
      {"http, one caller", &plainServer, false, 1},
      {"http, 8 callers", &plainServer, false, kConcurrentCallers},
      {"https, one caller", &tlsServer, true, 1},
      {"https, 8 callers", &tlsServer, true, kConcurrentCallers},
  };
  std::printf("round trips per measurement: %d, best of %d rounds; plain client: Poco::Net, kept-alive; "
              "handed back: the plain client's answers read on another thread\n", count, rounds);
  std::printf("%-18s %12s %10s %7s %13s %7s %8s %23s %20s\n", "", "httpagent /s", "plain /s", "ratio",
              "handed back/s", "ratio", "failures", "cpu us (a / p / h)", "switches (a / p / h)");
  int failures = 0;
  ReplyReader reader;
  for (const Scenario& s : scenarios) {
    if (std::string(s.name).find(only) == std::string::npos) continue;
    const Poco::Net::Context::Ptr tls = s.tls ? plainTls : nullptr;
    const Outcome outcome = compare(agentCaller(s.server->baseUrl() + "/bench", s.callers), plainCaller(*s.server, tls),
                                    handedBackCaller(*s.server, tls, reader), s.callers, count, rounds);
    const auto rate = [&](const Measurement& m) { return count / m.seconds; };
    const auto cpu = [&](const Measurement& m) { return m.cost.cpuSeconds * 1e6 / count; };
    const auto switches = [&](const Measurement& m) { return double(m.cost.switches) / count; };
    std::printf("%-18s %12.1f %10.1f %7.3f %13.1f %7.3f %8d %7.1f /%6.1f /%6.1f %6.1f /%5.1f /%5.1f\n", s.name,
                rate(outcome.agent), rate(outcome.plain), rate(outcome.agent) / rate(outcome.plain),
                rate(outcome.floor), rate(outcome.floor) / rate(outcome.plain), outcome.failures, cpu(outcome.agent),
                cpu(outcome.plain), cpu(outcome.floor), switches(outcome.agent), switches(outcome.plain),
                switches(outcome.floor));
    std::fflush(stdout);
    failures += outcome.failures;
  }
  std::printf("connections accepted: http %llu, https %llu\n",
              static_cast<unsigned long long>(plainServer.acceptedConnections()),
              static_cast<unsigned long long>(tlsServer.acceptedConnections()));
  HttpAgent::Uninitialize();
  plainServer.stop();
  tlsServer.stop();
  return failures ? 1 : 0;
}
