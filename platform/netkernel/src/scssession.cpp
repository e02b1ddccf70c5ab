#include "scssession.h"

#include "exchangesession.h"
#include "platform/printabletext.h"
#include "platform/secretmask.h"
#include "platform/sigpipe.h"
#include "platform/stepdeadline.h"
#include "platform/tlsclient.h"
#include "scsframereader.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/WebSocket.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace netkernel {
namespace {

using Poco::Net::WebSocket;

constexpr int kMinPingIntervalMs = 10;
// Messages queued for a connection that cannot write them away; beyond this sendMessage refuses.
constexpr size_t kMaxQueuedMessages = 10000;
// How much of a dropped frame a log line shows.
constexpr size_t kShownFrameBytes = 120;

// Why an established conversation or an attempt ended, as thrown inside the session's thread.
class ConversationEnd : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

int64_t elapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

int msUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX));
}

void sendText(WebSocket& socket, const std::string& text) {
  socket.sendFrame(text.data(), static_cast<int>(text.size()), WebSocket::FRAME_TEXT);
}

// A frame's text for a log line: with any secret it names masked, then cut short after its first
// kShownFrameBytes bytes, its control characters and bad bytes shown as "?". Masked first, since a secret
// the cut falls inside would no longer be found whole.
std::string shown(const std::string& text) {
  return platform::printableText(platform::maskSecretsInText(text),
                                 kShownFrameBytes + sizeof(platform::kPrintableTextCut) - 1);
}

// How much of a server's close reason a log line shows: a Close carries at most 123 bytes of it.
constexpr size_t kShownCloseReasonBytes = 128;

// What the log line of a loss says of the server's Close: its code and reason, printable and bounded.
std::string serverClosed(const ScsClose& close) {
  std::string text = "the server closed the WebSocket";
  if (close.malformed) return text + " (with a malformed Close)";
  if (!close.hasCode) return text + " (no code)";
  text += " (code " + std::to_string(close.code);
  if (!close.reason.empty()) text += ": " + platform::printableText(close.reason, kShownCloseReasonBytes);
  return text + ")";
}

std::string noWelcomeWithin(int connectMs) { return "no welcome within " + std::to_string(connectMs) + " ms"; }

// The bound of the upgrade as a whole (the request and the server's answer), from the moment the
// connection stands (over wss, its TLS handshake done): the session's time-outs bound each read only, and a
// server that sends its answer a byte now and then would hold the attempt for ever.
class UpgradeTime {
 public:
  explicit UpgradeTime(Poco::Timespan timeout) : timeout_(timeout) {}
  // Asked at the upgrade's end: disarms the bound.
  bool expired() { return deadline_ && deadline_->expired(); }

 protected:
  void begin(const Poco::Net::Socket& socket) { deadline_.emplace(socket, timeout_); }

 private:
  const Poco::Timespan timeout_;
  std::optional<platform::StepDeadline> deadline_;
};

template <class Session>
class UpgradingSession final : public Session, public UpgradeTime {
 public:
  template <class... Args>
  explicit UpgradingSession(Poco::Timespan upgradeTimeout, Args&&... args)
      : Session(std::forward<Args>(args)...), UpgradeTime(upgradeTimeout) {}

 protected:
  void connect(const Poco::Net::SocketAddress& address) override {
    Session::connect(address);
    begin(this->socket());
  }
};

// The WebSocket the session's upgrade gives. An upgrade that outlasted its bound fails as one whose server
// fell silent does.
WebSocket upgraded(Poco::Net::HTTPClientSession& session, UpgradeTime& time, Poco::Net::HTTPRequest& request,
                   Poco::Net::HTTPResponse& response) {
  try {
    WebSocket socket(session, request, response);
    if (time.expired()) throw Poco::TimeoutException();  // a whole answer just as the time ran out
    return socket;
  } catch (...) {
    if (time.expired()) throw Poco::TimeoutException();
    throw;
  }
}

