#pragma once

#include "platform/heldfiles.h"
#include "ssound/ssound.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ssound {

// One engine: the configuration it was made from, the running evaluation, and the thread that calls
// the caller back in the order the messages arose.
class SsoundEngine {
 public:
  // Null for a configuration that is not a JSON object.
  static SsoundEngine* create(const char* configuration);
  ~SsoundEngine();

  int start(const char* request, char* id, Callback callback, const void* userData);
  int feed(const void* data, int size);
  int stop();

 private:
  struct Evaluation {
    std::string id;
    std::string refText;
    std::string coreType;
    Callback callback = nullptr;
    const void* userData = nullptr;
    int sampleRate = 16000;
    int channels = 1;
    int sampleBytes = 2;
    uint64_t bytes = 0;           // audio received
    uint64_t chunkBytes = 0;      // bytes of the current 100 ms
    double chunkSquares = 0.0;    // their energy
    uint64_t chunkSamples = 0;
  };
  struct Message {
    Callback callback;
    const void* userData;
    std::string id;
    std::string text;
  };

  SsoundEngine() = default;
  void post(const Evaluation& evaluation, std::string text);
  void finish(Evaluation& evaluation);
  void deliverLoop();
  void log(const std::string& line);

  std::mutex mutex_;
  bool running_ = false;
  Evaluation evaluation_;
  uint64_t counter_ = 0;

  std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<Message> queue_;
  bool ending_ = false;
  std::thread deliverer_;

  // The engine's log ("prof"), open for the engine's life: held and closed on exec, so a clearing of its
  // folder leaves it and programs the host starts have nothing of it open.
  std::mutex logMutex_;
  platform::HeldLogFile log_;
};

}  // namespace ssound
