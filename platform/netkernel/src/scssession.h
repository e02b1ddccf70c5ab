#pragma once

#include "connectionsettings.h"
#include "netkernel/scsconnection.h"
#include "platform/readwait.h"
#include "scsframereader.h"
#include "scsprotocol.h"
#include "taskcontrol.h"

#include <Poco/Timespan.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Poco::Net {
class WebSocket;
}

namespace netkernel {

// One long connection and the thread that runs it: connect, hello, welcome, then pings, pushes and
// queued messages until the connection is lost, and again after a growing delay. That thread does every
// read and write of the socket; other threads queue messages and wake it.
class ScsSession : public std::enable_shared_from_this<ScsSession> {
 public:
  ScsSession(std::string product, std::string config, IXScsEvent* events, uint64_t context, int connectTimeoutMs);
  ~ScsSession();
  ScsSession(const ScsSession&) = delete;
  ScsSession& operator=(const ScsSession&) = delete;

  void setPingInterval(int ms);
  void start();
  unsigned long send(const std::string& text);
  // Ends the connection. Once it returns no callback runs or follows, except when it is called on the
  // session's own thread (from a callback), whose callback is then the last. A connection that stands is
  // ended by the session's thread with a Close to the server, which nobody waits for; a thread held in a
  // step its server drags out gets no longer than kFarewellMs before its socket is shut down.
  void close();

  // How long a Close the client sends may take to write, and how long a close waits for the session's thread
  // to have sent it.
  static constexpr int kFarewellMs = 500;

 private:
  enum class End { Closed, Lost, Failed, Kicked };
  struct Attempt {
    End end = End::Failed;
    bool welcomed = false;
    std::string why;
  };
  using Clock = std::chrono::steady_clock;
  // What a wait for the next message ended with.
  struct Arrival {
    enum class Kind { Message, Woken, DeadlinePassed } kind = Kind::DeadlinePassed;
    ScsInbound message;
  };

  void run();
  // Connects, and again after every loss, until closed or kicked.
  void connectAndKeep();
  Attempt attempt(const ScsEndpoint& endpoint);
  // Says hello and waits for the first answer: true for a welcome, false for a kick (result filled in);
  // throws otherwise.
  bool awaitWelcome(Poco::Net::WebSocket& socket, ScsFrameReader& reader, const std::string& token, int connectMs,
                    Attempt& result);
  // The established connection until it ends: returns on a kick or close, throws when lost.
  void converse(Poco::Net::WebSocket& socket, ScsFrameReader& reader, Attempt& result);
  // A frame that has begun is read whole within frameTime (zero: by the socket's waits alone).
  Arrival nextMessage(Poco::Net::WebSocket& socket, ScsFrameReader& reader, Clock::time_point deadline,
                      Poco::Timespan frameTime);
  // Answers pings (each answer written within writeTime; zero: by the socket's waits alone); throws when
  // the server closed, after answering its Close. True when the message was a control frame.
  bool handledControl(Poco::Net::WebSocket& socket, const ScsInbound& message, Poco::Timespan writeTime);
  // Sends a Close with the code (none for 0) within kFarewellMs, unless the socket was shut down; a Close
  // that cannot go out is left unsent.
  void sendClose(Poco::Net::WebSocket& socket, int code);
  // Writes the queued messages, each within the time-out.
  void flushQueued(Poco::Net::WebSocket& socket, Poco::Timespan timeout);
  void setEstablished(bool established);
  // Waits ms before the next attempt; false when the session closes meanwhile.
  bool pause(int ms);
  bool closing() const { return closing_.load(); }

  template <class Call>
  void emit(Call call);
  void log(const std::string& text);

  const std::string product_;
  const std::string config_;
  IXScsEvent* const events_;
  const uint64_t context_;
  const int connectTimeoutMs_;
  std::atomic<int> pingIntervalMs_{12000};
  NetKernel::XScsSettings settings_;
  TlsClientContext tls_;
  TaskControl control_{0};
  platform::ReadWait wake_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queued_;
  bool established_ = false;
  bool started_ = false;
  uint64_t nextMessageSeq_ = 1;
  bool ended_ = false;  // the session's thread has returned
  std::atomic<bool> closing_{false};
  // A WebSocket stands (from the upgrade until the socket goes): the session's thread ends it itself.
  std::atomic<bool> conversing_{false};

  std::mutex threadMutex_;
  std::thread thread_;
};

}  // namespace netkernel
