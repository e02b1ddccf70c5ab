#pragma once

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/Session.h>
#include <Poco/Net/Socket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

// Client TLS for HTTPS through POCO. Servers are verified: their certificate chain against the system's
// trusted authorities (plus an extra CA file when the environment names one) and their name against
// the host asked for. A server that fails either check is refused; nothing asks a user.
namespace platform {

class SocketStopSwitch;

// Environment variable naming an extra trusted CA file (PEM); the tests' local authority goes here.
inline constexpr const char* kExtraCaFileVariable = "LUM_CA_FILE";

// A client context with these settings. Never throws: an unreadable extra CA file is left out.
Poco::Net::Context::Ptr clientTlsContext();

// The same with the extra CA file named by the caller (the environment's when caFile is empty). Throws
// Poco::Exception when a named file cannot be used, so a setting that points nowhere is noticed.
Poco::Net::Context::Ptr clientTlsContext(const std::string& caFile);

// A client session to the URI's host and port: HTTPS with clientTlsContext() for the scheme "https",
// plain HTTP for any other; every wait bounded by timeoutSeconds. Null when no TLS context can be had.
// The session is a ClientHttpsSession for "https", a ClientHttpSession for any other.
std::unique_ptr<Poco::Net::HTTPClientSession> openClientSession(const Poco::URI& uri, int timeoutSeconds);

// Bounds every read and every write on the socket that waits for its peer by one time-out, over TLS as
// over plain. POCO's TLS layer waits twice for a silent peer: in the socket's own read or write, which the
// socket's time-out ends, then once more as long in a poll of its own before it gives up. A secure socket
// therefore gets half of each time-out, so that the two waits together last the time-out. Zero leaves the
// waits without end, as it does for the socket itself. Each wait, not a whole write: a write the kernel
// takes in parts (as its buffers and the peer's window allow) waits once for each part; a write that must
// end within a time as a whole runs under a StepDeadline (stepdeadline.h).
void boundSocketWaits(Poco::Net::Socket& socket, Poco::Timespan receive, Poco::Timespan send);

// Hands a connection's socket (or a descriptor that is still the caller's) to a stop switch
// (SocketStopSwitch::watch), failing as the clients over POCO fail: Poco::IOException when the switch
// cannot copy the descriptor (none is left), since a stop would not reach the socket then.
void watchConnection(SocketStopSwitch& stopSwitch, const Poco::Net::Socket& socket);
void watchConnection(SocketStopSwitch& stopSwitch, int fd);

// Told of a connection's socket as soon as it exists, before it connects: a caller's stop switch may shut it
// down from then on, which also ends at once a connect its peer never answers. A connection that fails is
// closed by its maker: a caller that acts on it afterwards keeps a descriptor of its own.
using ConnectionWatch = std::function<void(const Poco::Net::StreamSocket&)>;

// The name a session's connection goes to: its proxy's when it goes through one, else its server's.
std::string connectionHost(const Poco::Net::HTTPClientSession& session);

// "host:port" as a request names a server (CONNECT's authority, a proxy's absolute form): an IPv6 address in
// brackets.
std::string hostAndPort(const std::string& host, Poco::UInt16 port);

// Connects socket so that a stop switch can end the connect: POCO makes a socket inside its own connect,
// out of the switch's reach, but connects one that has its descriptor already. socket is replaced by a
// fresh one of the address's family (secure over the same context when socket is secure), watch is told of
// it, and connect() then connects it (a session's own connect, or the socket's within a time-out). A
// shutdown that came before the connect began ends the connect's wait at once but leaves the socket
// connecting, where its first write would wait out its whole time-out: such a connect throws
// Poco::Net::ConnectionResetException, as one a shutdown ended does.
//
// address is the first one of host (a name, or an address written out; empty: address alone), which POCO's
// look-up gives (IPv4 before IPv6). When it refuses the connection or cannot be reached, the socket's connect
// goes on to host's other addresses in turn, as browsers do, 16 in all at most, each under a fresh socket
// (the same descriptor number) that watch is told of before it connects, and all of them within the connect's
// own time-out as a whole; the last failure is what it throws. Any other failure ends it at once: a time-out,
// and a stop (a stop's shutdown makes a connect fail as reset), which so ends every address still to try.
// host is looked up again only then, out of a stop's reach as the first look-up is. Only the connection
// itself moves on: what connect() does over it afterwards (a proxy's answer, a TLS handshake) fails as it
// fails.
void connectWatched(Poco::Net::StreamSocket& socket, const Poco::Net::SocketAddress& address,
                    const std::string& host, const ConnectionWatch& watch, const std::function<void()>& connect);

// A plain connection to address (of host, as above) within timeout, watched so (connectWatched).
Poco::Net::StreamSocket connectWatched(const Poco::Net::SocketAddress& address, const std::string& host,
                                       Poco::Timespan timeout, const ConnectionWatch& watch);

// The connection an HTTP proxy (at the address given, the first of its name proxyHost) opens to host:port
// when asked (CONNECT), for a client that then speaks to that server itself. The proxy is reached within
// connectTimeout, its name's other addresses tried as connectWatched does (watch is told of each
// connection before it connects), and its whole answer (200) must have come within replyTimeout however
// slowly it sends (else Poco::TimeoutException); the socket keeps replyTimeout for its waits. A proxy that
// refuses the tunnel throws Poco::Net::ConnectionRefusedException naming its answer (status and reason), one
// whose answer is no HTTP Poco::Net::MessageException saying so; a connection shut down before it stood
// Poco::Net::ConnectionResetException; other failures throw what they are (Poco::Exception).
Poco::Net::StreamSocket openProxyTunnel(const Poco::Net::SocketAddress& proxy, const std::string& proxyHost,
                                        const std::string& host, Poco::UInt16 port, Poco::Timespan connectTimeout,
                                        Poco::Timespan replyTimeout, const ConnectionWatch& watch = {});

// Completes the TLS handshake of a secure socket whose connection stands within timeout as a whole, however
// slowly the server sends (StepDeadline; Poco::TimeoutException when it ran out, the socket then shut
// down), each wait within it bounded by the time-out too (boundSocketWaits). The socket's own time-outs
// are put back afterwards. A zero time-out leaves the handshake without a bound, as boundSocketWaits does.
void completeHandshakeWithin(Poco::Net::SecureStreamSocket& socket, Poco::Timespan timeout);

// An HTTPS session whose connection stands before its TLS handshake begins, straight to the server or
// through the session's HTTP proxy (its tunnel, openProxyTunnel), for sessions that complete the handshake
// on socket() and check the server themselves, within time-outs of their own. POCO's own session, through
// a proxy, puts a secure socket of its own over the tunnel and does the whole handshake inside the
// connection, each wait twice the proxy session's receive time-out (see boundSocketWaits); a socket taken
// from the session before the connection is then not the one connected.
class DeferredHandshakeSession : public Poco::Net::HTTPSClientSession {
 public:
  DeferredHandshakeSession(const std::string& host, Poco::UInt16 port, Poco::Net::Context::Ptr context);

