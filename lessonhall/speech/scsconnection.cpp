#include "scsconnection.h"

#include "networkmanager.h"
#include "scsnetworkevent.h"

#include "platform/sigpipe.h"
#include "platform/socketstopswitch.h"
#include "platform/tlsclient.h"
#include "platform/watchedsession.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/URI.h>

#include <QDebug>

#include <algorithm>
#include <thread>
#include <vector>

using Poco::Net::Socket;
using Poco::Net::WebSocket;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kReceiveBufferBytes = 10240;
// Audio that waits while the socket cannot take it; beyond this, new frames are dropped.
constexpr size_t kMaxQueuedBinaryBytes = 1 << 20;
std::atomic<int> g_silenceMs{15000};
std::atomic<int> g_checkMs{3000};
std::atomic<int> g_handshakeMs{10000};

// One WebSocket handshake, shared by the caller, who waits for it at most the handshake's time-out, and
// the thread that performs it (name lookup, connection, upgrade), which may outlive that wait: a name
// lookup has no time-out of its own, and a server that answers a byte now and then never lets a receive
// time out. An abandoned handshake's connection is cut and its objects end with its thread.
struct HandshakeAttempt {
  std::mutex lock;
  std::condition_variable over;
  bool done = false;
  bool abandoned = false;
  // Watches the handshake's connection from the moment it stands; an abandoned handshake's is shut down.
  // The session connects only within perform (the WebSocket then owns its connection), so the switch
  // outlives every use the session makes of it.
  platform::SocketStopSwitch cut;
  std::unique_ptr<Poco::Net::HTTPClientSession> session;
  std::unique_ptr<Poco::Net::HTTPRequest> request;
  std::unique_ptr<Poco::Net::HTTPResponse> response;
  std::unique_ptr<WebSocket> ws;

  // On the handshake's thread.
  void perform(const std::string& host, uint16_t port, const std::string& path, bool secure) {
    platform::SigpipeBlock noSigpipe;
    try {
      // No whole time here: the waiter bounds the whole handshake, name lookup included.
      std::unique_ptr<Poco::Net::HTTPClientSession> made;
      if (secure) {
        made = std::make_unique<platform::WatchedSession<platform::ClientHttpsSession>>(
            Poco::Timespan(), &cut, host, port, platform::clientTlsContext());
      } else {
        made = std::make_unique<platform::WatchedSession<platform::ClientHttpSession>>(Poco::Timespan(), &cut, host,
                                                                                          port);
      }
      made->setTimeout(Poco::Timespan(10, 0));
      auto madeRequest = std::make_unique<Poco::Net::HTTPRequest>(Poco::Net::HTTPRequest::HTTP_GET, path,
                                                                  Poco::Net::HTTPMessage::HTTP_1_1);
      auto madeResponse = std::make_unique<Poco::Net::HTTPResponse>();
      auto upgraded = std::make_unique<WebSocket>(*made, *madeRequest, *madeResponse);
      // A frame that has begun, and every write, may take 5 s, over wss as over ws.
      platform::boundSocketWaits(*upgraded, Poco::Timespan(5, 0), Poco::Timespan(5, 0));
      std::lock_guard<std::mutex> guard(lock);
      session = std::move(made);
      request = std::move(madeRequest);
      response = std::move(madeResponse);
      ws = std::move(upgraded);
    } catch (const Poco::Exception&) {
    } catch (const std::exception&) {
    }
    cut.watchNone();
    finish();
  }

  // On the waiter's thread, with the lock held: the connection is shut down under the handshake, whose
  // next read or write then fails (one not yet made is shut down as it stands).
  void abandon() {
    abandoned = true;
    cut.stop();
  }

 private:
  void finish() {
    std::unique_ptr<WebSocket> unused;
    {
      std::lock_guard<std::mutex> guard(lock);
      done = true;
      if (abandoned) unused = std::move(ws);
      over.notify_all();
    }
    if (unused) {
      try {
        unused->close();
      } catch (const Poco::Exception&) {
      }
    }
  }
};

long long msSince(Clock::time_point then) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - then).count();
}

void debugOutput(const char* text) { qDebug().noquote() << text; }

}  // namespace

ScsConnection::ScsConnection(NetworkManager* manager, ScsNetworkEvent* receiver)
    : m_pReceiver(receiver), m_pManager(manager), m_silenceMs(g_silenceMs), m_checkMs(g_checkMs) {}

ScsConnection::~ScsConnection() { stop(); }

void ScsConnection::setTimeLimits(int silenceMs, int checkMs) {
  g_silenceMs = silenceMs;
  g_checkMs = checkMs;
}

void ScsConnection::setHandshakeLimit(int milliseconds) { g_handshakeMs = milliseconds > 0 ? milliseconds : 10000; }

