/*
 * Plays the server side of a WebSocket speech-evaluation exchange. installSpeechEvaluation routes
 * a raw GET to serve. Unless the mode refuses the upgrade, serve accepts the WebSocket and adds a
 * Peer and an EvaluationSession. It then loops: it sends queued text frames and keep-alives and
 * reads client frames. The first text frame is the login, checked by checkEvaluationLogin with the
 * help of decryptEvaluationToken. Binary frames collect audio, and an "EOS" text gets a final
 * result built from that audio's MP3 frames. sessions_, peers_, mode_, refused_ and ending_ share
 * mutex_, and changed_ is notified on each change so the wait methods see it.
 */
#include "devservice/speechevaluation.h"
#include "wiretext.h"

#include "avtoolkit/audioframes.h"
#include "platform/jsonobject.h"
#include "platform/readwait.h"
#include "platform/sigpipe.h"
#include "websocketend.h"

#include <Poco/Base64Decoder.h>
#include <Poco/Buffer.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/WebSocket.h>
#include <openssl/evp.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <deque>
#include <sstream>

namespace devservice {

using Poco::Net::WebSocket;

// Per-connection link to its serving thread: other threads push text into queued and call wake, so
// serve stops waiting on the socket and sends it.
struct SpeechEvaluation::Peer {
  platform::ReadWait wake;
  std::deque<std::string> queued;  // text frames to send (under the end's mutex)
};

namespace {

// Passed to acceptWebSocket for each connection.
const Poco::Timespan kEvaluationFrameTimeout(5, 0);
// Longest wait on an idle socket before serve rechecks its queue, the keep-alive time and ending_.
constexpr int kEvaluationIdleSliceMs = 100;
// The login object's member names, in the only order checkEvaluationLogin accepts.
const char* const kLoginNames[] = {"ak", "bb", "bd", "fm", "fr", "rt", "st", "uid"};

// True only when the member is a string equal to value; a number with the same digits fails.
bool isText(const Poco::JSON::Object& object, const std::string& name, const std::string& value) {
  const Poco::Dynamic::Var member = object.get(name);
  return member.isString() && member.extract<std::string>() == value;
}

// Builds the answer to "EOS". The transcript object is turned into a JSON string and stored as the
// text of hypotheses[0].transcript, so it is nested as text, not as an object. frames and audioMs
// come from the MP3 frames found in the collected audio, with the duration rounded to whole
// milliseconds.
std::string finalResult(const EvaluationSession& session, int score) {
  const avframes::FrameCount count = avframes::countMp3Frames(session.audio);
  Poco::JSON::Object transcript;
  transcript.set("score", score);
  transcript.set("token_id", session.tokenId);
  transcript.set("refText", session.refText);
  transcript.set("frames", static_cast<unsigned long>(count.frames));
  transcript.set("audioMs", static_cast<long long>(std::llround(count.milliseconds())));
  Poco::JSON::Object hypothesis;
  hypothesis.set("transcript", compactJson(transcript));
  Poco::JSON::Array hypotheses;
  hypotheses.add(hypothesis);
  Poco::JSON::Object result;
  result.set("final", true);
  result.set("hypotheses", hypotheses);
  Poco::JSON::Object answer;
  answer.set("status", 0);
  answer.set("result", result);
  return compactJson(answer);
}

// Sends one frame, text by default, with the size cast to int.
void send(WebSocket& socket, const std::string& text, int flags = WebSocket::FRAME_TEXT) {
  socket.sendFrame(text.data(), static_cast<int>(text.size()), flags);
}

}  // namespace

// Base64-decodes token and decrypts it with AES-128-CBC, using the 16 key bytes as both key and
// IV. Padding removal is off, so trailing blanks stay. Returns empty when the key is not 16 bytes,
// the Base64 is bad, the ciphertext is empty or not whole 16-byte blocks, or an OpenSSL step
// fails. A 32-byte ciphertext yields 32 bytes.
std::string decryptEvaluationToken(const std::string& token, const std::string& key) {
  if (key.size() != 16) return "";
  std::string cipher;
  try {
    std::istringstream in(token);
    Poco::Base64Decoder decoder(in);
    std::ostringstream out;
    out << decoder.rdbuf();
    cipher = out.str();
  } catch (const Poco::Exception&) {
    return "";
  }
  if (cipher.empty() || cipher.size() % 16 != 0) return "";
  // One block longer than the input, as room for what EVP_DecryptFinal_ex may write.
  std::string plain(cipher.size() + 16, '\0');
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  if (!context) return "";
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
  int length = 0;
  int tail = 0;
  const bool ok = EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, keyBytes, keyBytes) == 1 &&
                  EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
                  EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(&plain[0]), &length,
                                    reinterpret_cast<const unsigned char*>(cipher.data()),
                                    static_cast<int>(cipher.size())) == 1 &&
                  EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(&plain[0]) + length, &tail) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!ok) return "";
  // length + tail is the number of bytes actually produced.
  plain.resize(static_cast<size_t>(length + tail));
  return plain;
}

