#pragma once

#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace Poco::Net {
class HTTPClientSession;
class HTTPRequest;
class HTTPResponse;
class WebSocket;
}  // namespace Poco::Net

namespace platform {
class SocketStopSwitch;
}

class NetworkManager;
class ScsNetworkEvent;

// One WebSocket connection to the speech-evaluation service, used for one connection only. Its thread
// (run) does every read and write on the socket: text and binary frames that other threads hand over wait
// in one queue, in order, and the thread sends them (at most one text a pass), so frames never interleave
// and a TLS connection is never used by two threads. It receives the service's frames, measures the
// keep-alive delay, watches for silence and reports the end of the connection to its manager once.
class ScsConnection : public Poco::Runnable {
 public:
  ScsConnection(NetworkManager* manager, ScsNetworkEvent* receiver);
  // Stops the loop and waits for it: a connection is never released while its thread runs.
  ~ScsConnection() override;
  ScsConnection(const ScsConnection&) = delete;
  ScsConnection& operator=(const ScsConnection&) = delete;

  void run() override;
  // The WebSocket handshake, waited for on the calling thread, then the loop on the connection's thread. False when
  // the connection runs already, or when the handshake fails (reported as "first not connect").
  virtual bool connect(const std::string& url);
  virtual void reserved() {}
  // No further events; the loop ends at once, whatever the service does (a frame it trickles, a write it
  // never reads), and the socket closes.
  virtual void stop();
  virtual void queueText(const std::string& text);
  // One binary frame; queued as the texts are, and sent by the loop within its next pass.
  virtual void sendBinary(const char* data, int length);

  bool stopped() const { return m_stopped; }

  // A connection that hears nothing for silenceMs ends with "connection time out"; the silence is looked
  // at every checkMs. Process-wide, for the connections made afterwards (15000 and 3000 by default).
  static void setTimeLimits(int silenceMs, int checkMs);
  // The whole handshake (name lookup, connection, upgrade) ends within this many milliseconds, or the
  // connect fails as a refused one does. Process-wide (10000 by default).
  static void setHandshakeLimit(int milliseconds);

 private:
  struct Outgoing {
    bool text;
    std::string bytes;
  };
  enum class Pass { Go, End };

  Pass sendQueued(std::string& reason, bool& activity);
  Pass receive(std::string& reason, bool& activity);
  void closeSocket();
  void report(const char* format, const std::string& text);
  void pause(int milliseconds);

  std::string m_path;
  std::unique_ptr<Poco::Net::HTTPClientSession> m_pSession;
  std::unique_ptr<Poco::Net::HTTPRequest> m_pRequest;
  std::unique_ptr<Poco::Net::HTTPResponse> m_pResponse;
  std::unique_ptr<Poco::Net::WebSocket> m_pWs;
  // The running loop's socket, shut down by a stop; one per connect, made before the loop starts.
  std::unique_ptr<platform::SocketStopSwitch> m_pStopSwitch;
  std::atomic<bool> m_stopped{true};
  Poco::Thread m_thread;
  std::atomic<ScsNetworkEvent*> m_pReceiver;
  std::chrono::steady_clock::time_point m_lastReceive;
  std::chrono::steady_clock::time_point m_lastTick;
  int m_tickCount = 0;
  long long m_delaySum = 0;
  NetworkManager* m_pManager;
  std::mutex m_sendLock;
  std::condition_variable m_sendQueued;
  std::deque<Outgoing> m_sendQueue;
  size_t m_queuedBinaryBytes = 0;
  std::string m_host;
  uint16_t m_port = 0;
  int m_silenceMs;
  int m_checkMs;
};
