#pragma once

#include "netkernel/export.h"

#include <cstdint>
#include <memory>
#include <string>

// The long connection of the network core: JSON text frames over a WebSocket to the endpoint that a sign
// service handed out. The configuration text is a JSON object {"host","port","path","ssl","token"}
// ("port" a number or a numeric text, "ssl" true/false or 1/0, "path" "/" when absent).
//
// The client speaks {"type":"hello","product","token","lcsversion"} first, then
// {"type":"ping","seq"} at the ping interval and {"type":"msg","seq","data"} for sendMessage; the server
// answers {"type":"welcome"}, {"type":"pong","seq"}, pushes {"type":"push","data":[item texts]} and may
// end the connection with {"type":"kick","code","msg"}.
//
// Events, all on the connection's own thread:
// - welcome: onScsConnected;
// - a push: onScsData(the constructor's 64-bit value, the "data" array as compact JSON text);
// - each pong: onScsStateChanged(quality level of the round trip, see scsQualityLevel);
// - an established connection lost or closed by the server (also a ping left unanswered for a whole
//   ping interval): onDisconnected, once (a server's Close is answered with a Close, its code and reason
//   only logged); then the connection reconnects to the same host, port and
//   token after a delay that starts at the first reconnect delay and doubles after each failed attempt
//   up to the longest, back to the first once a connection stood;
// - an attempt that fails (connect, TLS, upgrade, no welcome within the connect time-out, a first answer
//   other than welcome or kick): onScsError(1, why), and the next attempt after the delay;
// - a configuration that names no endpoint: onScsError(1, why), no attempt;
// - kick: onScsError(5, its "msg", shown printable: platform/printabletext.h); no reconnect;
// - lines of the connection's own (attempts, losses, frames it dropped): onScsLogging. No line names the
//   token.
//
// Every wait is bounded, each step as a whole however slowly the server sends or takes: connecting, the
// TLS handshake (the server verified with the tree's client TLS settings, as the HTTP half does), the
// upgrade and the welcome by the connect time-out; a frame that has begun and every write by the ping
// interval.

// The receiver of a connection's events. It is never deleted through this interface; a callback must
// return without waiting for the thread that closes the connection.
class NETKERNEL_API IXScsEvent {
 public:
  virtual void onScsConnected() = 0;
  virtual void onDisconnected() = 0;
  virtual void onScsData(uint64_t context, const std::string& data) = 0;
  // Never called by this core.
  virtual void onScsUnusedEvent(int a, int b) = 0;
  virtual void onScsStateChanged(int level) = 0;
  virtual void onScsError(int code, const std::string& text) = 0;
  virtual void onScsLogging(const std::string& text) = 0;
  // Never called by this core.
  virtual void onScsUnusedNotify() {}

 protected:
  ~IXScsEvent() = default;
};

namespace netkernel {
class ScsSession;
}

class NETKERNEL_API XScsConnection {
 public:
  // product names the client in its hello; context comes back with every onScsData; the connect
  // time-out is in seconds (at least 1).
  XScsConnection(const std::string& product, const std::string& config, IXScsEvent* events, uint64_t context = 0,
                 int connectTimeoutSeconds = 20);
  // Closes the connection and waits for its thread: no callback comes after this returns (unless it is
  // called from inside a callback, which then is the last). The connection's thread tells the server with
  // a Close 1000 and waits for no answer; a thread the server holds in a step gets half a second for it.
  ~XScsConnection();
  XScsConnection(const XScsConnection&) = delete;
  XScsConnection& operator=(const XScsConnection&) = delete;

  // Milliseconds between pings (at least 10), from the next established connection on.
  void setPingInterval(int ms);
  // Starts connecting on the connection's own thread. Only the first call counts.
  void start();
  // Queues the text as a "msg" frame: its sequence number (from 1), or 0 when the connection is not
  // established at the moment (the text is then dropped).
  unsigned long sendMessage(const std::string& text);

 private:
  std::shared_ptr<netkernel::ScsSession> session_;
};

namespace NetKernel {

// Settings that connections take when they start. The defaults are the product's.
struct NETKERNEL_API XScsSettings {
  int connectTimeoutMs = 0;          // above 0: in place of every connection's own connect time-out
  int maxPingIntervalMs = 0;         // above 0: pings at most this far apart, whatever setPingInterval says
  int firstReconnectDelayMs = 2000;  // wait before the first attempt after a loss or failure
  int maxReconnectDelayMs = 120000;  // the longest wait between attempts
};

NETKERNEL_API void SetScsSettings(const XScsSettings& settings);
NETKERNEL_API XScsSettings GetScsSettings();

// True when a configuration text names an endpoint a connection can use (the form above, with a host, a
// port from 1 to 65535 and a token); otherwise false with why. A connection made with any other text
// reports onScsError(1, ...) and never connects.
NETKERNEL_API bool IsUsableScsConfig(const std::string& config, std::string& why);

// The quality level of a ping's round trip: 1 below 200 ms, 2 below 500 ms, 3 below 1000 ms, 4 above.
NETKERNEL_API int scsQualityLevel(int64_t roundTripMs);

}  // namespace NetKernel
