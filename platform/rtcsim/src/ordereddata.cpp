/*
 * Puts data messages of each (uid, stream) pair back in sequence order before handing them to the
 * deliver callback. receive delivers an in-order message at once and then drains held successors,
 * keeping early arrivals in waiting. checkGaps, called periodically, gives up on a gap older than
 * the time-out, reports it and skips ahead. forget drops every stream of one user.
 */
#include "rtcsim/ordereddata.h"

namespace rtcsim {

OrderedDataReceiver::OrderedDataReceiver(Deliver deliver, ReportGap reportGap, std::chrono::milliseconds gapTimeout)
    : deliver_(std::move(deliver)), reportGap_(std::move(reportGap)), gapTimeout_(gapTimeout) {}

void OrderedDataReceiver::receive(uint32_t uid, uint32_t streamId, uint32_t sequence, std::string payload,
                                  Clock::time_point now) {
  // The first message seen on a stream sets its starting sequence, whatever its number, so that
  // message is delivered at once.
  auto [it, fresh] = streams_.try_emplace({uid, streamId});
  Stream& stream = it->second;
  if (fresh) stream.expected = sequence;
  if (sequence < stream.expected || stream.waiting.count(sequence)) return;  // seen before
  if (sequence > stream.expected) {
    // The gap clock starts with the first held message; later early arrivals do not restart it.
    if (stream.waiting.empty()) stream.gapSince = now;
    stream.waiting.emplace(sequence, std::move(payload));
    return;
  }
  ++stream.expected;
  deliver_(uid, streamId, payload);
  drain(uid, streamId, stream, now);
}

void OrderedDataReceiver::drain(uint32_t uid, uint32_t streamId, Stream& stream, Clock::time_point now) {
  while (!stream.waiting.empty() && stream.waiting.begin()->first == stream.expected) {
    const std::string payload = std::move(stream.waiting.begin()->second);
    stream.waiting.erase(stream.waiting.begin());
    ++stream.expected;
    deliver_(uid, streamId, payload);
  }
  // What still waits opened a new gap just now.
  if (!stream.waiting.empty()) stream.gapSince = now;
}

void OrderedDataReceiver::checkGaps(Clock::time_point now) {
  for (auto& [key, stream] : streams_) {
    if (stream.waiting.empty() || now - stream.gapSince < gapTimeout_) continue;
    const uint32_t next = stream.waiting.begin()->first;
    // With expected 7 and messages 9 and 10 held, this reports 2 missed and 2 cached, then sets
    // expected to 9 and delivers both.
    reportGap_(key.first, key.second, static_cast<int>(next - stream.expected), static_cast<int>(stream.waiting.size()));
    stream.expected = next;
    drain(key.first, key.second, stream, now);
  }
}

void OrderedDataReceiver::forget(uint32_t uid) {
  for (auto it = streams_.begin(); it != streams_.end();) {
    it = it->first.first == uid ? streams_.erase(it) : std::next(it);
  }
}

}  // namespace rtcsim
