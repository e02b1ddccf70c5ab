/*
 * Plays the server end of a long connection. A sign route hands out where to connect and with
 * which token, and each WebSocket accepted on the socket route is served by serve for its whole
 * life. Each connection is a Peer whose queue other threads fill through deliver and
 * dropConnections, then wake it; only the serving loop writes to the socket. Received hello, ping
 * and msg frames are recorded under mutex_, and each change notifies changed_, which the waitFor
 * methods block on with a timeout. A close code is recorded as each connection ends.
 */
#include "devservice/longconnection.h"
#include "wiretext.h"

#include "jsonchecks.h"
#include "platform/jsonobject.h"
#include "platform/readwait.h"
#include "platform/sigpipe.h"
#include "websocketend.h"

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <sstream>

namespace devservice {

using Poco::Net::WebSocket;

// One WebSocket connection. Its thread does every read and write; others queue frames and wake it.
struct LongConnection::Peer {
  // Woken by deliver and dropConnections, so the serving loop looks at the queue before its idle
  // slice ends.
  platform::ReadWait wake;
  std::deque<std::string> queued;  // text frames to send (under the end's mutex)
  bool closeAfterQueue = false;    // close once the queue is out
  std::string closePayload;        // of that Close
  bool drop = false;               // end at once, without a closing handshake
  // Set once a hello earned the built-in welcome; only welcomed peers get delivered frames and
  // count as open.
  bool welcomed = false;
};

namespace {

// Longest wait for the rest of a frame that has begun, and for a write.
const Poco::Timespan kConnectionFrameTimeout(5, 0);
// How long the connection's thread sleeps at most between looks at its queue.
constexpr int kConnectionIdleSliceMs = 250;
// How long the end waits for the client's answer to its Close.
constexpr std::chrono::seconds kCloseAnswerWait(5);
// What a WebSocket server records as the close code of a client that sent a Close without a code, or none.
constexpr int kNoCloseCode = 1005;
constexpr int kNoClose = 1006;

// A Close's payload: the code in two bytes, network order, then the reason; empty without a code.
std::string closePayload(std::optional<int> code, const std::string& reason) {
  // Without a code the payload is empty; e.g. code 1000 with reason "bye" gives the bytes 0x03
  // 0xE8, then "bye".
  if (!code) return std::string();
  return std::string{static_cast<char>((*code >> 8) & 0xff), static_cast<char>(*code & 0xff)} + reason;
}

// Answers an empty text for a missing member or one that is not a string, so callers compare
// against empty.
std::string textMember(const Poco::JSON::Object& object, const std::string& name) {
  const Poco::Dynamic::Var value = object.get(name);
  return value.isString() ? value.extract<std::string>() : std::string();
}

// Answers 0 when the member is missing, is not an integer, or fails to convert; the conversion
// error is swallowed.
long long numberMember(const Poco::JSON::Object& object, const std::string& name) {
  try {
    const Poco::Dynamic::Var value = object.get(name);
    if (value.isInteger()) return value.convert<long long>();
  } catch (const Poco::Exception&) {
  }
  return 0;
}

void sendText(WebSocket& socket, const std::string& text) {
  socket.sendFrame(text.data(), static_cast<int>(text.size()), WebSocket::FRAME_TEXT);
}

// The JSON frame sent before a Close, used both by kick and when refusing a hello with a bad
// token.
std::string kickFrame(int code, const std::string& message) {
  Poco::JSON::Object frame;
  frame.set("type", "kick");
  frame.set("code", code);
  frame.set("msg", message);
  return compactJson(frame);
}

// Builds the errNo/errstr answer by hand, quoting errstr through quotedJson; this answer carries
// no data member.
Response signAnswer(int errNo, const std::string& errstr) {
  return Response::json(R"({"errNo":)" + std::to_string(errNo) + R"(,"errstr":)" + quotedJson(errstr) + "}");
}

}  // namespace

LongConnection::LongConnection(LongConnOptions options) : options_(std::move(options)) {}

LongConnection::~LongConnection() = default;

void LongConnection::setSignReply(std::optional<Response> reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  signReply_ = std::move(reply);
}

std::optional<Response> LongConnection::signReply() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return signReply_;
}

// The host is always 127.0.0.1. Port and tls come from the caller because they belong to the
// server; the token comes from the options.
std::string LongConnection::signData(uint16_t port, bool tls) const {
  Poco::JSON::Object data;
  data.set("host", "127.0.0.1");
  data.set("port", static_cast<int>(port));
  data.set("path", kLongConnSocketPath);
  data.set("ssl", tls);
  data.set("token", options_.token);
  return compactJson(data);
}