bool ScsConnection::connect(const std::string& url) {
  if (!m_stopped || m_thread.isRunning()) return false;
  m_tickCount = 0;
  m_delaySum = 0;
  platform::SigpipeBlock noSigpipe;
  try {
    const Poco::URI uri(url);
    const bool secure = uri.getScheme() == "wss";
    if (!secure && uri.getScheme() != "ws") throw Poco::InvalidArgumentException("not a WebSocket URL", url);
    m_host = uri.getHost();
    m_port = uri.getPort() ? uri.getPort() : (secure ? 443 : 80);
    m_path = uri.getPathAndQuery().empty() ? "/" : uri.getPathAndQuery();
    auto attempt = std::make_shared<HandshakeAttempt>();
    std::thread([attempt, host = m_host, port = m_port, path = m_path, secure] {
      attempt->perform(host, port, path, secure);
    }).detach();
    std::unique_lock<std::mutex> lock(attempt->lock);
    if (!attempt->over.wait_for(lock, std::chrono::milliseconds(g_handshakeMs.load()),
                                [&] { return attempt->done; })) {
      attempt->abandon();
      throw Poco::TimeoutException("WebSocket handshake", url);
    }
    if (!attempt->ws) throw Poco::Net::WebSocketException("WebSocket handshake failed", url);
    m_pSession = std::move(attempt->session);
    m_pRequest = std::move(attempt->request);
    m_pResponse = std::move(attempt->response);
    m_pWs = std::move(attempt->ws);
    m_pStopSwitch = std::make_unique<platform::SocketStopSwitch>();
    platform::watchConnection(*m_pStopSwitch, *m_pWs);
  } catch (const Poco::Exception&) {
    closeSocket();
    m_pManager->onNetError("first not connect");
    return false;
  }
  m_stopped = false;
  m_thread.start(*this);
  return true;
}

void ScsConnection::stop() {
  m_pReceiver = nullptr;
  m_stopped = true;
  {
    std::lock_guard<std::mutex> lock(m_sendLock);
    m_sendQueued.notify_all();
  }
  if (Poco::Thread::current() == &m_thread) return;
  if (m_thread.isRunning()) {
    // The loop may be in a read or a write that waits for the service (a frame it sends a byte now and
    // then, a write it never takes): its socket is shut down under it, so the join waits for no peer.
    m_pStopSwitch->stop();
    m_thread.join();
  }
  closeSocket();
}

void ScsConnection::queueText(const std::string& text) {
  if (m_stopped) return;
  std::lock_guard<std::mutex> lock(m_sendLock);
  m_sendQueue.push_back(Outgoing{true, text});
  m_sendQueued.notify_all();
}

void ScsConnection::sendBinary(const char* data, int length) {
  if (m_stopped || !data || length <= 0) return;
  std::lock_guard<std::mutex> lock(m_sendLock);
  if (m_queuedBinaryBytes + static_cast<size_t>(length) > kMaxQueuedBinaryBytes) return;
  m_sendQueue.push_back(Outgoing{false, std::string(data, static_cast<size_t>(length))});
  m_queuedBinaryBytes += static_cast<size_t>(length);
  m_sendQueued.notify_all();
}

void ScsConnection::run() {
  platform::SigpipeBlock noSigpipe;
  std::string reason;
  bool ended = false;
  try {
    if (m_pWs && m_pWs->poll(Poco::Timespan(0, 500 * 1000), Socket::SELECT_WRITE)) {
      m_pManager->onNetConnected();
      if (ScsNetworkEvent* receiver = m_pReceiver) receiver->on_scs_connect();
    }
  } catch (const Poco::Exception&) {
    reason = "can't write";
    ended = true;
  }
  m_tickCount = 0;
  m_lastReceive = Clock::now();
  m_lastTick = m_lastReceive;
  Clock::time_point lastCheck = Clock::now();
  while (!ended) {
    if (m_stopped) {
      reason.clear();
      break;
    }
    if (!m_pWs) {
      reason = "m_ws is null";
      break;
    }
    bool activity = false;
    try {
      if (sendQueued(reason, activity) == Pass::End) break;
      if (receive(reason, activity) == Pass::End) break;
      if (msSince(lastCheck) > m_checkMs) {
        if (msSince(m_lastReceive) > m_silenceMs) {
          reason = "connection time out";
          break;
        }
        ++m_tickCount;
        activity = true;
        m_lastTick = Clock::now();
        lastCheck = Clock::now();
      }
    } catch (const Poco::Exception& e) {
      reason = e.message().empty() ? std::string() : "connection find a exceptin 1," + e.message() + "\n";
      break;
    }
    pause(activity ? 10 : 60);
  }
  // A stop shuts the socket down under the loop: whatever failed then, the connection ended as stopped.
  if (m_stopped) reason.clear();
  m_stopped = true;
  closeSocket();
  debugOutput("************************on net error2 \n");
  m_pManager->onNetError(reason);
}

