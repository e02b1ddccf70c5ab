#pragma once

#include "netkernel/scsconnection.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <string>

class LUMLiveNetMgr;
class QTimer;

// The classroom's receiver of the long connection's events. Every event becomes a notification of the
// notification centre, delivered on the GUI thread: pushed items under their signal number as
// (sig_no, 0, the item's "data" as compact JSON), after a filter that drops items for another lesson and
// a repeat of the item accepted just before; the connection's states as 31026 connected, 31027
// disconnected and 31025 sign failed; the round-trip quality as 30000 with the level in decimal.
//
// A failed sign request is tried again: after a delay of 2000 ms, doubled after each further failure up
// to 120000 ms and back to 2000 ms once a connection stands, the product is disconnected and connected
// again with the live id and role of the last connect. A connection lost later is the network core's to
// restore. The manager closes the connection before this object goes away.
class XLiveStreamScsEventHandler : public QObject, public IXScsEvent {
  Q_OBJECT

 public:
  static constexpr int kFirstReconnectDelayMs = 2000;
  static constexpr int kMaxReconnectDelayMs = 120000;

  explicit XLiveStreamScsEventHandler(LUMLiveNetMgr* manager);
  ~XLiveStreamScsEventHandler() override;

  // What onReconnectScsServer connects with.
  void rememberConnection(int liveId, int role);

  // The msg_id of the last accepted item (0 before the first).
  quint32 lastMsgId() const { return m_lastMsgId; }
  // The delay the next sign failure waits, shared by every handler of the process.
  static int reconnectDelayMs() { return s_reconnectDelayMs.load(); }

  /* IXScsEvent, on whichever thread calls them */
  void onScsConnected() override { onConnected(); }
  void onDisconnected() override;
  void onScsData(uint64_t context, const std::string& data) override;
  void onScsUnusedEvent(int, int) override {}
  void onScsStateChanged(int level) override { onQualityLevel(level); }
  void onScsError(int code, const std::string& text) override;
  void onScsLogging(const std::string& text) override;

 public slots:
  // Runs when the delay after a failed sign request has passed: signs in and connects again.
  void onReconnectScsServer();

 private:
  void onConnected();
  void onQualityLevel(int level);
  // Starts (or restarts) the single-shot reconnect timer on the handler's thread.
  void scheduleReconnect(int delayMs);

  LUMLiveNetMgr* m_pManager;
  QTimer* m_pReconnectTimer;  // "scsReconnectTimer", single-shot
  quint32 m_lastMsgId = 0;    // touched only by onScsData, on the connection's thread
  int m_liveId = 0;           // of the last connect (GUI thread)
  int m_role = 0;
  static std::atomic<int> s_reconnectDelayMs;
};
