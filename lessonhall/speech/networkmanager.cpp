#include "networkmanager.h"

#include "scsconnection.h"
#include "scsnetworkevent.h"

#include <QDebug>

#include <cstdio>

NetworkManager* NetworkManager::instance(ScsNetworkEvent* receiver) {
  static NetworkManager* manager = new NetworkManager(receiver);  // lives as long as the process
  return manager;
}

std::shared_ptr<ScsConnection> NetworkManager::takeConnection() {
  std::lock_guard<std::mutex> lock(m_connectionLock);
  return std::move(m_pConnection);
}

std::shared_ptr<ScsConnection> NetworkManager::currentConnection() {
  std::lock_guard<std::mutex> lock(m_connectionLock);
  return m_pConnection;
}

void NetworkManager::start() {
  // The connection before is stopped and joined before a new one takes its place, outside the lock its
  // reports need.
  std::shared_ptr<ScsConnection> previous = takeConnection();
  if (previous) previous->stop();
  {
    std::lock_guard<std::mutex> lock(m_connectionLock);
    m_pConnection = std::make_shared<ScsConnection>(this, m_pReceiver);
  }
  m_stop = false;
  if (!m_waiter.isRunning()) m_waiter.start(*this);
  m_event.reset();
}

void NetworkManager::run() {
  while (!m_stop) Poco::Thread::sleep(100);
  std::lock_guard<std::mutex> lock(m_reportLock);
  m_errorReported = false;
}

bool NetworkManager::connect(const std::string& url) {
  std::shared_ptr<ScsConnection> previous = takeConnection();
  if (previous) previous->stop();
  {
    // The previous connection is joined, so nothing of it reports any more: the new connection's first
    // error is reported whatever the ones before ended with.
    std::lock_guard<std::mutex> lock(m_reportLock);
    m_errorReported = false;
  }
  auto connection = std::make_shared<ScsConnection>(this, m_pReceiver);
  {
    std::lock_guard<std::mutex> lock(m_connectionLock);
    m_pConnection = connection;
  }
  m_disconnecting = false;
  // The handshake runs outside the lock: a failure reports through onNetError, which takes it.
  return connection->connect(url);
}

void NetworkManager::disconnect() {
  m_disconnecting = true;
  std::shared_ptr<ScsConnection> connection = takeConnection();
  if (connection) connection->stop();
}

void NetworkManager::stop() {
  m_stop = true;
  m_event.set();
  if (m_waiter.isRunning()) m_waiter.join();
  if (m_disconnecting) return;
  std::shared_ptr<ScsConnection> connection = takeConnection();
  if (connection) connection->stop();
}

void NetworkManager::sendText(const std::string& text) {
  if (std::shared_ptr<ScsConnection> connection = currentConnection()) connection->queueText(text);
}

void NetworkManager::sendBinary(const char* data, int length) {
  // The audio thread holds the pointer lock for a copy only: no start, connect or stop keeps it waiting.
  if (std::shared_ptr<ScsConnection> connection = currentConnection()) connection->sendBinary(data, length);
}

void NetworkManager::onNetConnected() {
  std::lock_guard<std::mutex> lock(m_reportLock);
  m_event.reset();
  if (m_pReceiver) m_pReceiver->on_scs_log("%s", "net connection has resume");
  m_connected = true;
  m_errorReported = false;
  if (m_pReceiver) m_pReceiver->on_scs_delay(1);
}

void NetworkManager::onNetError(const std::string& reason) {
  std::lock_guard<std::mutex> lock(m_reportLock);
  m_event.set();
  m_connected = false;
  if (m_pReceiver && !m_errorReported) {
    m_pReceiver->on_scs_disconnect();
    char line[1024];
    std::snprintf(line, sizeof line, "net connection has a error,reason:%s", reason.c_str());
    m_pReceiver->on_scs_log("%s", line);
    m_pReceiver->on_scs_delay(0);
    qDebug().noquote() << "onNetError1\n";
  }
  m_errorReported = true;
  m_event.set();
  qDebug().noquote() << "onNetError2\n";
}