void LongConnection::setAnswering(bool answering) {
  std::lock_guard<std::mutex> lock(mutex_);
  answering_ = answering;
}

void LongConnection::setHelloAnswer(const std::string& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  helloAnswer_ = frame;
}

// Queues frame, when non-empty, to each welcomed peer that is neither closing nor dropped. When
// thenClose is set, it also marks that peer to send a Close with that payload after its queue.
// Wakes happen after the lock is released. Returns how many peers were reached, so 0 means no open
// connection got it.
size_t LongConnection::deliver(const std::string& frame, std::optional<std::string> thenClose) {
  std::vector<std::shared_ptr<Peer>> woken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& peer : peers_) {
      if (!peer->welcomed || peer->closeAfterQueue || peer->drop) continue;
      if (!frame.empty()) peer->queued.push_back(frame);
      if (thenClose) {
        peer->closeAfterQueue = true;
        peer->closePayload = *thenClose;
      }
      woken.push_back(peer);
    }
  }
  for (const auto& peer : woken) peer->wake.wake();
  return woken.size();
}

size_t LongConnection::push(const std::vector<std::string>& items) {
  Poco::JSON::Array data;
  for (const std::string& item : items) data.add(item);
  Poco::JSON::Object frame;
  frame.set("type", "push");
  frame.set("data", data);
  return deliver(compactJson(frame), std::nullopt);
}

size_t LongConnection::sendFrame(const std::string& text) { return deliver(text, std::nullopt); }

// Sends the kick frame, then a Close with code 1000 and no reason.
size_t LongConnection::kick(int code, const std::string& message) {
  return deliver(kickFrame(code, message), closePayload(1000, ""));
}

// Sends only a Close; a nullopt code sends an empty Close payload.
size_t LongConnection::close(std::optional<int> code, const std::string& reason) {
  return deliver("", closePayload(code, reason));
}

// Unlike deliver, it marks every peer, welcomed or not, and those connections end without a
// closing handshake.
size_t LongConnection::dropConnections() {
  std::vector<std::shared_ptr<Peer>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& peer : peers_) {
      peer->drop = true;
      dropped.push_back(peer);
    }
  }
  for (const auto& peer : dropped) peer->wake.wake();
  return dropped.size();
}

std::vector<LongConnHello> LongConnection::hellos() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hellos_;
}

std::vector<std::string> LongConnection::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

size_t LongConnection::welcomes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return welcomes_;
}

size_t LongConnection::openConnections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t open = 0;
  // A peer counts as open only if it is welcomed and neither dropped nor already told to close.
  for (const auto& peer : peers_) open += peer->welcomed && !peer->drop && !peer->closeAfterQueue ? 1 : 0;
  return open;
}

size_t LongConnection::pings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pings_;
}

std::vector<int> LongConnection::closeCodes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closeCodes_;
}

// The condition is evaluated with mutex_ held, so it may read the shared fields directly; returns
// false on timeout.
template <class Condition>
bool LongConnection::waitUntil(std::chrono::milliseconds timeout, Condition condition) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, condition);
}

bool LongConnection::waitForHellos(size_t count, std::chrono::milliseconds timeout) const {
  return waitUntil(timeout, [&] { return hellos_.size() >= count; });
}

bool LongConnection::waitForWelcomes(size_t count, std::chrono::milliseconds timeout) const {
  return waitUntil(timeout, [&] { return welcomes_ >= count; });
}

bool LongConnection::waitForCloseCodes(size_t count, std::chrono::milliseconds timeout) const {
  return waitUntil(timeout, [&] { return closeCodes_.size() >= count; });
}

bool LongConnection::waitForMessages(size_t count, std::chrono::milliseconds timeout) const {
  return waitUntil(timeout, [&] { return messages_.size() >= count; });
}

// Waits for exactly count open connections, so it can also wait for connections to fall to a
// number.
bool LongConnection::waitForOpenConnections(size_t count, std::chrono::milliseconds timeout) const {
  return waitUntil(timeout, [&] {
    size_t open = 0;
    for (const auto& peer : peers_) open += peer->welcomed && !peer->drop && !peer->closeAfterQueue ? 1 : 0;
    return open == count;
  });
}