// Returns an empty string when the login is accepted, otherwise a description of the first rule it
// breaks; serve stores it as the session's loginProblem.
std::string checkEvaluationLogin(const std::string& login, const std::string& key, long long unixNow) {
  // The raw text must start exactly like this, so the layout (line break, two-space indent, " : ")
  // is checked, not just the JSON content.
  if (login.rfind("{\n  \"ak\" : \"", 0) != 0) return "not an indented object that begins with \"ak\"";
  const Poco::JSON::Object::Ptr object =
      platform::parseJsonObject(login, nullptr, platform::JsonMemberOrder::AsWritten);
  if (!object) return "not a JSON object";
  std::vector<std::string> names;
  object->getNames(names);
  const size_t expected = sizeof kLoginNames / sizeof kLoginNames[0];
  // The message's 8 is the length of kLoginNames.
  if (names.size() != expected) return "has " + std::to_string(names.size()) + " members instead of 8";
  for (size_t i = 0; i < expected; ++i) {
    if (names[i] != kLoginNames[i]) return "member " + std::to_string(i + 1) + " is \"" + names[i] + "\"";
  }
  if (!isText(*object, "bb", "lum-speech")) return "\"bb\" is not \"lum-speech\"";
  if (!isText(*object, "bd", "tidal-bayhall")) return "\"bd\" is not \"tidal-bayhall\"";
  if (!isText(*object, "fm", "mp3")) return "\"fm\" is not \"mp3\"";
  if (!isText(*object, "fr", "tidal")) return "\"fr\" is not \"tidal\"";
  if (!isText(*object, "uid", "99999999")) return "\"uid\" is not \"99999999\"";
  const Poco::Dynamic::Var st = object->get("st");
  // Only the type of st is checked, not its value.
  if (!st.isInteger()) return "\"st\" is not a whole number";
  const Poco::Dynamic::Var rt = object->get("rt");
  const Poco::Dynamic::Var ak = object->get("ak");
  if (!rt.isString() || !ak.isString()) return "\"rt\" or \"ak\" is not a text";
  const std::string refText = rt.extract<std::string>();
  const std::string plain = decryptEvaluationToken(ak.extract<std::string>(), key);
  if (plain.empty()) return "\"ak\" does not decrypt";
  // The decrypted "ak" must be rt, then "@", then 1 to 12 digits, then 1 to 16 blanks and nothing
  // else. With rt "hello", "hello@123" plus 7 blanks fills one 16-byte block and gives the time
  // 123.
  const std::string head = refText + "@";
  if (plain.compare(0, head.size(), head) != 0) return "\"ak\" does not begin with \"rt\" and \"@\"";
  size_t at = head.size();
  // digits marks where the number starts; the scan stops at the first non-digit.
  const size_t digits = at;
  while (at < plain.size() && plain[at] >= '0' && plain[at] <= '9') ++at;
  // Allowing at most 12 digits keeps stoll within range.
  if (at == digits || at - digits > 12) return "\"ak\" holds no time";
  const long long time = std::stoll(plain.substr(digits, at - digits));
  const size_t blanks = plain.size() - at;
  // Anything but blanks after the digits, or no blanks at all, is refused.
  if (blanks < 1 || blanks > 16 || plain.find_first_not_of(' ', at) != std::string::npos) {
    return "\"ak\" is not padded with 1 to 16 blanks";
  }
  // The time must lie within 300 seconds of unixNow either way: 123 against a now of 500 differs
  // by 377 and is refused.
  if (std::llabs(time - unixNow) > 300) return "\"ak\" holds a time more than 5 minutes away";
  return "";
}

