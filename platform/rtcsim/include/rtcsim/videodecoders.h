#pragma once

#include "rtcsim/frame.h"
#include "rtcsim/wire.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The remote pictures of a connection: one decode thread per remote user turns the packed pictures the
// network thread hands over into padded frames and calls the sink there. A user whose thread falls more
// than a few pictures behind loses the oldest ones (a decoder does the same).
namespace rtcsim {

class VideoDecoders {
 public:
  using Sink = std::function<void(uint32_t uid, const I420Frame& frame, uint8_t stream, uint32_t frameNumber)>;

  explicit VideoDecoders(Sink sink, size_t maxWaiting = 8);
  ~VideoDecoders();
  VideoDecoders(const VideoDecoders&) = delete;
  VideoDecoders& operator=(const VideoDecoders&) = delete;

  // From the network thread: copies the packet.
  void push(uint32_t uid, const VideoPacket& packet);
  // Ends the user's thread (after the picture it decodes now). Not from the sink.
  void remove(uint32_t uid);
  // Ends every thread; the sink is never called after it returns. Not from the sink.
  void stopAll();
  // Pictures dropped because a thread fell behind.
  uint64_t dropped() const;

 private:
  struct Picture {
    std::vector<uint8_t> packed;
    int width = 0;
    int height = 0;
    uint8_t stream = 0;
    uint32_t frameNumber = 0;
    uint64_t captureMs = 0;
  };
  struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Picture> waiting;
    bool stopping = false;
    std::thread thread;
  };
  void run(uint32_t uid, Worker& worker);

  Sink sink_;
  const size_t maxWaiting_;
  mutable std::mutex mutex_;
  std::map<uint32_t, std::unique_ptr<Worker>> workers_;
  uint64_t dropped_ = 0;
};

}  // namespace rtcsim