// Runs a write of the socket whole within the time-out (zero: by the socket's waits alone): a server that
// takes the frame a little at a time ends the write at its bound, as one that takes none does.
template <class Write>
void writeWithin(WebSocket& socket, Poco::Timespan timeout, Write write) {
  platform::StepDeadline writeTime(socket, timeout);
  try {
    write();
  } catch (...) {
    if (writeTime.expired()) throw Poco::TimeoutException();
    throw;
  }
  if (writeTime.expired()) throw Poco::TimeoutException();
}

// Takes the socket out of the stop switch before the socket closes, and tells a close while the WebSocket
// stands that the session's thread ends it.
class AttachedSocket {
 public:
  AttachedSocket(TaskControl& control, WebSocket& socket, std::atomic<bool>& conversing)
      : control_(control), conversing_(conversing) {
    control_.attachSocket(socket.impl()->sockfd());
    conversing_ = true;
  }
  ~AttachedSocket() {
    conversing_ = false;
    control_.detachSocket();
  }
  AttachedSocket(const AttachedSocket&) = delete;
  AttachedSocket& operator=(const AttachedSocket&) = delete;

 private:
  TaskControl& control_;
  std::atomic<bool>& conversing_;
};

}  // namespace

ScsSession::ScsSession(std::string product, std::string config, IXScsEvent* events, uint64_t context,
                       int connectTimeoutMs)
    : product_(std::move(product)),
      config_(std::move(config)),
      events_(events),
      context_(context),
      connectTimeoutMs_(std::max(1, connectTimeoutMs)) {}

ScsSession::~ScsSession() { close(); }

void ScsSession::setPingInterval(int ms) { pingIntervalMs_ = std::max(kMinPingIntervalMs, ms); }

void ScsSession::start() {
  std::lock_guard<std::mutex> threadLock(threadMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_ || closing()) return;
    started_ = true;
  }
  settings_ = NetKernel::GetScsSettings();
  thread_ = std::thread([self = shared_from_this()] { self->run(); });
}

unsigned long ScsSession::send(const std::string& text) {
  uint64_t seq = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!established_ || closing() || queued_.size() >= kMaxQueuedMessages) return 0;
    seq = nextMessageSeq_++;
    queued_.push_back(scsMessageFrame(seq, text));
  }
  wake_.wake();
  return static_cast<unsigned long>(seq);
}

void ScsSession::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    established_ = false;
    queued_.clear();
  }
  changed_.notify_all();
  wake_.wake();
  // A WebSocket that stands is closed by the session's thread, which says so to the server first (over TLS
  // a write from here would race the thread's reads); any other step is cut short at once.
  if (!conversing_) control_.stop();
  std::lock_guard<std::mutex> threadLock(threadMutex_);
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    // The thread holds the session until it has returned from this callback, then closes.
    thread_.detach();
    return;
  }
  {
    // A thread held in a step that its server drags out (a frame sent a byte at a time, a write it does not
    // take) cannot say goodbye in time: its socket is shut down.
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(kFarewellMs), [&] { return ended_; })) {
      lock.unlock();
      control_.stop();
    }
  }
  thread_.join();
}

template <class Call>
void ScsSession::emit(Call call) {
  if (!events_ || closing()) return;
  try {
    call(*events_);
  } catch (...) {
    // The receiver's failures stay with the receiver; the connection goes on.
  }
}

void ScsSession::log(const std::string& text) {
  emit([&](IXScsEvent& events) { events.onScsLogging("[XScsConnection] " + product_ + " " + text); });
}

void ScsSession::setEstablished(bool established) {
  std::lock_guard<std::mutex> lock(mutex_);
  established_ = established && !closing();
  if (!established_) queued_.clear();
}

bool ScsSession::pause(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return closing(); });
}

