// Pushed signals from the local service to an observer of the notification centre, through the whole
// classroom road (network core, pushchannel, the classroom's inbound filter, the centre on the GUI
// thread), against the same pushes read by a plain Poco WebSocket client on its own thread. Both run in
// this process, one after the other, each with at most `window` pushes on their way.
//
//   bench_pushchannel [pushes, default 100000] [window, default 64]
//
// Prints for each road the rate, the median and 99th-percentile delay from push to arrival and the
// number lost (which must be 0), and the ratios against the plain client. Diagnostic lines of the
// classroom are dropped, not written, so the road is measured without a log file.
#include "cnotificationcenter.h"
#include "devservice/longconnection.h"
#include "devservice/server.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "pushchannel/pushchannel.h"

#include <Poco/Buffer.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/WebSocket.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLiveId = 7;
constexpr int kWarmUp = 1000;
// How long a road may stay silent before what has not arrived counts as lost.
constexpr std::chrono::seconds kSilenceLimit(20);

// Arrivals of one road: the time of each push's arrival by its number (1..count), and the waits of the
// pusher for the window.
class Arrivals {
 public:
  explicit Arrivals(int count) : at_(static_cast<size_t>(count) + 1) {}

  void arrived(long long seq) {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (seq < 1 || seq >= static_cast<long long>(at_.size())) return;
    if (at_[static_cast<size_t>(seq)] != Clock::time_point()) {
      ++duplicates_;
      return;
    }
    at_[static_cast<size_t>(seq)] = now;
    ++count_;
    last_ = now;
    changed_.notify_all();
  }
  // Waits until at least count arrived; false when nothing arrived for kSilenceLimit.
  bool waitFor(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (count_ < count) {
      const int before = count_;
      changed_.wait_for(lock, kSilenceLimit, [&] { return count_ >= count; });
      if (count_ == before && count_ < count) return false;
    }
    return true;
  }
  int count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  int duplicates() {
    std::lock_guard<std::mutex> lock(mutex_);
    return duplicates_;
  }
  Clock::time_point at(size_t seq) {
    std::lock_guard<std::mutex> lock(mutex_);
    return at_[seq];
  }
  Clock::time_point last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> at_;
  Clock::time_point last_;
  int count_ = 0;
  int duplicates_ = 0;
};

struct Result {
  double rate = 0;
  double p50Ms = 0;
  double p99Ms = 0;
  int lost = 0;
  int duplicates = 0;
};

std::string item(long long msgId, long long seq) {
  return devservice::pushItem(kLiveId, static_cast<unsigned long>(msgId), LUM_SCS_ID_PAGETURN,
                              "{\"seq\":" + std::to_string(seq) + "}");
}

// Pushes count items numbered from msgBase + 1, never more than window ahead of the arrivals.
Result pushAndMeasure(devservice::LongConnection& end, Arrivals& arrivals, int count, int window, long long msgBase) {
  std::vector<Clock::time_point> pushedAt(static_cast<size_t>(count) + 1);
  for (int seq = 1; seq <= count; ++seq) {
    if (seq > window && !arrivals.waitFor(seq - window)) break;
    pushedAt[static_cast<size_t>(seq)] = Clock::now();
    end.push({item(msgBase + seq, seq)});
  }
  arrivals.waitFor(count);

  Result result;
  std::vector<double> delays;
  for (size_t seq = 1; seq <= static_cast<size_t>(count); ++seq) {
    const Clock::time_point at = arrivals.at(seq);
    if (at == Clock::time_point() || pushedAt[seq] == Clock::time_point()) {
      ++result.lost;
      continue;
    }
    delays.push_back(std::chrono::duration<double, std::milli>(at - pushedAt[seq]).count());
  }
  std::sort(delays.begin(), delays.end());
  if (!delays.empty()) {
    result.p50Ms = delays[delays.size() / 2];
    result.p99Ms = delays[std::min(delays.size() - 1, delays.size() * 99 / 100)];
    result.rate = count / std::chrono::duration<double>(arrivals.last() - pushedAt[1]).count();
  }
  result.duplicates = arrivals.duplicates();
  return result;
}

// The plain road: a Poco WebSocket client that says hello and reads push frames on its own thread.
class PlainClient {
 public:
  PlainClient(const devservice::Server& server, const std::string& token, Arrivals& arrivals, long long msgBase)
      : session_("127.0.0.1", server.port()),
        request_(Poco::Net::HTTPRequest::HTTP_GET, devservice::kLongConnSocketPath, Poco::Net::HTTPMessage::HTTP_1_1),
        socket_(session_, request_, response_),
        arrivals_(arrivals),
        msgBase_(msgBase) {
    socket_.setReceiveTimeout(Poco::Timespan(1, 0));
    const std::string hello = R"({"type":"hello","product":"tidal","lcsversion":5,"token":")" + token + R"("})";
    socket_.sendFrame(hello.data(), static_cast<int>(hello.size()));
    reader_ = std::thread([this] { read(); });
  }
  ~PlainClient() {
    stop_ = true;
    reader_.join();
  }

