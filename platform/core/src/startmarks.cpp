#include "platform/startmarks.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

// A start makes a few dozen marks; pages loaded later mark their loads too, and a process whose log never
// opens keeps no more than these (the first ones: its start's).
constexpr size_t kMostKept = 512;

struct StartMarkStore {
  std::mutex mutex;
  std::vector<std::string> kept;  // lines made before a writer was set
  std::function<void(const std::string&)> writer;
  bool toStandardError = false;
};

StartMarkStore& markStore() {
  // Never destroyed: a mark may come from a thread that outlives main's statics.
  static StartMarkStore* store = [] {
    auto* made = new StartMarkStore();
    const char* switchValue = std::getenv("LUM_START_MARKS");
    made->toStandardError = switchValue && std::strcmp(switchValue, "stderr") == 0;
    return made;
  }();
  return *store;
}

}  // namespace

int64_t monotonicNanos() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string startMarkLine(const std::string& stage, int64_t nanos) {
  return "startmark " + stage + " " + std::to_string(nanos);
}

void markStart(const char* stage) {
  const std::string line = startMarkLine(stage ? stage : "", monotonicNanos());
  StartMarkStore& store = markStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  if (store.toStandardError) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
  if (store.writer) {
    store.writer(line);
  } else if (store.kept.size() < kMostKept) {
    store.kept.push_back(line);
  }
}

void setStartMarkWriter(std::function<void(const std::string& line)> writer) {
  StartMarkStore& store = markStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  store.writer = std::move(writer);
  if (!store.writer) return;
  for (const std::string& line : store.kept) store.writer(line);
  store.kept.clear();
}

}  // namespace platform
