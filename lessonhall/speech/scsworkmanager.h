#pragma once

#include "scsnetworkevent.h"

#include <QObject>
#include <QString>

#include <mutex>
#include <string>

// The receiver of the speech connection's events, one per process: on connect it sends the login with
// its token; received texts and diagnostics become Qt signals, which reach the evaluation on the GUI
// thread. The event operations run on the connection's thread.
class ScsworkManager : public QObject, public ScsNetworkEvent {
  Q_OBJECT

 public:
  // Made on the first call (GUI thread); never destroyed.
  static ScsworkManager* instance();

  // The evaluation made last: its reference text and type go into the login.
  void setEvaluation(const std::string& refText, int speechType);
  bool connectToscs(const std::string& url);
  void sendMessage(const std::string& text);
  void logStop();

  // ScsNetworkEvent
  void on_scs_connect() override;
  void on_scs_disconnect() override;
  void on_scs_message(std::string text) override;
  void on_scs_delay(int delayMs) override;
  void on_scs_log(const char* format, ...) override __attribute__((format(printf, 2, 3)));

 signals:
  void result(QString text);
  void log(QString text);
  void connect();
  void disconnect();

 private:
  ScsworkManager() = default;

  std::mutex m_lock;
  std::string m_refText;
  int m_speechType = 0;
};