ScsConnection::Pass ScsConnection::sendQueued(std::string& reason, bool& activity) {
  std::deque<Outgoing> batch;
  {
    std::lock_guard<std::mutex> lock(m_sendLock);
    // The audio queued so far and the next text, in the order they were handed over.
    while (!m_sendQueue.empty()) {
      Outgoing next = std::move(m_sendQueue.front());
      m_sendQueue.pop_front();
      if (!next.text) m_queuedBinaryBytes -= next.bytes.size();
      const bool text = next.text;
      batch.push_back(std::move(next));
      if (text) break;
    }
  }
  if (batch.empty()) return Pass::Go;
  if (!m_pWs->poll(Poco::Timespan(0, 500 * 1000), Socket::SELECT_WRITE)) {
    std::lock_guard<std::mutex> lock(m_sendLock);
    for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
      if (!it->text) m_queuedBinaryBytes += it->bytes.size();
      m_sendQueue.push_front(std::move(*it));
    }
    return Pass::Go;
  }
  activity = true;
  for (const Outgoing& frame : batch) {
    try {
      const int flags = frame.text ? WebSocket::FRAME_TEXT : WebSocket::FRAME_BINARY;
      m_pWs->sendFrame(frame.bytes.data(), static_cast<int>(frame.bytes.size()), flags);
    } catch (const Poco::Exception& e) {
      report("send data error %s", e.message());
      reason = "send data find a error";
      return Pass::End;
    }
  }
  return Pass::Go;
}

ScsConnection::Pass ScsConnection::receive(std::string& reason, bool& activity) {
  bool readable = m_pWs->available() > 0 || m_pWs->poll(Poco::Timespan(0, 10 * 1000), Socket::SELECT_READ);
  if (!readable) {
    if (m_pWs->poll(Poco::Timespan(0), Socket::SELECT_ERROR)) {
      reason = "connection find a error";
      return Pass::End;
    }
    return Pass::Go;
  }
  if (m_stopped) {
    reason.clear();
    return Pass::End;
  }
  std::vector<char> buffer(kReceiveBufferBytes, 0);
  int flags = 0;
  int n = 0;
  try {
    n = m_pWs->receiveFrame(buffer.data(), kReceiveBufferBytes, flags);
  } catch (const Poco::Net::WebSocketException& e) {
    if (e.code() != WebSocket::WS_ERR_PAYLOAD_TOO_BIG) throw;
    n = kReceiveBufferBytes;  // a frame beyond the buffer is as much too big as one that fills it
  }
  const int opcode = flags & WebSocket::FRAME_OP_BITMASK;
  if (opcode == WebSocket::FRAME_OP_CLOSE || opcode == WebSocket::FRAME_OP_PONG) return Pass::Go;
  if (opcode == WebSocket::FRAME_OP_PING && n < kReceiveBufferBytes) {
    m_pWs->sendFrame(buffer.data(), std::max(n, 0), WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_PONG);
    return Pass::Go;
  }
  if (n <= 0) return Pass::Go;
  if (n >= kReceiveBufferBytes) {
    reason.clear();
    return Pass::End;
  }
  activity = true;
  m_lastReceive = Clock::now();
  if (n == 1) {
    m_delaySum += msSince(m_lastTick);
    if (m_tickCount != 0 && m_tickCount % 4 == 0) {
      const int average = static_cast<int>(std::max<long long>(1, m_delaySum / m_tickCount));
      if (ScsNetworkEvent* receiver = m_pReceiver) receiver->on_scs_delay(average);
      m_delaySum = 0;
      m_tickCount = 0;
    }
    return Pass::Go;
  }
  if (ScsNetworkEvent* receiver = m_pReceiver) receiver->on_scs_message(std::string(buffer.data(), static_cast<size_t>(n)));
  return Pass::Go;
}

void ScsConnection::closeSocket() {
  // The switch's copy of the descriptor would keep the connection open past its close.
  if (m_pStopSwitch) m_pStopSwitch->watchNone();
  if (m_pWs) {
    try {
      m_pWs->shutdown();
    } catch (const Poco::Exception&) {
    }
    try {
      m_pWs->close();
    } catch (const Poco::Exception&) {
    }
  }
  m_pWs.reset();
  m_pResponse.reset();
  m_pRequest.reset();
  m_pSession.reset();
}

void ScsConnection::report(const char* format, const std::string& text) {
  if (ScsNetworkEvent* receiver = m_pReceiver) receiver->on_scs_log(format, text.c_str());
}

void ScsConnection::pause(int milliseconds) {
  std::unique_lock<std::mutex> lock(m_sendLock);
  m_sendQueued.wait_for(lock, std::chrono::milliseconds(milliseconds),
                        [this] { return m_stopped.load() || !m_sendQueue.empty(); });
}
