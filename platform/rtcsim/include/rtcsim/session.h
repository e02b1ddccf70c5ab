#pragma once

#include "rtcsim/wire.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace Poco::Net {
class WebSocket;
}

namespace platform {
class SocketStopSwitch;
}

// One channel connection of an engine: a WebSocket to the relay, joined to one channel under one uid.
// Its network thread connects, joins, reads every frame and calls the listener; a writer thread sends what
// any thread queues. A lost connection is retried with a growing delay and joined again; a refused join
// (token, ban) is final. Every listener call comes from the network thread, never from the caller's.
namespace rtcsim {

class OrderedDataReceiver;

// Connection states and reasons, as the engines report them.
enum ConnectionState { kStateDisconnected = 1, kStateConnecting = 2, kStateConnected = 3, kStateReconnecting = 4,
                       kStateFailed = 5 };
enum ConnectionReason { kReasonConnecting = 0, kReasonJoinSuccess = 1, kReasonInterrupted = 2, kReasonBanned = 3,
                        kReasonJoinFailed = 4, kReasonLeaveChannel = 5, kReasonInvalidToken = 8 };
// Why a remote user went offline.
enum OfflineReason { kOfflineQuit = 0, kOfflineDropped = 1 };

// "LUM_RTC_RELAY" ("ws://127.0.0.1:PORT/rtc/relay"), or "" when unset.
std::string relayUrlFromEnvironment();

struct SessionConfig {
  std::string relayUrl;  // "" joins nothing: the session keeps trying as on a lost network
  std::string sdk = "agora";
  std::string appId;
  std::string channel;
  std::string token;
  uint32_t uid = 0;  // 0: the relay picks one
  bool sub = false;  // a second connection of the same engine
  std::chrono::milliseconds connectTimeout{3000};
  std::chrono::milliseconds reconnectDelay{200};      // first retry, doubling
  std::chrono::milliseconds maxReconnectDelay{2000};
  std::chrono::milliseconds lostAfter{10000};          // then onConnectionLost (once per loss)
  std::chrono::milliseconds dataGapTimeout{500};       // see OrderedDataReceiver
  // false: data messages come to the listener as they arrive (lost, swapped or twice), as media side
  // information does; true: reliable and ordered through OrderedDataReceiver.
  bool orderedData = true;
};

// Called on the session's network thread.
class SessionListener {
 public:
  virtual ~SessionListener() = default;
  virtual void onConnectionState(int /*state*/, int /*reason*/) {}
  virtual void onJoined(const std::string& /*channel*/, uint32_t /*uid*/, int /*elapsedMs*/, bool /*rejoined*/) {}
  // The relay refused the join or banned the uid ("token", "banned" or "malformed"); the session stays
  // failed until it is closed.
  virtual void onRefused(const std::string& /*reason*/, const std::string& /*message*/) {}
  virtual void onConnectionInterrupted() {}
  virtual void onConnectionLost() {}
  virtual void onUserJoined(uint32_t /*uid*/, int /*elapsedMs*/) {}
  virtual void onUserOffline(uint32_t /*uid*/, int /*reason*/) {}
  virtual void onNetworkQuality(uint32_t /*uid*/, int /*tx*/, int /*rx*/) {}
  // The packet points into the received frame: valid during the call only.
  virtual void onVideo(uint32_t /*uid*/, const VideoPacket& /*packet*/) {}
  virtual void onAudio(uint32_t /*uid*/, const AudioPacket& /*packet*/) {}
  virtual void onStreamMessage(uint32_t /*uid*/, uint32_t /*streamId*/, const std::string& /*payload*/) {}
  virtual void onStreamMessageError(uint32_t /*uid*/, uint32_t /*streamId*/, int /*missed*/, int /*cached*/) {}
  virtual void onRemoteError(int /*code*/, const std::string& /*message*/) {}
  virtual void onDeviceEvent(const std::string& /*kind*/, const std::string& /*id*/, const std::string& /*event*/) {}
};

class Session {
 public:
  Session(SessionConfig config, SessionListener& listener);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Starts the network thread (once).
  void start();
  // Leaves the channel (the relay tells the others the user quit) and ends both threads. The leave has
  // two seconds to go out; then the connection is shut down under whatever waits for the relay (an upgrade
  // or a frame it sends a byte now and then, a write it never reads), so close waits for no relay. When it
  // returns the listener is never called again. Not from a listener call.
  void close();

  bool joined() const { return joined_.load(); }
  uint32_t uid() const { return uid_.load(); }
  const SessionConfig& config() const { return config_; }

  // Media out, from any thread; dropped (false) while not joined or when the send queue is full.
  bool sendVideo(uint8_t stream, int width, int height, uint32_t frameNumber, uint64_t captureMs,
                 const uint8_t* packed);
  bool sendAudio(int sampleRate, int channels, const int16_t* samples, int samplesPerChannel);
  // Numbers the message within its stream.
  bool sendData(uint32_t streamId, const void* data, size_t length);

  // What this receiver wants of the others; kept and said again after every rejoin.
  void setReceive(uint32_t uid, std::optional<bool> video, std::optional<bool> audio);
  void setReceiveAll(std::optional<bool> video, std::optional<bool> audio);
  void setStreamType(uint32_t uid, int stream);

 private:
  struct Outgoing {
    std::string bytes;
    bool binary = false;
    bool media = false;
  };
  struct Preference {
    std::optional<bool> video;
    std::optional<bool> audio;
    std::optional<int> stream;
  };

  void run();
  void writeLoop();
  bool connectOnce(std::shared_ptr<Poco::Net::WebSocket>& socket);
  // Reads until the connection ends; true when the session must not try again.
  bool readLoop(Poco::Net::WebSocket& socket, bool& everJoined);
  bool handleText(const std::string& text, bool& everJoined);
  void handleBinary(const uint8_t* bytes, size_t length);
  void queue(Outgoing item);
  void queueControl(const std::string& text);
  void sayPreferences();
  void setState(int state, int reason);
  bool sleepUnlessClosing(std::chrono::milliseconds delay);

  const SessionConfig config_;
  SessionListener& listener_;
  std::atomic<bool> joined_{false};
  std::atomic<uint32_t> uid_{0};
  std::atomic<bool> closing_{false};
  std::chrono::steady_clock::time_point startedAt_;
  int state_ = kStateDisconnected;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Outgoing> outgoing_;
  size_t queuedBytes_ = 0;
  std::shared_ptr<Poco::Net::WebSocket> socket_;  // the writer's view of the current connection
  bool writerEnd_ = false;
  bool sending_ = false;                           // the writer is in a send
  // The connection the threads wait on, from the moment it stands; shut down by close.
  const std::unique_ptr<platform::SocketStopSwitch> stopSwitch_;
  OrderedDataReceiver* ordered_ = nullptr;         // the network thread's
  std::map<uint32_t, uint32_t> dataSequence_;      // per stream id, the last number sent
  std::map<uint32_t, Preference> preferences_;
  Preference allPreference_;

  std::thread network_;
  std::thread writer_;
};

}  // namespace rtcsim
