#pragma once

#include "devservice/connectionthreads.h"

#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// An end on 127.0.0.1 (port 0) that answers so slowly that no single read of its client waits long while
// the answer never ends: a proxy that trickles its answer to CONNECT, a server that trickles a header line,
// a TLS server whose first record comes a byte at a time, a WebSocket server that trickles its upgrade's
// answer or, after the upgrade, a frame. Each connection (a thread of its own) gets the head at once (after
// the client's request head, when the end reads one), then one byte of the trickle after another, one per
// interval, for as long as the client stays; with no trickle the end closes after the head (a proxy that
// refuses, or answers garbage). The end stops every connection with itself.
namespace devservice {

class TricklingEnd {
 public:
  struct Script {
    std::string head;
    std::string trickle = "a";  // sent a byte at a time, over and over; empty: close after the head
    std::chrono::milliseconds interval{100};
    bool readsRequestHead = true;  // waits for the client's head (up to its empty line) before answering
    bool takesWebSocket = false;   // the head follows the answer that takes the client's WebSocket upgrade
  };

  // A WebSocket server that takes the upgrade, sends the text frames given (each whole, shorter than 126
  // bytes), then begins a text frame of 200 bytes and sends it a byte every 100 ms: a frame that never ends.
  static Script trickledWebSocketFrame(const std::vector<std::string>& framesBefore = {});

  explicit TricklingEnd(Script script);
  ~TricklingEnd();
  TricklingEnd(const TricklingEnd&) = delete;
  TricklingEnd& operator=(const TricklingEnd&) = delete;

  uint16_t port() const { return threads_.port(); }
  // The request heads read so far, in arrival order.
  std::vector<std::string> requestHeads() const;
  // Waits until the head has gone out on count connections in all; false at the time-out.
  bool waitHeadsSent(size_t count, std::chrono::milliseconds timeout) const;

 private:
  void answer(Poco::Net::StreamSocket client);

  const Script script_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> heads_;
  size_t headsSent_ = 0;
  ConnectionThreads threads_;  // stopped first: its threads use the members above
};

}  // namespace devservice
