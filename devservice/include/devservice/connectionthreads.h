#pragma once

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A listener on 127.0.0.1 (or another address of loopback's) at a free port that runs each connection it takes on a thread of its own, for
// the service's ends that speak bytes rather than HTTP through the server. Its stop wakes every wait of
// those threads (readable(), the wake descriptor) and joins them.
namespace devservice {

class ConnectionThreads {
 public:
  using Handler = std::function<void(Poco::Net::StreamSocket)>;

  explicit ConnectionThreads(const std::string& address = "127.0.0.1");
  ~ConnectionThreads();  // stops, when the owner has not
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;

  uint16_t port() const { return listener_.address().port(); }
  // Before start: the system keeps about this much at most of what a connection's client sent and its
  // handler has not read yet (the connections taken inherit it), so that the client's own system holds
  // the rest.
  void limitReceiveBuffer(int bytes) { listener_.setReceiveBufferSize(bytes); }
  void start(Handler handler);
  // Ends the accepting and waits for every connection's thread: the owner calls it before what the
  // handler uses goes.
  void stop();

  // Waits until the descriptor has bytes (or a connection, or its end) for at most timeoutMs (-1: no
  // bound); false at the time-out or once stopping.
  bool readable(int fd, int timeoutMs) const;
  bool stopping() const;
  int wakeDescriptor() const { return wake_[0]; }  // readable once stopping

 private:
  void accept();

  Poco::Net::ServerSocket listener_;
  int wake_[2] = {-1, -1};  // written once at the stop
  Handler handler_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::thread accepting_;
};

// Sends every byte unless the peer goes; no SIGPIPE.
bool sendAll(int fd, const char* data, size_t size);
inline bool sendAll(int fd, const std::string& text) { return sendAll(fd, text.data(), text.size()); }

// Reads a request's head to its empty line into head (with what the client sent after it), each wait at
// most timeoutMs; false when the head runs past largest bytes, the client is silent or goes, or the stop
// comes. Returns the head's end (the empty line's offset) through headEnd.
bool readRequestHead(const ConnectionThreads& threads, int fd, size_t largest, int timeoutMs, std::string& head,
                     size_t& headEnd);

// The answer that takes the WebSocket upgrade of a request head (101, with the accept key of its
// "Sec-WebSocket-Key"), up to its empty line.
std::string webSocketUpgradeAnswer(const std::string& requestHead);

}  // namespace devservice
