/*
 * Simulates the speech engine. Start records an evaluation's parameters and a fresh id; feed
 * measures loudness and posts one intensity message per tenth of a second; stop, or a new start,
 * posts a fixed-score result. One deliverer thread per engine drains the message queue and calls
 * the callback with no engine lock held, so a callback may call back into the engine.
 */
#include "ssoundengine.h"

#include "platform/jsonobject.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Stringifier.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

namespace ssound {

namespace {

// A C text from the caller as a JSON object; null for a null text or one that is no object.
Poco::JSON::Object::Ptr parseObject(const char* text) { return text ? platform::parseJsonObject(text) : nullptr; }

Poco::JSON::Object::Ptr childObject(const Poco::JSON::Object::Ptr& object, const std::string& name) {
  // A missing or non-object member gives null, which the helpers below treat as absent.
  return object && object->isObject(name) ? object->getObject(name) : nullptr;
}

std::string textOf(const Poco::JSON::Object::Ptr& object, const std::string& name, const std::string& fallback) {
  if (!object || !object->has(name)) return fallback;
  try {
    // A value that cannot convert falls back instead of throwing to the C caller.
    return object->get(name).convert<std::string>();
  } catch (const Poco::Exception&) {
    return fallback;
  }
}

int numberOf(const Poco::JSON::Object::Ptr& object, const std::string& name, int fallback) {
  if (!object || !object->has(name)) return fallback;
  try {
    return object->get(name).convert<int>();
  } catch (const Poco::Exception&) {
    return fallback;
  }
}

std::string compact(const Poco::JSON::Object& object) {
  std::ostringstream out;
  Poco::JSON::Stringifier::condense(object, out);
  return out.str();
}

// 0 at -60 dBFS and below, 100 at full scale.
int intensityOf(double squares, uint64_t samples) {
  if (samples == 0) return 0;
  const double rms = std::sqrt(squares / static_cast<double>(samples));
  if (rms < 1.0) return 0;
  const double db = 20.0 * std::log10(rms / 32767.0);
  // Full-scale RMS 32767 is 0 dB and gives 100; RMS about 1036 is -30 dB and gives 50; RMS below 1
  // counts as silence.
  return std::clamp(static_cast<int>(std::lround((db + 60.0) * 100.0 / 60.0)), 0, 100);
}

}  // namespace

SsoundEngine* SsoundEngine::create(const char* configuration) {
  const Poco::JSON::Object::Ptr config = parseObject(configuration);
  if (!config) return nullptr;
  auto* engine = new SsoundEngine;
  const Poco::JSON::Object::Ptr prof = childObject(config, "prof");
  const std::string output = textOf(prof, "output", "");
  // The log is opened only when prof.enable is 1 and prof.output names a path.
  if (numberOf(prof, "enable", 0) == 1 && !output.empty())
    engine->log_.open(output);
  // The deliverer starts only after the engine is fully set up and before its handle is returned.
  engine->deliverer_ = std::thread([engine] { engine->deliverLoop(); });
  engine->log("engine created");
  return engine;
}

SsoundEngine::~SsoundEngine() {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    ending_ = true;
  }
  queueChanged_.notify_all();
  // deliverLoop drains queued messages before returning, so pending callbacks run before the join
  // completes.
  if (deliverer_.joinable()) deliverer_.join();
}

int SsoundEngine::start(const char* request, char* id, Callback callback, const void* userData) {
  const Poco::JSON::Object::Ptr parsed = parseObject(request);
  // Both checks come before the lock, so a bad request leaves a running evaluation untouched.
  if (!parsed || !id) return 2;
  std::lock_guard<std::mutex> lock(mutex_);
  // The previous evaluation's result goes to its own callback before its fields are replaced.
  if (running_) finish(evaluation_);
  static std::mt19937_64 random{std::random_device{}()};
  char fresh[kIdBufferBytes];
  // The id is 24 or more hex digits: 16 random, then 8 or more of the counter, well inside the
  // 64-byte buffer.
  std::snprintf(fresh, sizeof fresh, "%016llx%08llx", static_cast<unsigned long long>(random()),
                static_cast<unsigned long long>(++counter_));
  const Poco::JSON::Object::Ptr audio = childObject(parsed, "audio");
  const Poco::JSON::Object::Ptr task = childObject(parsed, "request");
  evaluation_ = Evaluation{};
  evaluation_.id = fresh;
  evaluation_.refText = textOf(task, "refText", "");
  evaluation_.coreType = textOf(task, "coreType", "");
  evaluation_.callback = callback;
  evaluation_.userData = userData;
  evaluation_.sampleRate = std::max(1, numberOf(audio, "sampleRate", 16000));
  evaluation_.channels = std::max(1, numberOf(audio, "channel", 1));
  // Any sampleBytes other than 1 is treated as 16-bit.
  evaluation_.sampleBytes = numberOf(audio, "sampleBytes", 2) == 1 ? 1 : 2;
  running_ = true;
  std::memcpy(id, fresh, std::strlen(fresh) + 1);
  log("start " + evaluation_.id + " " + evaluation_.coreType);
  return 0;
}