 private:
  void read() {
    Poco::JSON::Parser parser;
    while (!stop_) {
      Poco::Buffer<char> buffer(0);
      int flags = 0;
      try {
        if (socket_.receiveFrame(buffer, flags) <= 0 && flags == 0) return;
        const auto frame = parser.parse(std::string(buffer.begin(), buffer.size())).extract<Poco::JSON::Object::Ptr>();
        parser.reset();
        const auto items = frame->getArray("data");
        for (size_t i = 0; items && i < items->size(); ++i) {
          const auto item =
              parser.parse(items->getElement<std::string>(static_cast<unsigned>(i))).extract<Poco::JSON::Object::Ptr>();
          parser.reset();
          arrivals_.arrived(item->getValue<long long>("msg_id") - msgBase_);
        }
      } catch (const Poco::TimeoutException&) {
      } catch (const Poco::Exception&) {
        parser.reset();
      }
    }
  }

  Poco::Net::HTTPClientSession session_;
  Poco::Net::HTTPRequest request_;
  Poco::Net::HTTPResponse response_;
  Poco::Net::WebSocket socket_;
  Arrivals& arrivals_;
  const long long msgBase_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// The classroom's observer of the pushed signal, on the GUI thread.
class SignalObserver : public QObject {
  Q_OBJECT

 public:
  Arrivals* arrivals = nullptr;
  int other = 0;

  Q_INVOKABLE void notified(int notificationId, int, QString value) {
    if (notificationId != LUM_SCS_ID_PAGETURN || !arrivals) {
      ++other;
      return;
    }
    arrivals->arrived(QJsonDocument::fromJson(value.toUtf8()).object().value("seq").toVariant().toLongLong());
  }
};

// Runs work on a thread of its own while this (GUI) thread handles events; returns its result.
Result whileHandlingEvents(const std::function<Result()>& work) {
  Result result;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result = work();
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
  return result;
}

void print(const char* road, const Result& result) {
  std::printf("%-34s %10.0f per second   p50 %8.3f ms   p99 %8.3f ms   lost %d   twice %d\n", road, result.rate,
              result.p50Ms, result.p99Ms, result.lost, result.duplicates);
}

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  const int window = argc > 2 ? std::max(1, std::atoi(argv[2])) : 64;
  qInstallMessageHandler(dropMessages);

  devservice::Server server;
  auto end = devservice::installLongConnection(server);
  server.start();

  // The plain road first, alone on the service.
  Result plain;
  {
    Arrivals warm(kWarmUp);
    Arrivals arrivals(count);
    {
      PlainClient warmClient(server, end->options().token, warm, 0);
      end->waitForWelcomes(1, std::chrono::seconds(10));
      pushAndMeasure(*end, warm, kWarmUp, window, 0);
    }
    end->waitForOpenConnections(0, std::chrono::seconds(10));
    PlainClient client(server, end->options().token, arrivals, kWarmUp);
    end->waitForWelcomes(2, std::chrono::seconds(10));
    plain = pushAndMeasure(*end, arrivals, count, window, kWarmUp);
  }
  end->waitForOpenConnections(0, std::chrono::seconds(10));

  // The classroom road: sign in, connect, and the filter passes each new msg_id to the observer.
  LUMLiveNetMgr* manager = LUMLiveNetMgr::instance();
  manager->setAppHost(QString::fromStdString(server.baseUrl()));
  manager->setLiveId(kLiveId);
  manager->setCookie("lumuss", "bench");
  SignalObserver observer;
  CNotificationCenter::instance()->addObserver(LUM_SCS_ID_PAGETURN, &observer);
  const long long base = 2LL * kWarmUp + count;
  Arrivals warm(kWarmUp);
  Arrivals arrivals(count);
  observer.arrivals = &warm;
  manager->connectToScsServer(kLiveId, 0);
  const Result classroom = whileHandlingEvents([&] {
    if (!end->waitForOpenConnections(1, std::chrono::seconds(20))) return Result();
    pushAndMeasure(*end, warm, kWarmUp, window, base);
    return Result();
  });
  observer.arrivals = &arrivals;
  const Result measured =
      whileHandlingEvents([&] { return pushAndMeasure(*end, arrivals, count, window, base + kWarmUp); });
  (void)classroom;
  LUMLiveNetMgr::disconnectScsServer();
  CNotificationCenter::instance()->removeObserver(&observer);
  server.stop();

  std::printf("pushes: %d, at most %d on their way\n", count, window);
  print("plain Poco WebSocket client:", plain);
  print("pushchannel, filter, observer:", measured);
  std::printf("ratio rate classroom / plain:      %8.3f\n", plain.rate > 0 ? measured.rate / plain.rate : 0.0);
  std::printf("ratio p50 delay classroom / plain: %8.3f\n", plain.p50Ms > 0 ? measured.p50Ms / plain.p50Ms : 0.0);
  return plain.lost || measured.lost || measured.duplicates ? 1 : 0;
}

#include "main.moc"