SpeechEvaluation::SpeechEvaluation(EvaluationOptions options) : options_(std::move(options)) {}

// Wakes every peer outside the lock after setting ending_; each serve loop checks ending_ at its
// next pass and ends.
SpeechEvaluation::~SpeechEvaluation() {
  std::vector<std::shared_ptr<Peer>> peers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    peers = peers_;
  }
  for (const auto& peer : peers) peer->wake.wake();
}

// Read once per connection at the start of serve, so a change affects only connections that start
// later.
void SpeechEvaluation::setMode(EvaluationMode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = mode;
}

// Queues text for each connection open now and wakes them. Returns how many there were; with 0
// nothing is kept for later connections.
size_t SpeechEvaluation::sendText(const std::string& text) {
  std::vector<std::shared_ptr<Peer>> peers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& peer : peers_) peer->queued.push_back(text);
    peers = peers_;
  }
  for (const auto& peer : peers) peer->wake.wake();
  return peers.size();
}

std::vector<EvaluationSession> SpeechEvaluation::sessions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_;
}

size_t SpeechEvaluation::upgradesRefused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refused_;
}

// True once at least count connections have begun a session; false after timeout.
bool SpeechEvaluation::waitForSessions(size_t count, std::chrono::milliseconds timeout) const {
  return waitUntil([count](const std::vector<EvaluationSession>& s) { return s.size() >= count; }, timeout);
}

// condition runs under mutex_ on every notification, so it must not call methods of this object
// that take mutex_.
bool SpeechEvaluation::waitUntil(const std::function<bool(const std::vector<EvaluationSession>&)>& condition,
                                 std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return condition(sessions_); });
}

