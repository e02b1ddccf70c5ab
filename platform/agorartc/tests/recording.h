/*
 * Turns engine callbacks into records that a test can wait on. Handler formats each event-handler
 * call as a text line in its Lines base. VideoObserver stores one Picture for each captured or
 * rendered frame, and AudioObserver stores one Block for each recorded audio frame. Each class
 * guards its records with its own mutex and wakes waiters on every new record, so a test thread
 * can wait with a predicate and a timeout while engine threads keep adding. A test calls close()
 * once it expects no more calls and reads late() afterwards; clear() drops the records but keeps
 * the closed flag and the late count.
 */
#pragma once

#include "agorartc/mediaengine.h"
#include "agorartc/rtcengine.h"
#include "rtcsim/testpattern.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Receivers that keep what the engine told them, with the threads it came on, and count every call that
// comes after they were closed (which must never happen).
namespace agoratest {

using namespace std::chrono_literals;

class Lines {
 public:
  // A line that arrives after close() is still stored, so it shows in all() as well as in late().
  // The calling thread is added to threads_ so a test can check which threads delivered events.
  void add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) ++late_;
    lines_.push_back(line);
    threads_.insert(std::this_thread::get_id());
    changed_.notify_all();
  }
  // The predicate runs under mutex_ on every wakeup, so it must not call other members of this
  // object, which lock the same mutex. The result is the predicate's last value, so it is false
  // when the timeout passes first.
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& done,
               std::chrono::milliseconds timeout = 20s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(lines_); });
  }
  // Matches whole lines only: "left" matches the line "left" but not "left 2".
  bool waitFor(const std::string& line, std::chrono::milliseconds timeout = 20s) {
    return waitFor(
        [&](const auto& lines) {
          for (const auto& l : lines) {
            if (l == line) return true;
          }
          return false;
        },
        timeout);
  }
  bool waitForPrefix(const std::string& prefix, size_t count = 1, std::chrono::milliseconds timeout = 20s) {
    return waitFor([&](const auto& lines) { return countPrefix(lines, prefix) >= count; }, timeout);
  }
  // Static, so waitForPrefix's predicate can use it while mutex_ is already held. A line shorter
  // than the prefix compares unequal and is not counted, and an empty prefix counts every line;
  // for example, "user" counts both "userJoined 5" and "userOffline 5 0".
  static size_t countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    size_t n = 0;
    for (const auto& l : lines) n += l.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return n;
  }
  std::vector<std::string> withPrefix(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& l : lines_) {
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    }
    return out;
  }
  std::vector<std::string> all() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // Only lines_ is emptied; threads_, closed_ and late_ keep their values.
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  int late() {
    std::lock_guard<std::mutex> lock(mutex_);
    return late_;
  }
  std::set<std::thread::id> threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::set<std::thread::id> threads_;
  bool closed_ = false;
  int late_ = 0;
};

// Each override appends one space-separated line that starts with a fixed word, so tests can match
// with waitFor or waitForPrefix; for example, onUserOffline(7, 1) gives "userOffline 7 1".
class Handler : public agora::rtc::IRtcEngineEventHandler, public Lines {
 public:
  void onError(int err, const char* msg) override { add("error " + std::to_string(err) + " " + msg); }
  void onJoinChannelSuccess(const char* channel, agora::rtc::uid_t uid, int) override {
    add("joined " + std::string(channel) + " " + std::to_string(uid));
  }
  void onRejoinChannelSuccess(const char* channel, agora::rtc::uid_t uid, int) override {
    add("rejoined " + std::string(channel) + " " + std::to_string(uid));
  }
  void onLeaveChannel(const agora::rtc::RtcStats&) override { add("left"); }
  void onUserJoined(agora::rtc::uid_t uid, int) override { add("userJoined " + std::to_string(uid)); }
  void onUserOffline(agora::rtc::uid_t uid, int reason) override {
    add("userOffline " + std::to_string(uid) + " " + std::to_string(reason));
  }
  void onNetworkQuality(agora::rtc::uid_t uid, int tx, int rx) override {
    add("quality " + std::to_string(uid) + " " + std::to_string(tx) + " " + std::to_string(rx));
  }
  // For speakers {1, 50} and {2, 0} with total 40, the line is "volume 1:50 2:0 total 40"; with
  // count 0 it is "volume total 40".
  void onAudioVolumeIndication(const agora::rtc::AudioVolumeInfo* speakers, unsigned int count, int total) override {
    std::string line = "volume";
    for (unsigned int i = 0; i < count; ++i) {
      line += " " + std::to_string(speakers[i].uid) + ":" + std::to_string(speakers[i].volume);
    }
    add(line + " total " + std::to_string(total));
  }
  void onFirstRemoteVideoDecoded(agora::rtc::uid_t uid, int width, int height, int) override {
    add("firstDecoded " + std::to_string(uid) + " " + std::to_string(width) + "x" + std::to_string(height));
  }
  void onAudioDeviceStateChanged(const char* id, int type, int state) override {
    add("audioDevice " + std::string(id) + " " + std::to_string(type) + " " + std::to_string(state));
  }
  void onVideoDeviceStateChanged(const char* id, int type, int state) override {
    add("videoDevice " + std::string(id) + " " + std::to_string(type) + " " + std::to_string(state));
  }
  void onAudioEffectFinished(int soundId) override { add("effectFinished " + std::to_string(soundId)); }
  // Builds the string from data and length, so bytes past length are never read and zero bytes
  // inside the message are kept.
  void onStreamMessage(agora::rtc::uid_t uid, int streamId, const char* data, size_t length) override {
    add("message " + std::to_string(uid) + " " + std::to_string(streamId) + " " + std::string(data, length));
  }
  void onStreamMessageError(agora::rtc::uid_t uid, int streamId, int, int missed, int cached) override {
    add("messageError " + std::to_string(uid) + " " + std::to_string(streamId) + " " + std::to_string(missed) +
        " " + std::to_string(cached));
  }
  void onConnectionStateChanged(int state, int reason) override {
    add("state " + std::to_string(state) + " " + std::to_string(reason));
  }
  void onConnectionBanned() override { add("banned"); }
};

