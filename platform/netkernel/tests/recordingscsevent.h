#pragma once

#include "netkernel/scsconnection.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace scstest {

struct ScsRecord {
  enum class Kind { Connected, Disconnected, Data, State, Error, Log };
  explicit ScsRecord(Kind k) : kind(k) {}
  Kind kind;
  int code = 0;  // Error: its code; State: the level
  std::string text;
  uint64_t context = 0;
  std::thread::id thread;
};

// A long connection's receiver that keeps every event, in order, with the thread it came on. A test may
// run something inside a callback (onEvent) or mark the moment after which no event may come.
class RecordingScsEvent final : public IXScsEvent {
 public:
  using Kind = ScsRecord::Kind;

  void onScsConnected() override { add(ScsRecord(Kind::Connected)); }
  void onDisconnected() override { add(ScsRecord(Kind::Disconnected)); }
  void onScsData(uint64_t context, const std::string& data) override {
    ScsRecord record(Kind::Data);
    record.text = data;
    record.context = context;
    add(record);
  }
  void onScsUnusedEvent(int, int) override {}
  void onScsStateChanged(int level) override {
    ScsRecord record(Kind::State);
    record.code = level;
    add(record);
  }
  void onScsError(int code, const std::string& text) override {
    ScsRecord record(Kind::Error);
    record.code = code;
    record.text = text;
    add(record);
  }
  void onScsLogging(const std::string& text) override {
    ScsRecord record(Kind::Log);
    record.text = text;
    add(record);
  }

  std::vector<ScsRecord> records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }
  std::vector<ScsRecord> records(Kind kind) const {
    std::vector<ScsRecord> matching;
    for (const ScsRecord& record : records()) {
      if (record.kind == kind) matching.push_back(record);
    }
    return matching;
  }
  size_t count(Kind kind) const { return records(kind).size(); }
  bool sawLog(const std::string& part) const {
    for (const ScsRecord& record : records(Kind::Log)) {
      if (record.text.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // Waits until the condition holds; false after a limit that only keeps a broken test from hanging.
  bool waitFor(const std::function<bool(const std::vector<ScsRecord>&)>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return condition(records_); });
  }
  bool waitForCount(Kind kind, size_t count) const {
    return waitFor([&](const std::vector<ScsRecord>& all) {
      return static_cast<size_t>(
                 std::count_if(all.begin(), all.end(), [&](const ScsRecord& r) { return r.kind == kind; })) >= count;
    });
  }
  bool waitForLog(const std::string& part) const {
    return waitFor([&](const std::vector<ScsRecord>& all) {
      return std::any_of(all.begin(), all.end(), [&](const ScsRecord& r) {
        return r.kind == Kind::Log && r.text.find(part) != std::string::npos;
      });
    });
  }

  // From now on any event counts as late.
  void markClosed() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  size_t lateEvents() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return late_;
  }

  // Runs inside each callback, after the event was kept.
  std::function<void(const ScsRecord&)> onEvent;

 private:
  void add(ScsRecord record) {
    record.thread = std::this_thread::get_id();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) ++late_;
      records_.push_back(record);
    }
    changed_.notify_all();
    if (onEvent) onEvent(record);
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ScsRecord> records_;
  bool closed_ = false;
  size_t late_ = 0;
};

}  // namespace scstest