 protected:
  // Connects to address: the server's, or the proxy's, which then has connectTimeout to be reached and
  // connectTimeout for its whole answer (openProxyTunnel); the name's other addresses when that one refuses
  // or cannot be reached (connectWatched). watch is told of each socket of the connection, the server's or
  // the proxy's, before it connects. The secure socket left in socket() has the session's time-outs for its
  // reads and writes (through a proxy the receive time-out for both: POCO gives no way to read the send
  // time-out). Its hello names serverName (the host when empty) and offers resume (when not null).
  void connectBeforeHandshake(const Poco::Net::SocketAddress& address, Poco::Timespan connectTimeout,
                              const std::string& serverName, Poco::Net::Session::Ptr resume,
                              const ConnectionWatch& watch = {});

 private:
  Poco::Net::Context::Ptr context_;
};

// POCO's plain HTTP session for clients that make their own: its connection tries each address of the
// server's name (or of the proxy's) in turn (connectWatched), each socket told to the watch given before it
// connects. POCO's own takes the first address only (an IPv4 one, where the name has one).
class ClientHttpSession : public Poco::Net::HTTPClientSession {
 public:
  using Poco::Net::HTTPClientSession::HTTPClientSession;

 protected:
  void connect(const Poco::Net::SocketAddress& address) override;
  // Told of each socket the session connects from now on, before it connects (WatchedSession).
  void watchConnectionsWith(ConnectionWatch watch) { watch_ = std::move(watch); }

 private:
  ConnectionWatch watch_;
};

// An HTTPS session for clients that make their own (with their own context). Its connection tries each
// address of the server's name in turn, as ClientHttpSession's does (through a proxy POCO's own tunnel
// takes the proxy's first address only). Each wait for the peer lasts the session's time-out once
// (boundSocketWaits), and the TLS handshake is done at the connection as a whole within the session's
// receive time-out (completeHandshakeWithin), the server's name checked after it; on a failure the
// connection is closed and the request fails before any of it is written. POCO's own session begins the
// handshake within the connection and, when it outlasts the connection time-out, goes on with it inside the
// request's write, where no name is checked any more.
class ClientHttpsSession : public Poco::Net::HTTPSClientSession {
 public:
  using Poco::Net::HTTPSClientSession::HTTPSClientSession;

 protected:
  void connect(const Poco::Net::SocketAddress& address) override;
  // Told of each socket the session connects from now on, before it connects (WatchedSession).
  void watchConnectionsWith(ConnectionWatch watch) { watch_ = std::move(watch); }

 private:
  ConnectionWatch watch_;
};

}  // namespace platform
