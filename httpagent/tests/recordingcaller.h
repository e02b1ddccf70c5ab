#pragma once

#include "httpagent/httpagent.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A caller of httpagent that keeps every answer and log line it is given.
class RecordingCaller : public IXHttpNetworkEvent {
 public:
  struct Answer {
    int handlerId = 0;
    int errNo = 0;
    std::string data;
  };

  void onHttpResponse(int handlerId, int errNo, const std::string& data) override {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back({handlerId, errNo, data});
    changed_.notify_all();
  }

  void HttpLogging(int level, const char* format, ...) override {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(mutex_);
    logs_.push_back(std::to_string(level) + "|" + line);
    changed_.notify_all();
  }

  bool waitForAnswers(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return answers_.size() >= count; });
  }
  // Waits for an answer whose text contains the given piece.
  bool waitForAnswerContaining(const std::string& piece, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (const auto& answer : answers_) {
        if (answer.data.find(piece) != std::string::npos) return true;
      }
      return false;
    });
  }
  std::vector<Answer> answers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
  }
  std::vector<std::string> logs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return logs_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.clear();
    logs_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
  std::vector<std::string> logs_;
};

// Handlers that count how many of them are alive, to see that each one is freed.
inline std::atomic<int>& liveHandlers() {
  static std::atomic<int> count{0};
  return count;
}

template <class Base>
class CountedHandler : public Base {
 public:
  CountedHandler(int id, const std::string& name) : Base(id, name) { ++liveHandlers(); }
  ~CountedHandler() override { --liveHandlers(); }
};

// Waits until no counted handler is alive (the core frees a handler right after its last callback).
inline bool waitUntilHandlersFreed(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (liveHandlers() != 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
