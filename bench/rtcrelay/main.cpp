// The RTC relay under a classroom's load: the devservice program (started beside this one) relays for
// clients that each hold one channel connection through the simulator's sessions; all but one send
// 640x360 I420 pictures at 15 fps, and every client receives every other sender's pictures.
//
//   bench_rtcrelay [seconds, default 10] [clients, default 8] [senders, default 7]
//
// Prints the pictures sent, those expected at the receivers, those that arrived and those lost (which
// must be 0), and the CPU share of the devservice process (CPU seconds per second, of one core) against a
// plain baseline measured in the same run: the same bytes written to and read from a loopback TCP
// connection by two threads of this process.
#include "rtcsim/frame.h"
#include "rtcsim/periodicthread.h"
#include "rtcsim/session.h"
#include "rtcsim/testpattern.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 15;

// CPU seconds a process has used so far (user and system).
double processCpuSeconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ownCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// What one client saw: per sender, the picture numbers that arrived.
class Client : public rtcsim::SessionListener {
 public:
  void onJoined(const std::string&, uint32_t, int, bool) override {
    std::lock_guard<std::mutex> lock(mutex_);
    joined_ = true;
    changed_.notify_all();
  }
  void onUserJoined(uint32_t uid, int) override {
    std::lock_guard<std::mutex> lock(mutex_);
    others_.insert(uid);
    changed_.notify_all();
  }
  void onVideo(uint32_t uid, const rtcsim::VideoPacket& packet) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& numbers = received_[uid];
    if (!numbers.insert(packet.frameNumber).second) ++repeated_;
    ++count_;
    changed_.notify_all();
  }
  bool waitReady(size_t others) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return joined_ && others_.size() >= others; });
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  size_t received(uint32_t sender) {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_[sender].size();
  }
  size_t repeated() {
    std::lock_guard<std::mutex> lock(mutex_);
    return repeated_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool joined_ = false;
  std::set<uint32_t> others_;
  std::map<uint32_t, std::set<uint32_t>> received_;
  size_t count_ = 0;
  size_t repeated_ = 0;
};

