#pragma once

#include "devservice/server.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Poco::Net

// The speech-evaluation end: a WebSocket at "/gop2/ws/speech". The client's first text frame is its
// login, a JSON object with the eight members "ak", "bb", "bd", "fm", "fr", "rt", "st", "uid" in this
// order, where "ak" is the Base64 text of the AES-128-CBC encryption (key and IV the shared key) of "rt",
// "@", a Unix time within five minutes of now and 1 to 16 blanks. Binary frames that follow are MP3
// audio; the text "EOS" ends the audio and is answered with a final result whose transcript is JSON text
// holding "score", "token_id" and what arrived. One-byte keep-alive frames go out every keepAliveMs.
// A refused login is answered {"error":<why>} and the connection closed.
namespace devservice {

inline constexpr const char* kSpeechEvaluationPath = "/gop2/ws/speech";

enum class EvaluationMode {
  Normal,
  Silent,              // upgrade, then read but never send anything
  CloseAfterLogin,     // close the connection once the login has arrived
  RefuseUpgrade,       // answer the upgrade request 403
  OversizeFrame,       // after the login, send one text frame of 10240 bytes
};

struct EvaluationOptions {
  std::string key = "k7Qm2Xv9Lp4Tz8Ra";  // the shared 16-character key
  int keepAliveMs = 1000;                  // 0: none
  int score = 87;
};

// One connection as the end saw it.
struct EvaluationSession {
  std::string login;               // the first text frame
  std::string loginProblem;        // "" when checkEvaluationLogin accepted it
  std::string refText;             // "rt" of an accepted login
  std::string tokenId;             // handed out with the final result
  std::vector<std::string> texts;  // every text frame, the login included, in order
  std::vector<std::string> order;  // "text:<text>" or "binary:<bytes>" per frame, in arrival order
  std::string audio;               // the binary frames joined
  size_t binaryFrames = 0;
  bool eos = false;                // "EOS" arrived
  bool answered = false;           // the final result went out
  bool ended = false;              // the connection is over
};

class SpeechEvaluation {
 public:
  explicit SpeechEvaluation(EvaluationOptions options);
  ~SpeechEvaluation();
  SpeechEvaluation(const SpeechEvaluation&) = delete;
  SpeechEvaluation& operator=(const SpeechEvaluation&) = delete;

  const EvaluationOptions& options() const { return options_; }
  // For connections from now on.
  void setMode(EvaluationMode mode);
  // One text frame to every open connection (a result the end makes up, a keep-alive of any size).
  size_t sendText(const std::string& text);

  std::vector<EvaluationSession> sessions() const;
  size_t upgradesRefused() const;
  bool waitForSessions(size_t count, std::chrono::milliseconds timeout) const;
  bool waitUntil(const std::function<bool(const std::vector<EvaluationSession>&)>& condition,
                 std::chrono::milliseconds timeout) const;

  // Runs one connection to its end; the route calls it.
  void serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

 private:
  struct Peer;
  void update(size_t index, const std::function<void(EvaluationSession&)>& change);

  const EvaluationOptions options_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  EvaluationMode mode_ = EvaluationMode::Normal;
  std::vector<EvaluationSession> sessions_;
  std::vector<std::shared_ptr<Peer>> peers_;
  size_t refused_ = 0;
  bool ending_ = false;
};

// Routes kSpeechEvaluationPath on server.
std::shared_ptr<SpeechEvaluation> installSpeechEvaluation(Server& server, EvaluationOptions options = {});

// "" when login is a well-formed login for key at unixNow, else what is wrong.
std::string checkEvaluationLogin(const std::string& login, const std::string& key, long long unixNow);

// The plain text of an "ak" token (padding included), or "" when it is not Base64 of whole AES blocks.
std::string decryptEvaluationToken(const std::string& token, const std::string& key);

}  // namespace devservice