void ScsSession::run() {
  platform::SigpipeBlock noSigpipe;
  connectAndKeep();
  log("stopped");  // after a kick or a configuration that names no endpoint; nothing follows it
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

void ScsSession::connectAndKeep() {
  ScsEndpoint endpoint;
  std::string why;
  if (!readScsEndpoint(config_, endpoint, why)) {
    log("not started: " + why);
    emit([&](IXScsEvent& events) { events.onScsError(1, "Bad configuration: " + why); });
    return;
  }
  const int first = std::max(1, settings_.firstReconnectDelayMs);
  const int longest = std::max(first, settings_.maxReconnectDelayMs);
  int delay = first;
  while (!closing()) {
    const Attempt outcome = attempt(endpoint);
    setEstablished(false);
    if (closing() || outcome.end == End::Closed) break;
    if (outcome.end == End::Kicked) {
      log("kicked by the server: " + outcome.why);
      emit([&](IXScsEvent& events) { events.onScsError(5, outcome.why); });
      break;
    }
    if (outcome.welcomed) {
      log("connection lost: " + outcome.why);
      emit([](IXScsEvent& events) { events.onDisconnected(); });
      delay = first;
    } else {
      log("connect failed: " + outcome.why);
      emit([&](IXScsEvent& events) { events.onScsError(1, outcome.why); });
    }
    log("next attempt in " + std::to_string(delay) + " ms");
    if (!pause(delay)) break;
    delay = delay > longest / 2 ? longest : delay * 2;
  }
}

ScsSession::Attempt ScsSession::attempt(const ScsEndpoint& endpoint) {
  Attempt result;
  const int connectMs = settings_.connectTimeoutMs > 0 ? settings_.connectTimeoutMs : connectTimeoutMs_;
  log("connecting to " + std::string(endpoint.ssl ? "wss://" : "ws://") + endpoint.host + ":" +
      std::to_string(endpoint.port) + endpoint.path);
  try {
    std::unique_ptr<Connection> connection;
    UpgradeTime* upgradeTime = nullptr;
    const auto port = static_cast<Poco::UInt16>(endpoint.port);
    // The TCP connect waits once, within the connect time-out; the TLS handshake is bounded as a whole by
    // the same time-out (the session's own), and so is the upgrade after it.
    if (endpoint.ssl) {
      auto made = std::make_unique<UpgradingSession<TlsExchangeSession>>(milliseconds(connectMs), endpoint.host,
                                                                         port, tls_.get());
      upgradeTime = made.get();
      connection = std::move(made);
    } else {
      auto made = std::make_unique<UpgradingSession<PlainExchangeSession>>(milliseconds(connectMs), endpoint.host, port);
      upgradeTime = made.get();
      connection = std::move(made);
    }
    connection->bind(&control_, milliseconds(connectMs));
    Poco::Net::HTTPClientSession* session = &connection->session();
    session->setTimeout(milliseconds(connectMs), milliseconds(connectMs), milliseconds(connectMs));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, endpoint.path, Poco::Net::HTTPMessage::HTTP_1_1);
    request.set("User-Agent", kUserAgent);
    Poco::Net::HTTPResponse response;
    if (closing()) return result;
    WebSocket socket = upgraded(*session, *upgradeTime, request, response);
    connection.reset();  // the socket is the WebSocket's now
    AttachedSocket attached(control_, socket, conversing_);
    socket.setMaxPayloadSize(ScsFrameReader::kMaxMessageBytes);
    platform::boundSocketWaits(socket, milliseconds(connectMs), milliseconds(connectMs));
    ScsFrameReader reader;
    try {
      if (awaitWelcome(socket, reader, endpoint.token, connectMs, result)) converse(socket, reader, result);
    } catch (...) {
      if (closing()) sendClose(socket, kScsNormalClose);
      throw;
    }
    // Closed here or kicked: the client ends the connection.
    sendClose(socket, kScsNormalClose);
  } catch (const ConversationEnd& end) {
    result.why = end.what();
  } catch (const Poco::Exception& e) {
    // Its text may carry a peer's (the reason of a refused upgrade).
    result.why = platform::printableText(e.displayText());
  } catch (const std::exception& e) {
    result.why = platform::printableText(e.what());
  } catch (...) {
    result.why = "unknown failure";
  }
  if (closing() || result.end == End::Closed) {
    result.end = End::Closed;
  } else if (result.end != End::Kicked) {
    result.end = result.welcomed ? End::Lost : End::Failed;
  }
  return result;
}