// The baseline: bytes written to and read from a loopback TCP connection; the CPU seconds it took.
double baselineCpuSeconds(uint64_t bytes) {
  Poco::Net::ServerSocket server(Poco::Net::SocketAddress("127.0.0.1", 0));
  Poco::Net::StreamSocket writer(server.address());
  Poco::Net::StreamSocket reader = server.acceptConnection();
  const double before = ownCpuSeconds();
  std::thread reading([&] {
    std::vector<char> buffer(1 << 20);
    uint64_t got = 0;
    while (got < bytes) {
      const int n = reader.receiveBytes(buffer.data(), static_cast<int>(buffer.size()));
      if (n <= 0) break;
      got += static_cast<uint64_t>(n);
    }
  });
  const std::vector<char> picture(rtcsim::packedI420Size(kWidth, kHeight), 'x');
  for (uint64_t sent = 0; sent < bytes;) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(picture.size(), bytes - sent));
    writer.sendBytes(picture.data(), static_cast<int>(chunk));
    sent += chunk;
  }
  reading.join();
  return ownCpuSeconds() - before;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int clients = argc > 2 ? std::max(2, std::atoi(argv[2])) : 8;
  const int senders = argc > 3 ? std::min(clients, std::max(1, std::atoi(argv[3]))) : 7;

  std::string folder = argv[0];
  folder = folder.substr(0, folder.rfind('/') + 1);
  Poco::Pipe output;
  Poco::ProcessHandle service = Poco::Process::launch(folder + "devservice", {}, nullptr, &output, nullptr);
  Poco::PipeInputStream lines(output);
  std::string line;
  std::string relay;
  while (std::getline(lines, line)) {
    if (line.rfind("rtc relay ", 0) == 0) {
      relay = line.substr(10);
      break;
    }
  }
  if (relay.empty()) {
    std::fprintf(stderr, "devservice printed no relay address\n");
    return 1;
  }

  std::vector<std::unique_ptr<Client>> listeners;
  std::vector<std::unique_ptr<rtcsim::Session>> sessions;
  for (int i = 0; i < clients; ++i) {
    rtcsim::SessionConfig config;
    config.relayUrl = relay;
    config.channel = "bench";
    config.uid = static_cast<uint32_t>(i + 1);
    config.token = "bench-token";
    listeners.push_back(std::make_unique<Client>());
    sessions.push_back(std::make_unique<rtcsim::Session>(config, *listeners.back()));
    sessions.back()->start();
  }
  for (auto& listener : listeners) {
    if (!listener->waitReady(static_cast<size_t>(clients - 1))) {
      std::fprintf(stderr, "the clients did not all meet\n");
      Poco::Process::kill(service);
      return 1;
    }
  }

  // Each sender's pictures, drawn once per frame number in advance would cost memory; they are drawn on
  // the sender's clock, as a camera delivers them.
  std::vector<std::unique_ptr<rtcsim::PeriodicThread>> cameras;
  std::vector<std::atomic<uint32_t>> sent(static_cast<size_t>(senders));
  const double serviceBefore = processCpuSeconds(service.id());
  const auto start = Clock::now();
  for (int s = 0; s < senders; ++s) {
    cameras.push_back(std::make_unique<rtcsim::PeriodicThread>());
    rtcsim::Session* session = sessions[static_cast<size_t>(s)].get();
    std::atomic<uint32_t>* counter = &sent[static_cast<size_t>(s)];
    auto picture = std::make_shared<std::vector<uint8_t>>(rtcsim::packedI420Size(kWidth, kHeight));
    cameras.back()->start(std::chrono::microseconds(1000000 / kFps), [session, counter, picture](uint64_t) {
      const uint32_t number = *counter + 1;
      rtcsim::drawTestPattern(picture->data(), kWidth, kHeight, {session->uid(), number, 0});
      if (session->sendVideo(0, kWidth, kHeight, number, 0, picture->data())) *counter = number;
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  for (auto& camera : cameras) camera->stop();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();

  // Everything sent must arrive; wait until the counts stop moving.
  uint64_t expected = 0;
  for (int s = 0; s < senders; ++s) expected += static_cast<uint64_t>(sent[static_cast<size_t>(s)]) * (clients - 1);
  auto arrived = [&] {
    uint64_t total = 0;
    for (auto& listener : listeners) total += listener->count();
    return total;
  };
  uint64_t last = 0;
  for (int quiet = 0; quiet < 20 && arrived() < expected; ++quiet) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (arrived() != last) quiet = 0;
    last = arrived();
  }
  const double serviceCpu = processCpuSeconds(service.id()) - serviceBefore;

  uint64_t received = 0;
  uint64_t repeated = 0;
  for (int r = 0; r < clients; ++r) {
    for (int s = 0; s < senders; ++s) {
      if (r != s) received += listeners[static_cast<size_t>(r)]->received(static_cast<uint32_t>(s + 1));
    }
    repeated += listeners[static_cast<size_t>(r)]->repeated();
  }
  for (auto& session : sessions) session->close();
  Poco::Process::requestTermination(service.id());
  service.wait();

  const uint64_t pictureBytes = rtcsim::packedI420Size(kWidth, kHeight);
  const double baselineCpu = baselineCpuSeconds(expected * pictureBytes);
  const double serviceShare = serviceCpu / wall;
  const double baselineShare = baselineCpu / wall;
  std::printf("clients %d, senders %d, %dx%d at %d fps, %.1f s\n", clients, senders, kWidth, kHeight, kFps, wall);
  std::printf("pictures sent %llu, expected at receivers %llu, arrived %llu, lost %llu, repeated %llu\n",
              static_cast<unsigned long long>(expected / (clients - 1)), static_cast<unsigned long long>(expected),
              static_cast<unsigned long long>(received),
              static_cast<unsigned long long>(expected > received ? expected - received : 0),
              static_cast<unsigned long long>(repeated));
  std::printf("relayed %.1f MB/s\n", expected * pictureBytes / wall / 1e6);
  std::printf("devservice CPU share %.1f%% of one core; plain loopback copy of the same bytes %.1f%%; ratio %.2f\n",
              100 * serviceShare, 100 * baselineShare, baselineShare > 0 ? serviceShare / baselineShare : 0.0);
  return received == expected ? 0 : 3;
}
