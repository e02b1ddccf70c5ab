#pragma once

#include "iscsnetwork.h"

#include <Poco/Event.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class ScsConnection;
class ScsNetworkEvent;

// The process-wide speech connection manager: one current connection, a waiter thread between start and
// stop, and the reports of the connection's fate to the event receiver (the first error of a connection
// only). Connections are stopped and joined outside both of its locks, so neither a report from the
// connection's thread nor a frame from the audio thread ever waits for a stop.
class NetworkManager : public Poco::Runnable, public IScsNetwork {
 public:
  // Made on the first call with its receiver; later calls ignore their argument. Never destroyed.
  static NetworkManager* instance(ScsNetworkEvent* receiver = nullptr);

  bool connect(const std::string& url) override;
  void disconnect() override;
  void start() override;
  void stop() override;
  void sendText(const std::string& text) override;
  void sendBinary(const char* data, int length) override;

  // From the connection.
  void onNetConnected();
  void onNetError(const std::string& reason);

  bool connected() const { return m_connected; }

  void run() override;

 private:
  explicit NetworkManager(ScsNetworkEvent* receiver) : m_pReceiver(receiver) {}
  std::shared_ptr<ScsConnection> takeConnection();
  std::shared_ptr<ScsConnection> currentConnection();

  ScsNetworkEvent* m_pReceiver;
  std::shared_ptr<ScsConnection> m_pConnection;
  std::atomic<bool> m_stop{false};
  Poco::Thread m_waiter;
  Poco::Event m_event{false};  // manual reset
  std::atomic<bool> m_connected{false};
  bool m_errorReported = false;
  std::atomic<bool> m_disconnecting{false};
  std::mutex m_connectionLock;  // the connection pointer; held for a copy or a swap only
  std::mutex m_reportLock;      // the reports and their flags
};
