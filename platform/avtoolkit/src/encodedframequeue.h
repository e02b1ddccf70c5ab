#pragma once

#include "avtoolkit/audioframes.h"

#include <cstring>
#include <deque>
#include <string>

namespace avtoolkit {

// Encoded frames waiting to be handed out, whole frames only, oldest first. The encoders append what
// their library wrote, which may end inside a frame; the rest of that frame follows with the next append.
class EncodedFrameQueue {
 public:
  using HeaderReader = bool (*)(const uint8_t*, size_t, avframes::FrameHeader*);

  explicit EncodedFrameQueue(HeaderReader reader) : reader_(reader) {}

  void append(const unsigned char* data, size_t size) {
    partial_.append(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    avframes::FrameHeader header;
    while (at < partial_.size() &&
           reader_(reinterpret_cast<const uint8_t*>(partial_.data()) + at, partial_.size() - at, &header)) {
      frames_.push_back(partial_.substr(at, header.length));
      at += header.length;
    }
    partial_.erase(0, at);
  }

  // Copies as many whole frames as fit into out; returns the bytes written.
  int take(unsigned char* out, int capacity) {
    if (!out || capacity <= 0) return 0;
    size_t written = 0;
    while (!frames_.empty() && written + frames_.front().size() <= static_cast<size_t>(capacity)) {
      std::memcpy(out + written, frames_.front().data(), frames_.front().size());
      written += frames_.front().size();
      frames_.pop_front();
    }
    return static_cast<int>(written);
  }

  void clear() {
    frames_.clear();
    partial_.clear();
  }

  bool empty() const { return frames_.empty(); }

 private:
  HeaderReader reader_;
  std::deque<std::string> frames_;
  std::string partial_;
};

}  // namespace avtoolkit