int SsoundEngine::feed(const void* data, int size) {
  if (!data || size < 0) return 3;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_) return 1;
  Evaluation& e = evaluation_;
  const uint64_t frameBytes = static_cast<uint64_t>(e.sampleBytes) * e.channels;
  // At 16000 Hz mono 16-bit a chunk is 1600 * 2 = 3200 bytes, which is 100 ms; below 10 Hz the
  // floor of one frame applies.
  const uint64_t chunk = std::max<uint64_t>(frameBytes, static_cast<uint64_t>(e.sampleRate) / 10 * frameBytes);
  const auto* bytes = static_cast<const unsigned char*>(data);
  // For 16-bit data a trailing odd byte is skipped and not carried into the next call; 8-bit data
  // uses every byte.
  for (int i = 0; i + 1 < size || (e.sampleBytes == 1 && i < size); i += e.sampleBytes) {
    // Little-endian signed 16-bit, or unsigned 8-bit recentred at 128 and scaled to the 16-bit
    // range.
    const int value = e.sampleBytes == 2 ? static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)) : (bytes[i] - 128) * 256;
    e.chunkSquares += static_cast<double>(value) * value;
    ++e.chunkSamples;
    e.chunkBytes += static_cast<uint64_t>(e.sampleBytes);
    e.bytes += static_cast<uint64_t>(e.sampleBytes);
    if (e.chunkBytes >= chunk) {
      post(e, "{\"sound_intensity\":" + std::to_string(intensityOf(e.chunkSquares, e.chunkSamples)) + "}");
      e.chunkBytes = 0;
      e.chunkSamples = 0;
      e.chunkSquares = 0.0;
    }
  }
  return 0;
}

int SsoundEngine::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) finish(evaluation_);
  running_ = false;
  return 0;
}

void SsoundEngine::finish(Evaluation& e) {
  const uint64_t bytesPerSecond = static_cast<uint64_t>(e.sampleRate) * e.channels * e.sampleBytes;
  // 32000 bytes at 16000 Hz mono 16-bit gives 1000 ms.
  const long long audioMs = static_cast<long long>(e.bytes * 1000 / bytesPerSecond);
  Poco::JSON::Object result;
  result.set("tokenId", e.id);
  result.set("refText", e.refText);
  result.set("coreType", e.coreType);
  result.set("audioMs", audioMs);
  result.set("eof", 1);
  Poco::JSON::Object::Ptr score = new Poco::JSON::Object;
  // The score is fixed: 80 once any audio has arrived, otherwise 0.
  score->set("overall", audioMs > 0 ? 80 : 0);
  result.set("result", score);
  post(e, compact(result));
  log("stop " + e.id + " audioMs=" + std::to_string(audioMs));
  running_ = false;
}

void SsoundEngine::post(const Evaluation& evaluation, std::string text) {
  if (!evaluation.callback) return;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back(Message{evaluation.callback, evaluation.userData, evaluation.id, std::move(text)});
  }
  queueChanged_.notify_one();
}

void SsoundEngine::deliverLoop() {
  std::unique_lock<std::mutex> lock(queueMutex_);
  for (;;) {
    queueChanged_.wait(lock, [this] { return ending_ || !queue_.empty(); });
    // The thread leaves only when ending is set and the queue is empty.
    if (queue_.empty()) return;
    Message message = std::move(queue_.front());
    queue_.pop_front();
    // Unlocking around the call lets post keep queuing while the callback runs.
    lock.unlock();
    message.callback(message.userData, message.id.c_str(), 1, message.text.c_str(), static_cast<int>(message.text.size()));
    lock.lock();
  }
}

void SsoundEngine::log(const std::string& line) {
  std::lock_guard<std::mutex> lock(logMutex_);
  log_.write(line + '\n');
}

}  // namespace ssound