// Loops for one connection: take the queue under the lock, send it unless a Close already went
// out, send any pending Close, then wait up to kConnectionIdleSliceMs for data or a wake and read
// one frame. It ends on a drop, a broken socket, the client's Close, or kCloseAnswerWait after our
// own Close.
void LongConnection::serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
  platform::SigpipeBlock noSigpipe;
  std::unique_ptr<WebSocket> socket = acceptWebSocket(request, response, kConnectionFrameTimeout);
  // A failed upgrade returns no socket; the connection is then never listed.
  if (!socket) return;
  auto peer = std::make_shared<Peer>();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    peers_.push_back(peer);
  }

  // Stays kNoClose if the connection ends without the client's Close frame.
  int clientClose = kNoClose;
  // Once the end sent its Close it sends nothing more and waits a while for the client's.
  std::optional<std::chrono::steady_clock::time_point> closeSent;
  const auto sendClose = [&](const std::string& payload) {
    socket->sendFrame(payload.data(), static_cast<int>(payload.size()),
                      WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_CLOSE);
    closeSent = std::chrono::steady_clock::now();
  };
  try {
    for (;;) {
      std::deque<std::string> frames;
      std::optional<std::string> closeNow;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (peer->drop) break;
        frames.swap(peer->queued);
        // The close payload is taken once: once closeSent is set, later passes skip it.
        if (peer->closeAfterQueue && !closeSent) closeNow = peer->closePayload;
      }
      // Frames queued after our Close are thrown away, since nothing is sent after a Close.
      if (!closeSent) {
        for (const std::string& frame : frames) sendText(*socket, frame);
      }
      if (closeNow) sendClose(*closeNow);
      if (closeSent && std::chrono::steady_clock::now() - *closeSent >= kCloseAnswerWait) break;
      // Bytes already buffered in the socket mean a frame can be read without waiting.
      if (socket->available() <= 0) {
        const auto outcome = peer->wake.wait(socket->impl()->sockfd(), kConnectionIdleSliceMs);
        if (outcome == platform::ReadWait::Outcome::Failed) break;
        // A wake or an idle timeout goes back to the top to look at the queue and the close
        // deadline.
        if (outcome != platform::ReadWait::Outcome::Readable) continue;
      }
      Poco::Buffer<char> buffer(0);
      int flags = 0;
      const int received = socket->receiveFrame(buffer, flags);
      // Zero bytes with no flags means the client closed the TCP connection.
      if (received <= 0 && flags == 0) break;
      const int opcode = flags & WebSocket::FRAME_OP_BITMASK;
      if (opcode == WebSocket::FRAME_OP_CLOSE) {
        const std::string payload(buffer.begin(), buffer.size());
        // E.g. payload bytes 0x03 0xE9 give 1001; a payload shorter than two bytes records
        // kNoCloseCode.
        clientClose = payload.size() >= 2
                          ? (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1])
                          : kNoCloseCode;
        // Echoes just the two code bytes and drops the reason; an empty payload echoes an empty
        // Close.
        if (!closeSent) sendClose(payload.substr(0, std::min<size_t>(payload.size(), 2)));  // its code echoed
        break;
      }
      // After our Close only the client's Close matters; other frames are read and dropped.
      if (closeSent) continue;
      if (opcode == WebSocket::FRAME_OP_PING) {
        // Answers a ping control frame with a pong carrying the same payload.
        socket->sendFrame(buffer.begin(), static_cast<int>(buffer.size()),
                          WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_PONG);
        continue;
      }
      if (opcode != WebSocket::FRAME_OP_TEXT) continue;
      // Text frames that are not JSON objects are ignored without any record.
      const Poco::JSON::Object::Ptr frame = platform::parseJsonObject(std::string(buffer.begin(), buffer.size()),
                                                                      nullptr, platform::JsonMemberOrder::AsWritten);
      if (!frame) continue;
      const std::string type = textMember(*frame, "type");
      std::string answer;
      bool refuse = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (type == "hello") {
          LongConnHello hello{textMember(*frame, "product"), textMember(*frame, "token"),
                              numberMember(*frame, "lcsversion"), false};
          // Every hello is recorded, accepted or not.
          hello.accepted = hello.token == options_.token;
          hellos_.push_back(hello);
          // Only the first accepted hello while answering earns the built-in welcome. With
          // helloAnswer_ set, that frame is sent instead and the peer stays unwelcomed, so deliver
          // skips it.
          if (answering_ && !peer->welcomed) {
            if (!hello.accepted) {
              refuse = true;
            } else if (helloAnswer_.empty()) {
              answer = R"({"type":"welcome"})";
              peer->welcomed = true;
              ++welcomes_;
            } else {
              answer = helloAnswer_;
            }
          }
        } else if (type == "ping") {
          ++pings_;
          if (answering_) {
            Poco::JSON::Object pong;
            pong.set("type", "pong");
            // Echoes seq as received, whatever its JSON type.
            pong.set("seq", frame->get("seq"));
            answer = compactJson(pong);
          }
        } else if (type == "msg") {
          messages_.push_back(textMember(*frame, "data"));
        }
        // Notifies after every text frame, even one of an unknown type; waiters recheck their own
        // condition.
        changed_.notify_all();
      }
      if (refuse) {
        // A refused token gets a 401 kick and a Close, then the loop waits for the client's
        // answering Close.
        sendText(*socket, kickFrame(401, "token refused"));
        sendClose(closePayload(1000, ""));
        continue;
      }
      if (!answer.empty()) sendText(*socket, answer);
    }
  } catch (const Poco::Exception&) {
    // The connection broke; it ends like a closed one.
  } catch (const std::exception&) {
  }

  // Recording the close code and removing the peer happen under one lock, so a waiter sees both
  // together.
  std::lock_guard<std::mutex> lock(mutex_);
  closeCodes_.push_back(clientClose);
  for (auto it = peers_.begin(); it != peers_.end(); ++it) {
    if (*it == peer) {
      peers_.erase(it);
      break;
    }
  }
  changed_.notify_all();
}