// markUid, frameNumber and variant keep 0, 0 and -1 when no pattern mark was read, so a variant of
// -1 tells a test the frame had no readable mark.
struct Picture {
  agora::rtc::uid_t uid = 0;  // 0: the local camera
  int width = 0;
  int height = 0;
  int yStride = 0;
  int uStride = 0;
  int vStride = 0;
  uint32_t markUid = 0;
  uint32_t frameNumber = 0;
  int variant = -1;
  std::thread::id thread;
};

class VideoObserver : public agora::media::IVideoFrameObserver {
 public:
  // Captured frames are stored under uid 0, which is the same key that from(0) and waitForFrom(0)
  // select.
  bool onCaptureVideoFrame(agora::media::VideoFrame& frame) override {
    keep(0, frame);
    return true;
  }
  bool onRenderVideoFrame(unsigned int uid, agora::media::VideoFrame& frame) override {
    keep(uid, frame);
    return true;
  }
  // As with Lines::waitFor, the predicate runs under mutex_ and must not call back into this
  // object.
  bool waitFor(const std::function<bool(const std::vector<Picture>&)>& done, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(pictures_); });
  }
  bool waitForFrom(agora::rtc::uid_t uid, size_t count = 1) {
    return waitFor([&](const auto& pictures) {
      size_t n = 0;
      for (const auto& p : pictures) n += p.uid == uid ? 1 : 0;
      return n >= count;
    });
  }
  std::vector<Picture> from(agora::rtc::uid_t uid) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Picture> out;
    for (const auto& p : pictures_) {
      if (p.uid == uid) out.push_back(p);
    }
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    pictures_.clear();
  }
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  int late() {
    std::lock_guard<std::mutex> lock(mutex_);
    return late_;
  }

 private:
  // The mark read and the plane reads run before the lock is taken; only the push and the late
  // count are done under mutex_.
  void keep(agora::rtc::uid_t uid, agora::media::VideoFrame& frame) {
    Picture picture;
    picture.uid = uid;
    picture.width = frame.width;
    picture.height = frame.height;
    picture.yStride = frame.yStride;
    picture.uStride = frame.uStride;
    picture.vStride = frame.vStride;
    picture.thread = std::this_thread::get_id();
    const auto mark = rtcsim::readPatternMark(static_cast<const uint8_t*>(frame.yBuffer), frame.yStride, frame.width,
                                              frame.height);
    if (mark) {
      picture.markUid = mark->uid;
      picture.frameNumber = mark->frameNumber;
      picture.variant = mark->variant;
    }
    // Read the last byte of each plane: the sanitizer catches a plane shorter than the fields promise.
    const int chromaRows = (frame.height + 1) / 2;
    // The volatile store stops the compiler from removing these reads as unused.
    volatile uint8_t last = static_cast<uint8_t*>(frame.yBuffer)[frame.yStride * frame.height - 1];
    last = static_cast<uint8_t*>(frame.uBuffer)[frame.uStride * chromaRows - 1];
    last = static_cast<uint8_t*>(frame.vBuffer)[frame.vStride * chromaRows - 1];
    (void)last;
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) ++late_;
    pictures_.push_back(picture);
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Picture> pictures_;
  bool closed_ = false;
  int late_ = 0;
};

// samples, channels and rate are copied from AudioFrame's samples, channels and samplesPerSec,
// together with the thread that delivered the frame.
struct Block {
  int samples;
  int channels;
  int rate;
  std::thread::id thread;
};

class AudioObserver : public agora::media::IAudioFrameObserver {
 public:
  // Only recorded frames are kept; the three playback and mixing callbacks below return true
  // without recording anything.
  bool onRecordAudioFrame(agora::media::AudioFrame& frame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) ++late_;
    blocks_.push_back({frame.samples, frame.channels, frame.samplesPerSec, std::this_thread::get_id()});
    changed_.notify_all();
    return true;
  }
  bool onPlaybackAudioFrame(agora::media::AudioFrame&) override { return true; }
  bool onMixedAudioFrame(agora::media::AudioFrame&) override { return true; }
  bool onPlaybackAudioFrameBeforeMixing(unsigned int, agora::media::AudioFrame&) override { return true; }
  // Uses a fixed 20 s timeout and counts every block kept since the last clear().
  bool waitForBlocks(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return blocks_.size() >= count; });
  }
  std::vector<Block> blocks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.clear();
  }
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  int late() {
    std::lock_guard<std::mutex> lock(mutex_);
    return late_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Block> blocks_;
  bool closed_ = false;
  int late_ = 0;
};

}  // namespace agoratest