bool ScsSession::awaitWelcome(WebSocket& socket, ScsFrameReader& reader, const std::string& token, int connectMs,
                              Attempt& result) {
  // The hello and the first answer as a whole within the connect time-out: a frame the server sends a byte
  // now and then ends there too, as a server that never answers does.
  platform::StepDeadline welcomeTime(socket, milliseconds(connectMs));
  try {
    sendText(socket, scsHelloFrame(product_, token));
    const auto deadline = Clock::now() + std::chrono::milliseconds(connectMs);
    for (;;) {
      const Arrival arrival = nextMessage(socket, reader, deadline, Poco::Timespan());
      if (arrival.kind == Arrival::Kind::DeadlinePassed) throw ConversationEnd(noWelcomeWithin(connectMs));
      // The step's deadline bounds a pong to the server's ping here.
      if (arrival.kind == Arrival::Kind::Woken || handledControl(socket, arrival.message, Poco::Timespan())) continue;
      if (arrival.message.kind != ScsInbound::Kind::Text) throw ConversationEnd("a binary first answer");
      const ScsServerFrame frame = readScsServerFrame(arrival.message.payload);
      if (frame.type == ScsServerFrame::Type::Kick) {
        result.end = End::Kicked;
        // The server's own words, which reach onScsError and the log: shown as a refusal's are.
        result.why = platform::printableText(frame.message);
        return false;
      }
      if (frame.type != ScsServerFrame::Type::Welcome) {
        throw ConversationEnd("an unexpected first answer: " + shown(arrival.message.payload));
      }
      // A welcome read whole just as the time ran out came over a socket that is shut down now.
      if (welcomeTime.expired()) throw ConversationEnd(noWelcomeWithin(connectMs));
      return true;
    }
  } catch (...) {
    if (welcomeTime.expired() && !closing()) throw ConversationEnd(noWelcomeWithin(connectMs));
    throw;
  }
}

void ScsSession::converse(WebSocket& socket, ScsFrameReader& reader, Attempt& result) {
  result.welcomed = true;
  setEstablished(true);
  log("connected");
  emit([](IXScsEvent& events) { events.onScsConnected(); });

  const int interval = settings_.maxPingIntervalMs > 0 ? std::min(settings_.maxPingIntervalMs, pingIntervalMs_.load())
                                                       : pingIntervalMs_.load();
  // From here a frame that has begun, and every write, may take at most one ping interval as a whole (each
  // wait in it is bounded by the same).
  platform::boundSocketWaits(socket, milliseconds(interval), milliseconds(interval));
  uint64_t pingSeq = 0;
  bool pongOwed = false;
  Clock::time_point pingSentAt;
  Clock::time_point nextPing = Clock::now();
  for (;;) {
    if (closing()) {
      result.end = End::Closed;
      return;
    }
    if (Clock::now() >= nextPing) {
      // A ping that stayed unanswered for a whole interval means the connection is gone.
      if (pongOwed) throw ConversationEnd("no answer to ping " + std::to_string(pingSeq));
      const std::string ping = scsPingFrame(++pingSeq);
      writeWithin(socket, milliseconds(interval), [&] { sendText(socket, ping); });
      pongOwed = true;
      pingSentAt = Clock::now();
      nextPing = pingSentAt + std::chrono::milliseconds(interval);
    }
    flushQueued(socket, milliseconds(interval));
    const Arrival arrival = nextMessage(socket, reader, nextPing, milliseconds(interval));
    if (arrival.kind != Arrival::Kind::Message || handledControl(socket, arrival.message, milliseconds(interval))) {
      continue;
    }
    if (arrival.message.kind != ScsInbound::Kind::Text) {
      log("dropped a binary frame of " + std::to_string(arrival.message.payload.size()) + " bytes");
      continue;
    }
    const ScsServerFrame frame = readScsServerFrame(arrival.message.payload);
    switch (frame.type) {
      case ScsServerFrame::Type::Push:
        emit([&](IXScsEvent& events) { events.onScsData(context_, frame.data); });
        break;
      case ScsServerFrame::Type::Pong:
        if (pongOwed && frame.seq == pingSeq) {
          pongOwed = false;
          const int level = NetKernel::scsQualityLevel(elapsedMs(pingSentAt));
          emit([&](IXScsEvent& events) { events.onScsStateChanged(level); });
        }
        break;
      case ScsServerFrame::Type::Kick:
        result.end = End::Kicked;
        result.why = platform::printableText(frame.message);
        return;
      case ScsServerFrame::Type::Welcome:
        break;
      case ScsServerFrame::Type::Other:
        log("dropped a frame of type " + shown(frame.typeName));
        break;
      case ScsServerFrame::Type::Malformed:
        log("dropped a frame (" + frame.why + "): " + shown(arrival.message.payload));
        break;
    }
  }
}

