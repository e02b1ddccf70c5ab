#pragma once

#include <string>

// The receiver of a speech connection's events (NetworkManager, ScsConnection). Calls come on the
// connection's own thread.
class ScsNetworkEvent {
 public:
  virtual ~ScsNetworkEvent() = default;
  virtual void on_scs_connect() = 0;
  virtual void on_scs_disconnect() = 0;
  virtual void on_scs_message(std::string text) = 0;
  // Kept for receivers that watch the connection's state; the connection never calls it.
  virtual void on_scs_state(int state) { (void)state; }
  virtual void on_scs_delay(int delayMs) = 0;
  // format is always a literal of the caller's: texts from the network or exceptions travel as arguments.
  virtual void on_scs_log(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};