// Returns the shared end so callers can drive it; both route handlers also hold it.
std::shared_ptr<LongConnection> installLongConnection(Server& server, LongConnOptions options) {
  auto end = std::make_shared<LongConnection>(std::move(options));
  Server* self = &server;
  server.route("POST", kLongConnSignPath, [self, end](const Request& request) {
    const std::string problem = checkSignRequest(request);
    if (!problem.empty()) return signAnswer(1, problem);
    if (!end->options().requiredCookie.empty() && request.cookie("lumuss") != end->options().requiredCookie) {
      return signAnswer(401, "not logged in");
    }
    // A scripted reply replaces the normal answer, but only after the request passed the checks
    // and the cookie test.
    if (std::optional<Response> scripted = end->signReply()) return *scripted;
    // TLS is judged from the base URL's scheme.
    const bool tls = self->baseUrl().compare(0, 8, "https://") == 0;
    const std::string data = end->signData(self->port(), tls);
    // With dataAsText, data is sent as a JSON string holding the object instead of as the object
    // itself.
    return Response::json(R"({"errNo":0,"errstr":"","data":)" + (end->options().dataAsText ? quotedJson(data) : data) +
                          "}");
  });
  server.routeRaw("GET", kLongConnSocketPath,
                  [end](Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
                    end->serve(request, response);
                  });
  return end;
}

// Returns the first problem found as text, or an empty text for a well-formed request. The checks
// run in order: method, content type, JSON object, compact form, member names, then each member's
// type.
std::string checkSignRequest(const Request& request) {
  if (request.method != "POST") return "the method is " + request.method + ", not POST";
  if (request.header("Content-Type").find("application/json") == std::string::npos) {
    return "the content type is not JSON";
  }
  const Poco::JSON::Object::Ptr body =
      platform::parseJsonObject(request.body, nullptr, platform::JsonMemberOrder::AsWritten);
  if (!body) return "the body is not a JSON object";
  std::string problem = checkCompactJson(request.body);
  if (!problem.empty()) return problem;
  std::vector<std::string> names;
  body->getNames(names);
  // Demands exactly these four members, no more and no fewer, in the order getNames reports.
  if (names != std::vector<std::string>{"extra", "lcsversion", "product", "protoVersion"}) {
    return "the members are not extra, lcsversion, product, protoVersion in this order";
  }
  if (!body->get("extra").isString()) return "\"extra\" is not a text";
  // lcsversion must be the integer 5; a value written as 5.0 fails isInteger.
  if (!body->get("lcsversion").isInteger() || numberMember(*body, "lcsversion") != 5) return "\"lcsversion\" is not 5";
  if (textMember(*body, "product").empty()) return "\"product\" is not a non-empty text";
  if (!body->get("protoVersion").isInteger()) return "\"protoVersion\" is not a whole number";
  return "";
}

// Builds the JSON by hand with members in a fixed order, and inserts data raw, so data must
// already be JSON text. E.g. pushItem(7, 3, 1, "{}") gives
// {"data":{},"msg_id":3,"sig_no":1,"to_liveid":7}.
std::string pushItem(long long liveId, unsigned long msgId, int sigNo, const std::string& data) {
  return R"({"data":)" + data + R"(,"msg_id":)" + std::to_string(msgId) + R"(,"sig_no":)" + std::to_string(sigNo) +
         R"(,"to_liveid":)" + std::to_string(liveId) + "}";
}

}  // namespace devservice
