#pragma once

#include "devservice/server.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Poco::Net

// The service's long connection: the sign request, which hands out the WebSocket end of this same
// server and a token, and that end, which speaks JSON text frames: the client says
// {"type":"hello","product","token","lcsversion"}, {"type":"ping","seq"} and {"type":"msg","seq","data"};
// the end answers {"type":"welcome"} to a hello with its token (a kick {"code":401} to any other token),
// {"type":"pong","seq"} to pings, and sends {"type":"push","data":[item texts]} and
// {"type":"kick","code","msg"} when told. It closes as a WebSocket server does: a Close of its own (after a
// kick, a refused token, or when told), then the client's answer awaited for a while; a client's Close is
// answered with its code. For each connection it records the client's close code as such a server reports
// it.
//
// The end's state (token, scripted answers, what it saw) lives in the LongConnection object, so a
// server stopped and started again on the same port accepts the same token.
namespace devservice {

inline constexpr const char* kLongConnSignPath = "/im/basic/longconnsign";
inline constexpr const char* kLongConnSocketPath = "/lcs/socket";

struct LongConnOptions {
  std::string token = "lcs-token-5f0c2b7e9d1a4c36";
  bool dataAsText = false;     // hand out "data" as a text holding the object, not as the object
  std::string requiredCookie;  // when set, a sign request without this "lumuss" cookie gets errNo 401
};

struct LongConnHello {
  std::string product;
  std::string token;
  long long lcsversion = 0;
  bool accepted = false;  // it named the end's token
};

class LongConnection {
 public:
  explicit LongConnection(LongConnOptions options);
  ~LongConnection();
  LongConnection(const LongConnection&) = delete;
  LongConnection& operator=(const LongConnection&) = delete;

  const LongConnOptions& options() const { return options_; }

  // --- The sign request.
  // The reply to sign requests from now on; none: {"errNo":0,"data":{host,port,path,ssl,token}}.
  void setSignReply(std::optional<Response> reply);
  std::optional<Response> signReply() const;
  // The "data" the end hands out on a server listening on port (with TLS when tls).
  std::string signData(uint16_t port, bool tls) const;

  // --- The WebSocket end.
  // false: hellos and pings go unanswered (an end that accepted and went silent); true again resumes.
  void setAnswering(bool answering);
  // The answer to a hello with the right token from now on; empty: the welcome.
  void setHelloAnswer(const std::string& frame);
  // One push frame with these item texts to every welcomed connection; returns how many took it.
  size_t push(const std::vector<std::string>& items);
  // Any text frame to every welcomed connection.
  size_t sendFrame(const std::string& text);
  // A kick to every welcomed connection, which is then closed (a Close 1000).
  size_t kick(int code, const std::string& message);
  // A Close with this code and reason (none: a Close without a code) to every welcomed connection.
  size_t close(std::optional<int> code, const std::string& reason = "");
  // Ends every connection without a closing handshake, as a lost network would.
  size_t dropConnections();

  // --- What the end saw (counts only grow; they survive a restart of the server).
  std::vector<LongConnHello> hellos() const;
  std::vector<std::string> messages() const;  // the "data" of the clients' msg frames
  size_t welcomes() const;                    // welcomes sent
  size_t openConnections() const;             // welcomed connections still open
  size_t pings() const;
  // For each connection that ended, in the order they ended: the code of the Close its client sent, 1005
  // for a Close without one, 1006 when it ended without a Close from the client.
  std::vector<int> closeCodes() const;
  bool waitForCloseCodes(size_t count, std::chrono::milliseconds timeout) const;
  bool waitForHellos(size_t count, std::chrono::milliseconds timeout) const;
  bool waitForWelcomes(size_t count, std::chrono::milliseconds timeout) const;
  bool waitForMessages(size_t count, std::chrono::milliseconds timeout) const;
  // Waits until exactly count welcomed connections are open.
  bool waitForOpenConnections(size_t count, std::chrono::milliseconds timeout) const;

  // Runs one WebSocket connection to its end; the route calls it.
  void serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

 private:
  struct Peer;
  // The text frame (none when empty) to every welcomed connection, then a Close with this payload when given.
  size_t deliver(const std::string& frame, std::optional<std::string> thenClose);
  template <class Condition>
  bool waitUntil(std::chrono::milliseconds timeout, Condition condition) const;

  const LongConnOptions options_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::optional<Response> signReply_;
  bool answering_ = true;
  std::string helloAnswer_;
  std::vector<std::shared_ptr<Peer>> peers_;
  std::vector<LongConnHello> hellos_;
  std::vector<std::string> messages_;
  size_t welcomes_ = 0;
  size_t pings_ = 0;
  std::vector<int> closeCodes_;
};

// Routes the sign request (POST kLongConnSignPath) and the WebSocket end (kLongConnSocketPath) on
// server. A sign request that checkSignRequest refuses gets {"errNo":1,"errstr":<why>}.
std::shared_ptr<LongConnection> installLongConnection(Server& server, LongConnOptions options = {});

// "" when the request is a well-formed sign request, else what is wrong: a POST with a JSON content type
// whose body is one compact JSON object with exactly the members "extra" (a text), "lcsversion" (5),
// "product" (a non-empty text) and "protoVersion" (a whole number), in this order.
std::string checkSignRequest(const Request& request);

// A pushed item's text: the object {"data":data,"msg_id":msgId,"sig_no":sigNo,"to_liveid":liveId}
// compactly written; data is a JSON text.
std::string pushItem(long long liveId, unsigned long msgId, int sigNo, const std::string& data);

}  // namespace devservice