ScsSession::Arrival ScsSession::nextMessage(WebSocket& socket, ScsFrameReader& reader, Clock::time_point deadline,
                                            Poco::Timespan frameTime) {
  Arrival arrival;
  for (;;) {
    if (closing()) throw ConversationEnd("closed");
    // Bytes already taken from the socket (by the TLS layer or during the upgrade) show no poll event.
    if (socket.available() <= 0) {
      const int waitMs = msUntil(deadline);
      if (waitMs <= 0) return arrival;
      switch (wake_.wait(socket.impl()->sockfd(), waitMs)) {
        case platform::ReadWait::Outcome::Woken:
          arrival.kind = Arrival::Kind::Woken;
          return arrival;
        case platform::ReadWait::Outcome::TimedOut:
          continue;
        case platform::ReadWait::Outcome::Failed:
          throw ConversationEnd("the socket cannot be waited for");
        case platform::ReadWait::Outcome::Readable:
          break;
      }
    }
    // A frame has begun: it ends within its time, as it would had the server fallen silent in it.
    platform::StepDeadline frameDeadline(socket, frameTime);
    std::optional<ScsInbound> message;
    try {
      message = reader.readFrame(socket);
    } catch (...) {
      if (frameDeadline.expired()) throw Poco::TimeoutException();
      throw;
    }
    if (frameDeadline.expired()) throw Poco::TimeoutException();
    if (message) {
      arrival.kind = Arrival::Kind::Message;
      arrival.message = std::move(*message);
      return arrival;
    }
  }
}

bool ScsSession::handledControl(WebSocket& socket, const ScsInbound& message, Poco::Timespan writeTime) {
  switch (message.kind) {
    case ScsInbound::Kind::Ended:
      throw ConversationEnd("the server closed the connection");
    case ScsInbound::Kind::Close: {
      const ScsClose close = readScsClose(message.payload);
      sendClose(socket, scsCloseAnswer(close));
      throw ConversationEnd(serverClosed(close));
    }
    case ScsInbound::Kind::Ping:
      writeWithin(socket, writeTime, [&] {
        socket.sendFrame(message.payload.data(), static_cast<int>(message.payload.size()),
                         WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_PONG);
      });
      return true;
    case ScsInbound::Kind::Pong:
      return true;
    default:
      return false;
  }
}

void ScsSession::sendClose(WebSocket& socket, int code) {
  if (control_.stopped()) return;
  const std::string payload = scsClosePayload(code);
  try {
    writeWithin(socket, milliseconds(kFarewellMs), [&] {
      socket.sendFrame(payload.data(), static_cast<int>(payload.size()),
                       WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_CLOSE);
    });
  } catch (...) {
    // The connection ends all the same.
  }
}

void ScsSession::flushQueued(WebSocket& socket, Poco::Timespan timeout) {
  std::deque<std::string> frames;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frames.swap(queued_);
  }
  for (const std::string& frame : frames) writeWithin(socket, timeout, [&] { sendText(socket, frame); });
}

}  // namespace netkernel
