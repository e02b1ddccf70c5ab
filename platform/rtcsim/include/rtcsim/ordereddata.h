#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

// The receiving end of reliable, ordered data streams: messages of a sender's stream come out once each
// and in the order of their sequence numbers. A message that arrives early waits for the ones before it;
// when a gap stays open longer than the gap time-out, the gap is reported (how many are missing, how many
// wait behind it) and the stream goes on after it. A stream starts at the first sequence number seen.
namespace rtcsim {

class OrderedDataReceiver {
 public:
  using Clock = std::chrono::steady_clock;
  using Deliver = std::function<void(uint32_t uid, uint32_t streamId, const std::string& payload)>;
  using ReportGap = std::function<void(uint32_t uid, uint32_t streamId, int missed, int cached)>;

  OrderedDataReceiver(Deliver deliver, ReportGap reportGap, std::chrono::milliseconds gapTimeout);

  void receive(uint32_t uid, uint32_t streamId, uint32_t sequence, std::string payload, Clock::time_point now);
  // Reports and skips gaps that have waited too long.
  void checkGaps(Clock::time_point now);
  // Forgets a sender's streams (it left; a new join numbers afresh).
  void forget(uint32_t uid);

 private:
  struct Stream {
    uint32_t expected = 0;
    std::map<uint32_t, std::string> waiting;
    Clock::time_point gapSince;
  };
  void drain(uint32_t uid, uint32_t streamId, Stream& stream, Clock::time_point now);

  Deliver deliver_;
  ReportGap reportGap_;
  std::chrono::milliseconds gapTimeout_;
  std::map<std::pair<uint32_t, uint32_t>, Stream> streams_;
};

}  // namespace rtcsim