// index must name an existing session; the change runs under mutex_ and wakes waitUntil.
void SpeechEvaluation::update(size_t index, const std::function<void(EvaluationSession&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  change(sessions_[index]);
  changed_.notify_all();
}

// Serves one connection on its HTTP thread until it closes, fails or the object is ending. In
// RefuseUpgrade mode the request is counted and gets a 403 with an empty body.
void SpeechEvaluation::serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
  platform::SigpipeBlock noSigpipe;
  EvaluationMode mode;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mode = mode_;
    if (mode == EvaluationMode::RefuseUpgrade) {
      ++refused_;
      changed_.notify_all();
    }
  }
  if (mode == EvaluationMode::RefuseUpgrade) {
    response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_FORBIDDEN);
    response.setContentLength(0);
    response.send();
    return;
  }
  // No socket means the upgrade did not happen, and nothing is recorded.
  std::unique_ptr<WebSocket> socket = acceptWebSocket(request, response, kEvaluationFrameTimeout);
  if (!socket) return;
  auto peer = std::make_shared<Peer>();
  size_t index = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    peers_.push_back(peer);
    index = sessions_.size();
    sessions_.emplace_back();
    // Sessions are numbered from 1 in arrival order: the first gets "token-1".
    sessions_.back().tokenId = "token-" + std::to_string(index + 1);
    changed_.notify_all();
  }
  const bool silent = mode == EvaluationMode::Silent;
  auto nextKeepAlive = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.keepAliveMs);
  bool loggedIn = false;
  try {
    for (;;) {
      std::deque<std::string> frames;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ending_) break;
        frames.swap(peer->queued);
      }
      // Queued frames go out first on each pass, even before login.
      for (const std::string& frame : frames) send(*socket, frame);
      const auto now = std::chrono::steady_clock::now();
      // After login, and unless silent, a single 0x01 byte goes out as a binary frame every
      // keepAliveMs; 0 turns this off.
      if (!silent && loggedIn && options_.keepAliveMs > 0 && now >= nextKeepAlive) {
        send(*socket, std::string(1, '\x01'), WebSocket::FRAME_BINARY);
        nextKeepAlive = now + std::chrono::milliseconds(options_.keepAliveMs);
      }
      // Waits only when no data is buffered. A wake or timeout loops back to send queued frames,
      // and Failed ends the session.
      if (socket->available() <= 0) {
        const auto outcome = peer->wake.wait(socket->impl()->sockfd(), kEvaluationIdleSliceMs);
        if (outcome == platform::ReadWait::Outcome::Failed) break;
        if (outcome != platform::ReadWait::Outcome::Readable) continue;
      }
      // receiveFrame grows this buffer to the frame's size.
      Poco::Buffer<char> buffer(0);
      int flags = 0;
      const int received = socket->receiveFrame(buffer, flags);
      // Zero bytes with no flags means the peer closed the connection.
      if (received <= 0 && flags == 0) break;
      const int opcode = flags & WebSocket::FRAME_OP_BITMASK;
      if (opcode == WebSocket::FRAME_OP_CLOSE) {
        // Echoes a close frame before ending.
        socket->sendFrame(nullptr, 0, WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_CLOSE);
        break;
      }
      const std::string payload(buffer.begin(), buffer.size());
      if (opcode == WebSocket::FRAME_OP_BINARY) {
        update(index, [&](EvaluationSession& s) {
          s.audio += payload;
          ++s.binaryFrames;
          s.order.push_back("binary:" + std::to_string(payload.size()));
        });
        continue;
      }
      // Frames other than text, binary and close are ignored.
      if (opcode != WebSocket::FRAME_OP_TEXT) continue;
      if (!loggedIn) {
        // Set before the check, so only the first text frame is ever treated as the login, even a
        // refused one.
        loggedIn = true;
        const std::string problem = checkEvaluationLogin(payload, options_.key, static_cast<long long>(std::time(nullptr)));
        std::string refText;
        if (problem.empty()) {
          const Poco::JSON::Object::Ptr login =
              platform::parseJsonObject(payload, nullptr, platform::JsonMemberOrder::AsWritten);
          // rt is read only from an accepted login; a refused one leaves refText empty.
          if (login) refText = login->getValue<std::string>("rt");
        }
        update(index, [&](EvaluationSession& s) {
          s.login = payload;
          s.loginProblem = problem;
          s.refText = refText;
          s.texts.push_back(payload);
          s.order.push_back("text:" + payload);
        });
        // Silent mode records the login but answers nothing, not even an error.
        if (silent) continue;
        // A refused login gets one JSON error frame, then the socket is shut down.
        if (!problem.empty()) {
          Poco::JSON::Object error;
          error.set("error", problem);
          send(*socket, compactJson(error));
          socket->shutdown();
          break;
        }
        if (mode == EvaluationMode::CloseAfterLogin) {
          socket->shutdown();
          break;
        }
        // Sends a 10240-byte text frame of 'x' after an accepted login.
        if (mode == EvaluationMode::OversizeFrame) send(*socket, std::string(10240, 'x'));
        continue;
      }
      // snapshot is copied under the lock so the final result is built without holding it.
      EvaluationSession snapshot;
      update(index, [&](EvaluationSession& s) {
        s.texts.push_back(payload);
        s.order.push_back("text:" + payload);
        if (payload == "EOS") s.eos = true;
        snapshot = s;
      });
      // answered is set only after the result is sent; a send failure throws and leaves it false.
      if (payload == "EOS" && !silent) {
        send(*socket, finalResult(snapshot, options_.score));
        update(index, [](EvaluationSession& s) { s.answered = true; });
      }
    }
  } catch (const Poco::Exception&) {
    // The connection broke; it ends like a closed one.
  } catch (const std::exception&) {
  }
  // Reached on every exit from the loop, including exceptions. The peer stops receiving sendText
  // frames, and the session is marked ended.
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = peers_.begin(); it != peers_.end(); ++it) {
    if (*it == peer) {
      peers_.erase(it);
      break;
    }
  }
  sessions_[index].ended = true;
  changed_.notify_all();
}

// The route also holds the returned object, so it lives as long as the server keeps the route.
std::shared_ptr<SpeechEvaluation> installSpeechEvaluation(Server& server, EvaluationOptions options) {
  auto end = std::make_shared<SpeechEvaluation>(std::move(options));
  server.routeRaw("GET", kSpeechEvaluationPath,
                  [end](Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
                    end->serve(request, response);
                  });
  return end;
}

}  // namespace devservice
