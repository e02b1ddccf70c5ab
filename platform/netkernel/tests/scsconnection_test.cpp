// The long connection against the local service's WebSocket end on 127.0.0.1: hello and welcome,
// pushes, pings and their quality, messages, losses of every kind and the reconnect to the same endpoint
// with its growing delay, kicks, failed attempts, garbage, bad configurations, TLS, and the guarantee
// that no callback follows a close.
#include "netkernel/scsconnection.h"
#include "devservice/certificates.h"
#include "devservice/fullbacklog.h"
#include "devservice/longconnection.h"
#include "devservice/server.h"
#include "devservice/tlsends.h"
#include "netkernel/netkernel.h"
#include "recordingevent.h"
#include "recordingscsevent.h"
#include "testenvironment.h"

#include <Poco/Base64Encoder.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/SHA1Engine.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

using devservice::LongConnection;
using devservice::Server;
using scstest::RecordingScsEvent;
using scstest::ScsRecord;
using Kind = ScsRecord::Kind;

namespace {

constexpr std::chrono::seconds kLimit(30);  // only keeps a broken test from hanging

std::vector<std::string> itemsOf(const std::string& data) {
  std::vector<std::string> items;
  const auto array = Poco::JSON::Parser().parse(data).extract<Poco::JSON::Array::Ptr>();
  for (size_t i = 0; i < array->size(); ++i) items.push_back(array->getElement<std::string>(static_cast<unsigned>(i)));
  return items;
}

// A peer of the test's own on 127.0.0.1 that sends its answer a byte at a time, one every 100 ms, so that
// no single read of the client ever waits long: only a bound on the whole step ends it. It takes its
// connections one after another; on each it reads the client's upgrade request when told to, sends the
// opening (made from that request) at once, then trickles the rest until all of it went, the client
// closed or the peer ends. A slow reader instead takes what the client sends 4 KB at a time, every
// 100 ms, so that no single write of the client waits long either. Told to, it lets go after a while:
// sends the rest at once, or takes what comes without pause.
class TricklingPeer {
 public:
  using Opening = std::function<std::string(const std::string& request)>;
  enum class Then { Trickles, ReadsSlowly };

  TricklingPeer(bool readsRequest, Opening opening, std::string trickled, Then then = Then::Trickles)
      : listener_(Poco::Net::SocketAddress("127.0.0.1", 0)),
        readsRequest_(readsRequest),
        opening_(std::move(opening)),
        trickled_(std::move(trickled)),
        then_(then) {
    // A small window of its own (taken by the connections it accepts), so that what the client writes
    // waits for the reader rather than fills the system's buffers.
    if (then_ == Then::ReadsSlowly) listener_.setReceiveBufferSize(16 * 1024);
    thread_ = std::thread([this] { serve(); });
  }
  ~TricklingPeer() { stop(); }
  TricklingPeer(const TricklingPeer&) = delete;
  TricklingPeer& operator=(const TricklingPeer&) = delete;

  uint16_t port() const { return listener_.address().port(); }

  // When the first trickled byte left (or the slow reader took its first bytes); nullopt if not within the
  // limit.
  std::optional<std::chrono::steady_clock::time_point> trickleBegan(std::chrono::milliseconds limit = kLimit) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return began_.has_value(); });
    return began_;
  }

  // Waits until count trickled bytes have left; false if not within the limit.
  bool trickled(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kLimit, [&] { return trickledBytes_ >= count; });
  }

  // From now on the peer drags its step out for span more, then lets go.
  void letGoAfter(std::chrono::milliseconds span) {
    std::lock_guard<std::mutex> lock(mutex_);
    letGoAt_ = std::chrono::steady_clock::now() + span;
  }

  // Whether the peer still drags its step out: it has not let go, nor ended.
  bool dragging() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !letGo_ && !stopping_;
  }

  // Waits until the trickling peer has seen the client end the connection (its socket shut down or
  // closed) or has let go: true when the end came first. The end shows only to a peer that sends; a
  // slow reader sees it behind everything the client had written.
  bool sawTheEndWhileDragging() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kLimit, [this] { return endSeen_ || letGo_; });
    return endSeen_ && !letGo_;
  }

  // Ends the peer: the connection it serves closes, the next are never taken.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  bool stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
  }

  void serve() {
    const Poco::Timespan slice(0, 100000);
    while (!stopping()) {
      try {
        if (!listener_.poll(slice, Poco::Net::Socket::SELECT_READ)) continue;
        Poco::Net::StreamSocket connection = listener_.acceptConnection();
        serveOne(connection);
      } catch (const Poco::Exception&) {
        // the client went; take the next
      }
    }
  }

  void serveOne(Poco::Net::StreamSocket& connection) {
    std::string request;
    if (readsRequest_) {
      connection.setReceiveTimeout(Poco::Timespan(0, 100000));
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        if (stopping() || request.size() > 65536) return;
        int got = 0;
        try {
          got = connection.receiveBytes(buffer, sizeof buffer);
        } catch (const Poco::TimeoutException&) {
          continue;
        }
        if (got <= 0) return;
        request.append(buffer, static_cast<size_t>(got));
      }
    }
    const std::string opening = opening_ ? opening_(request) : std::string();
    if (!opening.empty()) connection.sendBytes(opening.data(), static_cast<int>(opening.size()));
    if (then_ == Then::ReadsSlowly) {
      readSlowly(connection);
      return;
    }
    for (size_t at = 0; at < trickled_.size(); ++at) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!began_) {
        began_ = std::chrono::steady_clock::now();
        changed_.notify_all();
      }
      if (changed_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) return;
      if (dueToLetGo()) {
        lock.unlock();
        const std::string rest = trickled_.substr(at);
        connection.sendBytes(rest.data(), static_cast<int>(rest.size()));
        break;
      }
      lock.unlock();
      if (clientEnded(connection) || connection.sendBytes(&trickled_[at], 1) != 1) {
        noteTheEnd();
        return;
      }
      lock.lock();
      ++trickledBytes_;
      changed_.notify_all();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopping_; });
  }

  // Whether the time to let go has come; it is noted then. Called with the lock held.
  bool dueToLetGo() {
    if (!letGo_ && letGoAt_ && std::chrono::steady_clock::now() >= *letGoAt_) {
      letGo_ = true;
      changed_.notify_all();
    }
    return letGo_;
  }

  // Whether the client has shut its end down or closed it. What it sent before (its hello) is taken and
  // dropped: the end shows behind it.
  static bool clientEnded(Poco::Net::StreamSocket& connection) {
    char buffer[4096];
    try {
      while (connection.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ)) {
        if (connection.receiveBytes(buffer, sizeof buffer, MSG_DONTWAIT) <= 0) return true;
      }
      return false;
    } catch (const Poco::TimeoutException&) {
      return false;
    } catch (const Poco::Exception&) {
      return true;
    }
  }

  void noteTheEnd() {
    std::lock_guard<std::mutex> lock(mutex_);
    endSeen_ = true;
    changed_.notify_all();
  }

  void readSlowly(Poco::Net::StreamSocket& connection) {
    std::vector<char> buffer(4 * 1024);
    connection.setReceiveTimeout(Poco::Timespan(0, 100000));
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!dueToLetGo() && changed_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) return;
        if (stopping_) return;
      }
      int got = 0;
      try {
        got = connection.receiveBytes(buffer.data(), static_cast<int>(buffer.size()));
      } catch (const Poco::TimeoutException&) {
        continue;
      } catch (const Poco::Exception&) {
        got = -1;
      }
      if (got <= 0) {
        noteTheEnd();
        return;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (!began_) {
        began_ = std::chrono::steady_clock::now();
        changed_.notify_all();
      }
    }
  }

  Poco::Net::ServerSocket listener_;
  const bool readsRequest_;
  const Opening opening_;
  const std::string trickled_;
  const Then then_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::optional<std::chrono::steady_clock::time_point> began_;
  std::optional<std::chrono::steady_clock::time_point> letGoAt_;
  bool letGo_ = false;
  bool endSeen_ = false;
  size_t trickledBytes_ = 0;
  std::thread thread_;
};

// A server's (unmasked) text frame.
std::string textFrame(const std::string& payload) {
  std::string frame = "\x81";
  if (payload.size() < 126) {
    frame += static_cast<char>(payload.size());
  } else {
    frame += static_cast<char>(126);
    frame += static_cast<char>((payload.size() >> 8) & 0xff);
    frame += static_cast<char>(payload.size() & 0xff);
  }
  return frame + payload;
}

// The server's agreement to the WebSocket upgrade the request asks for.
std::string upgradeAnswer(const std::string& request) {
  const std::string keyField = "Sec-WebSocket-Key: ";
  const size_t at = request.find(keyField);
  if (at == std::string::npos) return "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
  const size_t begin = at + keyField.size();
  Poco::SHA1Engine sha1;
  sha1.update(request.substr(begin, request.find("\r\n", begin) - begin) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
  const Poco::DigestEngine::Digest& digest = sha1.digest();
  std::ostringstream accept;
  Poco::Base64Encoder base64(accept);
  base64.write(reinterpret_cast<const char*>(digest.data()), static_cast<std::streamsize>(digest.size()));
  base64.close();
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: " + accept.str() + "\r\n\r\n";
}

std::string endpointAt(uint16_t port, bool ssl) {
  return R"({"host":"127.0.0.1","port":)" + std::to_string(port) + R"(,"path":"/lcs","ssl":)" +
         (ssl ? "true" : "false") + R"(,"token":"t"})";
}

int64_t msSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// The local service with its long-connection end, and quick settings for the connections.
class ScsConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    NetKernel::XScsSettings settings;
    settings.connectTimeoutMs = 1000;
    settings.firstReconnectDelayMs = 20;
    settings.maxReconnectDelayMs = 80;
    NetKernel::SetScsSettings(settings);
    end_ = devservice::installLongConnection(server_);
    server_.start();
  }

  void setPingLimit(int ms) {
    NetKernel::XScsSettings settings = NetKernel::GetScsSettings();
    settings.maxPingIntervalMs = ms;
    NetKernel::SetScsSettings(settings);
  }

  std::string config(const std::string& token = {}) const {
    if (token.empty()) return end_->signData(server_.port(), false);
    return R"({"host":"127.0.0.1","port":)" + std::to_string(server_.port()) + R"(,"path":")" +
           devservice::kLongConnSocketPath + R"(","ssl":false,"token":")" + token + R"("})";
  }

  std::unique_ptr<XScsConnection> connect(const std::string& configText, uint64_t context = 0) {
    auto connection = std::make_unique<XScsConnection>("tidal", configText, &events_, context, 20);
    connection->start();
    return connection;
  }

  Server server_;
  std::shared_ptr<LongConnection> end_;
  RecordingScsEvent events_;
};

TEST_F(ScsConnection, SaysHelloIsWelcomedAndHandsOnPushes) {
  auto connection = connect(config(), 77);
  ASSERT_TRUE(events_.waitForCount(Kind::Connected, 1));

  const auto hellos = end_->hellos();
  ASSERT_EQ(hellos.size(), 1u);
  EXPECT_EQ(hellos[0].product, "tidal");
  EXPECT_EQ(hellos[0].token, end_->options().token);
  EXPECT_EQ(hellos[0].lcsversion, 5);

  const std::vector<std::string> batch = {devservice::pushItem(7, 1, 300025, R"({"page":2})"), "plain text"};
  ASSERT_EQ(end_->push(batch), 1u);
  ASSERT_TRUE(events_.waitForCount(Kind::Data, 1));
  const ScsRecord data = events_.records(Kind::Data).front();
  EXPECT_EQ(data.context, 77u);
  EXPECT_EQ(itemsOf(data.text), batch);
  EXPECT_NE(data.thread, std::this_thread::get_id());
  for (const ScsRecord& record : events_.records(Kind::Log)) {
    EXPECT_EQ(record.text.find(end_->options().token), std::string::npos) << record.text;
  }
}

TEST_F(ScsConnection, ReportsTheQualityOfEveryRoundTrip) {
  setPingLimit(30);
  auto connection = connect(config());
  ASSERT_TRUE(events_.waitForCount(Kind::State, 3));
  for (const ScsRecord& state : events_.records(Kind::State)) {
    EXPECT_GE(state.code, 1);
    EXPECT_LE(state.code, 4);
  }
  EXPECT_GE(end_->pings(), 3u);
  EXPECT_EQ(events_.count(Kind::Disconnected), 0u);
}

TEST_F(ScsConnection, SendsMessagesOnlyOverAnEstablishedConnection) {
  XScsConnection idle("tidal", config(), &events_);
  EXPECT_EQ(idle.sendMessage("before start"), 0u);

  auto connection = connect(config());
  ASSERT_TRUE(events_.waitForCount(Kind::Connected, 1));
  EXPECT_EQ(connection->sendMessage(R"({"answer":"a"})"), 1u);
  EXPECT_EQ(connection->sendMessage("b"), 2u);
  ASSERT_TRUE(end_->waitForMessages(2, kLimit));
  EXPECT_EQ(end_->messages(), (std::vector<std::string>{R"({"answer":"a"})", "b"}));
}

TEST_F(ScsConnection, RestoresALostConnectionToTheSameEndpointAndToken) {
  struct Case {
    const char* loss;
    std::function<void(Server&, LongConnection&)> lose;
    std::function<void(Server&, LongConnection&)> restore;
  };
  const Case cases[] = {
      {"the connection dropped", [](Server&, LongConnection& end) { end.dropConnections(); }, nullptr},
      {"the server restarted on its port", [](Server& server, LongConnection&) { server.stop(); },
       [](Server& server, LongConnection&) { server.start(server.port()); }},
      {"the server stopped answering pings", [](Server&, LongConnection& end) { end.setAnswering(false); },
       [](Server&, LongConnection& end) { end.setAnswering(true); }},
  };
  setPingLimit(50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loss);
    RecordingScsEvent events;
    auto connection = std::make_unique<XScsConnection>("tidal", config(), &events, 0, 20);
    connection->start();
    ASSERT_TRUE(events.waitForCount(Kind::Connected, 1));
    const size_t hellosBefore = end_->hellos().size();

    c.lose(server_, *end_);
    ASSERT_TRUE(events.waitForCount(Kind::Disconnected, 1));
    if (c.restore) {
      // Attempts fail meanwhile; the server comes back where it was.
      ASSERT_TRUE(events.waitFor([](const std::vector<ScsRecord>& all) {
        return std::any_of(all.begin(), all.end(), [](const ScsRecord& r) { return r.kind == Kind::Error; });
      }));
      c.restore(server_, *end_);
    }
    ASSERT_TRUE(events.waitForCount(Kind::Connected, 2));
    EXPECT_EQ(events.count(Kind::Disconnected), 1u);
    for (const ScsRecord& error : events.records(Kind::Error)) EXPECT_EQ(error.code, 1) << error.text;
    const auto hellos = end_->hellos();
    ASSERT_GT(hellos.size(), hellosBefore);
    for (size_t i = hellosBefore; i < hellos.size(); ++i) EXPECT_EQ(hellos[i].token, end_->options().token);

    ASSERT_TRUE(end_->waitForOpenConnections(1, kLimit));
    ASSERT_EQ(end_->push({"after"}), 1u);
    ASSERT_TRUE(events.waitForCount(Kind::Data, 1));
    EXPECT_EQ(itemsOf(events.records(Kind::Data).front().text), std::vector<std::string>{"after"});
    connection.reset();
    ASSERT_TRUE(end_->waitForOpenConnections(0, kLimit));
  }
}

TEST_F(ScsConnection, WaitsLongerAfterEachFailedAttemptAndAfreshOnceConnected) {
  const uint16_t port = server_.port();
  server_.stop();
  auto connection = connect(config());
  ASSERT_TRUE(events_.waitFor([](const std::vector<ScsRecord>& all) {
    return std::count_if(all.begin(), all.end(), [](const ScsRecord& r) {
             return r.kind == Kind::Log && r.text.find("next attempt in 80 ms") != std::string::npos;
           }) >= 2;
  }));
  server_.start(port);
  ASSERT_TRUE(events_.waitForCount(Kind::Connected, 1));
  end_->dropConnections();
  ASSERT_TRUE(events_.waitForCount(Kind::Disconnected, 1));
  ASSERT_TRUE(events_.waitForCount(Kind::Connected, 2));

  std::vector<std::string> delays;
  for (const ScsRecord& record : events_.records()) {
    if (record.kind == Kind::Connected) delays.push_back("connected");
    const size_t at = record.text.find("next attempt in ");
    if (record.kind == Kind::Log && at != std::string::npos) delays.push_back(record.text.substr(at + 16));
  }
  ASSERT_GE(delays.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(delays.begin(), delays.begin() + 4),
            (std::vector<std::string>{"20 ms", "40 ms", "80 ms", "80 ms"}));
  EXPECT_EQ(std::vector<std::string>(delays.end() - 3, delays.end()),
            (std::vector<std::string>{"connected", "20 ms", "connected"}));
}

// The server's reason reaches onScsError and the log printable, as a refused upgrade's does: before, its
// control characters came as the server sent them.
TEST_F(ScsConnection, AKickEndsTheConnectionForGood) {
  struct Case {
    const char* what;
    std::string token;
    bool kickLater;
    std::string message;
    std::string shown;  // the error's text
  };
  const Case cases[] = {
      {"kicked while connected", "", true, "signed in elsewhere", "signed in elsewhere"},
      {"kicked at the hello (token refused)", "another-token", false, "token refused", "token refused"},
      {"kicked with control characters", "", true, "bye\x1b]0;pwned\x07\xc2\x9b\n已登录", "bye?]0;pwned???已登录"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingScsEvent events;
    const size_t hellosBefore = end_->hellos().size();
    const size_t closedBefore = end_->closeCodes().size();
    auto connection = std::make_unique<XScsConnection>("tidal", config(c.token), &events, 0, 20);
    connection->start();
    if (c.kickLater) {
      ASSERT_TRUE(events.waitForCount(Kind::Connected, 1));
      ASSERT_EQ(end_->kick(4001, c.message), 1u);
    }
    ASSERT_TRUE(events.waitForLog("stopped"));  // the connection's thread has ended
    const auto errors = events.records(Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 5);
    EXPECT_EQ(errors[0].text, c.shown);
    EXPECT_TRUE(events.waitForLog("kicked by the server: " + c.shown));
    EXPECT_EQ(events.count(Kind::Disconnected), 0u);
    EXPECT_EQ(end_->hellos().size(), hellosBefore + 1);
    EXPECT_EQ(connection->sendMessage("after the kick"), 0u);
    ASSERT_TRUE(end_->waitForCloseCodes(closedBefore + 1, kLimit));
    EXPECT_EQ(end_->closeCodes()[closedBefore], 1000);  // the client closed, as the server did
  }
}

// The client's own close reaches the server as a normal close (1000), over plain as over TLS, whoever
// closes: the connection's owner, Uninitialize, or a callback of the connection itself. Before, the socket
// was shut at once and the server recorded a connection that ended without a Close (1006).
TEST_F(ScsConnection, TheClientsOwnCloseReachesTheServerAsANormalClose) {
  const auto files = devservice::makeLocalCertificates(lumtest::tempHome() + "/own-close");
  const devservice::TlsFiles tls{files.certificateFile, files.privateKeyFile};
  Server secureServer;
  const auto secureEnd = devservice::installLongConnection(secureServer);
  secureServer.start(0, &tls);
  ::setenv("LUM_CA_FILE", files.caFile.c_str(), 1);
  enum class How { Deleted, FromACallback, Uninitialized };
  const struct {
    const char* name;
    bool secure;
    How how;
  } cases[] = {
      {"plain, deleted", false, How::Deleted},
      {"TLS, deleted", true, How::Deleted},
      {"plain, closed from inside a callback", false, How::FromACallback},
      {"TLS, closed from inside a callback", true, How::FromACallback},
      {"plain, uninitialized", false, How::Uninitialized},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LongConnection& end = c.secure ? *secureEnd : *end_;
    const size_t closedBefore = end.closeCodes().size();
    RecordingScsEvent events;
    std::mutex mutex;
    std::unique_ptr<XScsConnection> connection;
    events.onEvent = [&](const ScsRecord& record) {
      if (c.how != How::FromACallback || record.kind != Kind::Data) return;
      std::lock_guard<std::mutex> lock(mutex);
      connection.reset();
    };
    {
      std::lock_guard<std::mutex> lock(mutex);
      connection = std::make_unique<XScsConnection>(
          "tidal", end.signData(c.secure ? secureServer.port() : server_.port(), c.secure), &events, 0, 20);
      connection->start();
    }
    ASSERT_TRUE(events.waitForCount(Kind::Connected, 1));
    switch (c.how) {
      case How::Deleted: {
        std::lock_guard<std::mutex> lock(mutex);
        connection.reset();
        break;
      }
      case How::FromACallback:
        ASSERT_EQ(end.push({"close me"}), 1u);
        break;
      case How::Uninitialized:
        NetKernel::Uninitialize();
        break;
    }
    ASSERT_TRUE(end.waitForCloseCodes(closedBefore + 1, kLimit));
    EXPECT_EQ(end.closeCodes().back(), 1000);
    EXPECT_EQ(events.count(Kind::Disconnected), 0u);
    std::lock_guard<std::mutex> lock(mutex);
    connection.reset();
  }
  ::unsetenv("LUM_CA_FILE");
}

// A server's Close is answered with a Close that echoes its code where a peer may send that code (an empty
// one to a Close without a code, a protocol error 1002 to one with a code no peer sends), and its code and
// reason reach the log line of the loss, printable and bounded; the loss is reported once and the connection
// restored once, as for any other loss. Before, the Close went unanswered (the server recorded 1006) and the
// line said only "the server closed the WebSocket".
TEST_F(ScsConnection, AServersCloseIsAnsweredAndLoggedAndTheConnectionRestoredOnce) {
  const std::string longReason = "bye\x1b[2J\x07\xc2\x9b" + std::string(300, 'r');
  const struct {
    const char* name;
    std::optional<int> code;
    std::string reason;
    int recorded;       // the code of the client's answer, as the server records it
    std::string shown;  // what the log line of the loss says of the Close
  } cases[] = {
      {"normal", 1000, "", 1000, "(code 1000)"},
      {"going away", 1001, "going away", 1001, "(code 1001: going away)"},
      {"server error", 1011, "internal error", 1011, "(code 1011: internal error)"},
      {"the service's own code", 4000, "session expired", 4000, "(code 4000: session expired)"},
      {"no code", std::nullopt, "", 1005, "(no code)"},
      {"a code no peer sends", 1006, "", 1002, "(code 1006)"},
      {"a reason with control characters, longer than a Close carries", 4001, longReason, 4001,
       "(code 4001: bye?[2J??" + std::string(128 - 9 - 5, 'r') + "[...])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingScsEvent events;
    auto connection = std::make_unique<XScsConnection>("tidal", config(), &events, 0, 20);
    connection->start();
    ASSERT_TRUE(events.waitForCount(Kind::Connected, 1));
    const size_t closedBefore = end_->closeCodes().size();
    const size_t hellosBefore = end_->hellos().size();

    ASSERT_EQ(end_->close(c.code, c.reason), 1u);
    ASSERT_TRUE(end_->waitForCloseCodes(closedBefore + 1, kLimit));
    EXPECT_EQ(end_->closeCodes()[closedBefore], c.recorded);
    const std::string line = "connection lost: the server closed the WebSocket " + c.shown;
    EXPECT_TRUE(events.waitForLog(line));
    ASSERT_TRUE(events.waitForCount(Kind::Connected, 2));
    EXPECT_EQ(events.count(Kind::Disconnected), 1u);
    EXPECT_EQ(events.count(Kind::Error), 0u);
    EXPECT_EQ(end_->hellos().size(), hellosBefore + 1);
    for (const ScsRecord& record : events.records(Kind::Log)) {
      if (record.text.find("connection lost:") == std::string::npos) continue;
      EXPECT_EQ(record.text.find('\x1b'), std::string::npos);
      EXPECT_LT(record.text.size(), 256u) << record.text;
    }
    connection.reset();
  }
}

// A close returns at once (within the half second the connection's thread has to send its Close) while the
// server drags out the step the thread is in: a frame sent a byte at a time, a long message it takes a little
// at a time. Each step alone may take the whole ping interval, a minute here. The server drags on for ten
// times that half second after the close began and then lets go: the close has returned by then, and the
// connection has ended (which the server sees where it sends); a close that waits for the server, or longer
// than the drag, returns after it. Nothing calls back afterwards.
TEST_F(ScsConnection, ACloseReturnsAtOnceWhileTheServerDragsAStepOut) {
  constexpr std::chrono::milliseconds kPromised(500);  // scsconnection.h
  constexpr std::chrono::milliseconds kDrag = 10 * kPromised;
  const auto welcomed = [](const std::string& request) {
    return upgradeAnswer(request) + textFrame(R"({"type":"welcome"})");
  };
  const struct {
    const char* name;
    TricklingPeer::Then then;
    bool uninitialize;
  } cases[] = {
      {"a frame sent a byte at a time, deleted", TricklingPeer::Then::Trickles, false},
      {"a frame sent a byte at a time, uninitialized", TricklingPeer::Then::Trickles, true},
      {"a message taken a little at a time, deleted", TricklingPeer::Then::ReadsSlowly, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TricklingPeer peer(true, welcomed, textFrame(R"({"type":"push","data":[")" + std::string(3000, ' ') + R"("]})"),
                       c.then);
    RecordingScsEvent events;
    auto connection = std::make_unique<XScsConnection>("tidal", endpointAt(peer.port(), false), &events, 0, 20);
    connection->setPingInterval(60000);
    connection->start();
    ASSERT_TRUE(events.waitForCount(Kind::Connected, 1));
    if (c.then == TricklingPeer::Then::ReadsSlowly) {
      ASSERT_EQ(connection->sendMessage(std::string(6 * 1024 * 1024, 'm')), 1u);
      ASSERT_TRUE(peer.trickleBegan());
    } else {
      ASSERT_TRUE(peer.trickled(3));  // the frame has begun
    }
    peer.letGoAfter(kDrag);
    if (c.uninitialize) {
      NetKernel::Uninitialize();
    } else {
      connection.reset();
    }
    EXPECT_TRUE(peer.dragging()) << "the close returned only once the server had let go";
    if (c.then == TricklingPeer::Then::Trickles) {
      EXPECT_TRUE(peer.sawTheEndWhileDragging()) << "the connection ended only once the server had let go";
    }
    events.markClosed();
    connection.reset();
    EXPECT_EQ(events.lateEvents(), 0u);
  }
}

TEST_F(ScsConnection, AFailedAttemptIsErrorOneAndBoundedInTime) {
  Poco::Net::ServerSocket silent(Poco::Net::SocketAddress("127.0.0.1", 0));  // accepts, never answers
  Server stopped;
  stopped.start();
  const uint16_t stoppedPort = stopped.port();
  stopped.stop();
  server_.respond("GET", "/plain", devservice::Response::json("{}"));
  const auto endpoint = [](uint16_t port, const std::string& path, bool ssl) {
    return R"({"host":"127.0.0.1","port":)" + std::to_string(port) + R"(,"path":")" + path + R"(","ssl":)" +
           (ssl ? "true" : "false") + R"(,"token":"t"})";
  };
  struct Case {
    const char* what;
    std::string config;
    std::function<void(LongConnection&)> script;
  };
  const Case cases[] = {
      {"connection refused", endpoint(stoppedPort, "/", false), nullptr},
      {"a server that accepts and never answers", endpoint(silent.address().port(), "/", false), nullptr},
      {"no WebSocket at the path", endpoint(server_.port(), "/plain", false), nullptr},
      {"TLS to a plain server", endpoint(server_.port(), devservice::kLongConnSocketPath, true), nullptr},
      {"no welcome", config(), [](LongConnection& end) { end.setAnswering(false); }},
      {"a garbage first answer", config(), [](LongConnection& end) { end.setHelloAnswer("not json at all"); }},
      {"a push as first answer", config(),
       [](LongConnection& end) { end.setHelloAnswer(R"({"type":"push","data":[]})"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    end_->setAnswering(true);
    end_->setHelloAnswer("");
    if (c.script) c.script(*end_);
    RecordingScsEvent events;
    {
      auto connection = std::make_unique<XScsConnection>("tidal", c.config, &events, 0, 20);
      connection->start();
      ASSERT_TRUE(events.waitForCount(Kind::Error, 1));
    }
    const ScsRecord error = events.records(Kind::Error).front();
    EXPECT_EQ(error.code, 1);
    EXPECT_FALSE(error.text.empty());
    EXPECT_EQ(events.count(Kind::Connected), 0u);
  }
}

TEST_F(ScsConnection, DropsGarbageAfterTheWelcomeAndGoesOn) {
  auto connection = connect(config());
  ASSERT_TRUE(events_.waitForCount(Kind::Connected, 1));
  for (const char* garbage : {"{{{", "", R"({"type":"push","data":"x"})", R"({"type":"surprise"})", R"(["a"])",
                              R"({"type":"pong","seq":999})", R"({"type":"welcome"})"}) {
    ASSERT_EQ(end_->sendFrame(garbage), 1u);
  }
  ASSERT_EQ(end_->push({"ok"}), 1u);
  ASSERT_TRUE(events_.waitForCount(Kind::Data, 1));
  const auto data = events_.records(Kind::Data);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(itemsOf(data[0].text), std::vector<std::string>{"ok"});
  EXPECT_TRUE(events_.sawLog("dropped a frame"));
  EXPECT_TRUE(events_.sawLog("dropped a frame of type surprise"));
  EXPECT_EQ(events_.count(Kind::Disconnected), 0u);
  EXPECT_EQ(events_.count(Kind::Error), 0u);
}

// A frame that is logged is masked whole before it is cut short: a pushed item's URL placed so that the
// cut falls inside its password shows no more of the password than a masked one.
TEST_F(ScsConnection, AFrameCutShortForTheLogShowsNoPartOfAPassword) {
  const std::string head = R"({"type":"push","data":"{\"sig_no\":300038,\"pad\":\")";
  const std::string beforePassword = R"(\",\"u\":\"https://user:)";
  const std::string password = "SECRETPASSWORD0123456789";
  const std::string tail = R"(@h/\"}"})";
  constexpr size_t kShownBytes = 120;  // what a log line shows of a frame
  const std::string padding(kShownBytes - 10 - head.size() - beforePassword.size(), 'p');
  const std::string frame = head + padding + beforePassword + password + tail;  // a push without a data array
  ASSERT_EQ(frame.find(password) + 10, kShownBytes);

  struct Case {
    const char* what;
    bool asFirstAnswer;
    const char* logged;
  };
  const Case cases[] = {
      {"a dropped frame", false, "dropped a frame (a push without a data array): "},
      {"an unexpected first answer", true, "an unexpected first answer: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    end_->setHelloAnswer(c.asFirstAnswer ? frame : "");
    RecordingScsEvent events;
    auto connection = std::make_unique<XScsConnection>("tidal", config(), &events, 0, 20);
    connection->start();
    if (!c.asFirstAnswer) {
      ASSERT_TRUE(events.waitForCount(Kind::Connected, 1));
      ASSERT_EQ(end_->sendFrame(frame), 1u);
    }
    ASSERT_TRUE(events.waitForLog(c.logged));
    connection.reset();
    bool sawUrl = false;
    for (const ScsRecord& record : events.records()) {
      EXPECT_EQ(record.text.find(password.substr(0, 5)), std::string::npos) << record.text;
      sawUrl = sawUrl || (record.text.find(c.logged) != std::string::npos &&
                          record.text.find("https://user:SECR****@h") != std::string::npos);
    }
    EXPECT_TRUE(sawUrl);
  }
}

// What a peer sends reaches no error or log text with its control characters (C1 ones too) as they came:
// the reason of a refused upgrade, in the failed attempt's error and its log line, and a frame dropped for
// its raw control bytes, in its log line. Before, both came as sent, ESC and BEL included.
TEST_F(ScsConnection, APeersControlCharactersReachNoErrorOrLogTextRaw) {
  devservice::Response refused = devservice::Response::text("", "text/plain", 403);
  refused.reason = "No\x1b[2J\x07 way\xc2\x9b";
  server_.respond("GET", "/refused", refused);
  const auto holdsControls = [](const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
      if (c < 0x20 || c == 0x7F || c1) return true;
    }
    return false;
  };
  {
    RecordingScsEvent events;
    XScsConnection connection(
        "tidal", R"({"host":"127.0.0.1","port":)" + std::to_string(server_.port()) + R"(,"path":"/refused","ssl":false,"token":"t"})",
        &events);
    connection.start();
    ASSERT_TRUE(events.waitForCount(Kind::Error, 1));
    const ScsRecord error = events.records(Kind::Error).front();
    EXPECT_EQ(error.code, 1);
    EXPECT_NE(error.text.find("No?[2J? way?"), std::string::npos) << error.text;
    EXPECT_TRUE(events.waitForLog("No?[2J? way?"));
    for (const ScsRecord& record : events.records()) EXPECT_FALSE(holdsControls(record.text)) << record.text;
  }
  auto connection = connect(config());
  ASSERT_TRUE(events_.waitForCount(Kind::Connected, 1));
  ASSERT_EQ(end_->sendFrame("{\"type\":\"push\",\"data\":[\"a\x1b[2J\x07\xc2\x85\"]}"), 1u);
  EXPECT_TRUE(events_.waitForLog(R"({"type":"push","data":["a?[2J??"]})"));
  connection.reset();
  for (const ScsRecord& record : events_.records()) EXPECT_FALSE(holdsControls(record.text)) << record.text;
}

TEST_F(ScsConnection, AConfigurationThatNamesNoEndpointIsReportedAndNothingIsTried) {
  for (const char* bad : {"", "null", "[]", R"({"port":80,"token":"t"})", R"({"host":"127.0.0.1","token":"t"})",
                          R"({"host":"127.0.0.1","port":80,"path":"/a b","token":"t"})"}) {
    SCOPED_TRACE(bad);
    RecordingScsEvent events;
    XScsConnection connection("tidal", bad, &events);
    connection.start();
    ASSERT_TRUE(events.waitForLog("stopped"));
    const auto errors = events.records(Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 1);
    EXPECT_EQ(errors[0].text.rfind("Bad configuration: ", 0), 0u) << errors[0].text;
  }
  EXPECT_TRUE(end_->hellos().empty());
}

TEST_F(ScsConnection, SecureConnectionsTrustOnlyTheConfiguredAuthority) {
  const auto trusted = devservice::makeLocalCertificates(lumtest::tempHome() + "/trusted");
  const auto other = devservice::makeLocalCertificates(lumtest::tempHome() + "/other");
  const devservice::TlsFiles files{trusted.certificateFile, trusted.privateKeyFile};
  server_.start(0, &files);
  struct Case {
    const char* what;
    std::string caFile;
    bool connects;
  };
  const Case cases[] = {
      {"the server's authority", trusted.caFile, true},
      {"another authority", other.caFile, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("LUM_CA_FILE", c.caFile.c_str(), 1);
    RecordingScsEvent events;
    XScsConnection connection("tidal", end_->signData(server_.port(), true), &events);
    connection.start();
    ASSERT_TRUE(events.waitFor([](const std::vector<ScsRecord>& all) {
      return std::any_of(all.begin(), all.end(),
                         [](const ScsRecord& r) { return r.kind == Kind::Connected || r.kind == Kind::Error; });
    }));
    EXPECT_EQ(events.count(Kind::Connected), c.connects ? 1u : 0u);
    if (c.connects) {
      ASSERT_EQ(end_->push({"secure"}), 1u);
      ASSERT_TRUE(events.waitForCount(Kind::Data, 1));
    }
  }
  ::unsetenv("LUM_CA_FILE");
}

// A frame that stops halfway ends the connection one ping interval after its last bytes, over TLS as over
// plain: the TLS layer's own wait for the socket is part of that time, not a second one after it. The
// interval is 2 s; a wait of twice that was the fault, so the bound lies well between the two.
TEST_F(ScsConnection, AFrameThatStopsHalfwayEndsTheConnectionAfterOnePingIntervalOverTlsAsOverPlain) {
  const auto files = devservice::makeLocalCertificates(lumtest::tempHome() + "/half-frame");
  ::setenv("LUM_CA_FILE", files.caFile.c_str(), 1);
  const devservice::TlsFiles tls{files.certificateFile, files.privateKeyFile};
  setPingLimit(2000);
  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "TLS" : "plain");
    // It welcomes the client's hello, then sends half a frame.
    devservice::HalfFrameEnd end(secure ? &tls : nullptr, R"({"type":"welcome"})");
    RecordingScsEvent events;
    auto connection = std::make_unique<XScsConnection>(
        "tidal",
        R"({"host":"127.0.0.1","port":)" + std::to_string(end.port()) + R"(,"path":"/lcs","ssl":)" +
            (secure ? "true" : "false") + R"(,"token":"t"})",
        &events, 0, 20);
    connection->start();
    ASSERT_TRUE(events.waitForCount(Kind::Connected, 1));
    const auto halfSent = end.halfSent(kLimit);
    ASSERT_TRUE(halfSent);
    ASSERT_TRUE(events.waitForCount(Kind::Disconnected, 1));
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *halfSent);
    EXPECT_LT(waited.count(), 3500) << "ms waited";
    connection.reset();
  }
  ::unsetenv("LUM_CA_FILE");
}

// Each step before the welcome (the TLS handshake, the upgrade, the welcome) ends within the connect
// time-out, and a frame that has begun within the ping interval, however slowly the server sends: a byte
// every tenth of a second never lets one read wait out its time-out, and held the connection without a
// word for as long as the server went on. An overrun before the welcome is a failed attempt (the upgrade's
// and the welcome's with the text a silent server gives) and the next attempt follows; after it, a loss,
// then the reconnect. Both bounds are 2 s; the fault was no callback at all.
TEST_F(ScsConnection, AStepTheServerSendsAByteAtATimeEndsWithinItsBound) {
  NetKernel::XScsSettings settings = NetKernel::GetScsSettings();
  settings.connectTimeoutMs = 2000;
  settings.maxPingIntervalMs = 2000;
  NetKernel::SetScsSettings(settings);
  const std::string pad(3000, ' ');
  const std::string tlsRecord("\x16\x03\x03\x3f\xff", 5);  // a handshake record of 16 KB, then its bytes
  struct Case {
    const char* step;
    bool ssl;
    bool readsRequest;
    TricklingPeer::Opening opening;
    std::string trickled;
    bool welcomed;
    const char* silentText;  // what a server that falls silent in the step gives ("": any text)
  };
  const Case cases[] = {
      {"the TLS handshake", true, false, [&](const std::string&) { return tlsRecord; }, std::string(16383, '\0'),
       false, ""},
      {"the upgrade's answer", false, true, nullptr, "HTTP/1.1 101 Switching Protocols\r\nX-Pad: " + pad, false,
       "Timeout"},
      {"the welcome", false, true, upgradeAnswer, textFrame(R"({"type":"welcome","pad":")" + pad + R"("})"), false,
       "no welcome within 2000 ms"},
      {"a push after the welcome", false, true,
       [](const std::string& request) { return upgradeAnswer(request) + textFrame(R"({"type":"welcome"})"); },
       textFrame(R"({"type":"push","data":[")" + pad + R"("]})"), true, ""},
  };
  const auto within = [](RecordingScsEvent& events, Kind kind) {
    return events.waitFor(
        [kind](const std::vector<ScsRecord>& all) {
          return std::any_of(all.begin(), all.end(), [kind](const ScsRecord& r) { return r.kind == kind; });
        },
        std::chrono::seconds(15));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    TricklingPeer peer(c.readsRequest, c.opening, c.trickled);
    RecordingScsEvent events;
    const auto start = std::chrono::steady_clock::now();
    auto connection = std::make_unique<XScsConnection>("tidal", endpointAt(peer.port(), c.ssl), &events, 0, 20);
    connection->start();
    if (c.welcomed) {
      ASSERT_TRUE(within(events, Kind::Connected));
      const auto began = peer.trickleBegan();
      ASSERT_TRUE(began);
      if (!within(events, Kind::Disconnected)) {
        ADD_FAILURE() << "no loss reported";
        continue;
      }
      EXPECT_LT(msSince(*began), 8000);
      ASSERT_TRUE(events.waitFor([](const std::vector<ScsRecord>& all) {
        return std::count_if(all.begin(), all.end(), [](const ScsRecord& r) {
                 return r.kind == Kind::Log && r.text.find("connecting to") != std::string::npos;
               }) >= 2;
      }));
      EXPECT_EQ(events.count(Kind::Disconnected), 1u);
    } else {
      if (!within(events, Kind::Error)) {
        ADD_FAILURE() << "no failed attempt reported";
        continue;
      }
      EXPECT_LT(msSince(start), 8000);
      const ScsRecord error = events.records(Kind::Error).front();
      EXPECT_EQ(error.code, 1);
      EXPECT_FALSE(error.text.empty());
      if (*c.silentText) {
        EXPECT_EQ(error.text, c.silentText);
      }
      EXPECT_TRUE(events.waitForLog("next attempt in"));
      EXPECT_EQ(events.count(Kind::Connected), 0u);
    }
    connection.reset();
  }
}

// A message the server takes a little at a time ends the connection one ping interval after its write
// began, as a server that takes none does: the write is held by its bound as a whole, not by each of its
// waits. 6 MB at 40 KB a second took the connection for minutes without a word (the server answered the
// first ping, and no other goes out while a write runs).
TEST_F(ScsConnection, AMessageTheServerTakesALittleAtATimeIsALossWithinThePingInterval) {
  setPingLimit(5000);
  TricklingPeer peer(
      true,
      [](const std::string& request) {
        return upgradeAnswer(request) + textFrame(R"({"type":"welcome"})") + textFrame(R"({"type":"pong","seq":1})");
      },
      "", TricklingPeer::Then::ReadsSlowly);
  RecordingScsEvent events;
  auto connection = std::make_unique<XScsConnection>("tidal", endpointAt(peer.port(), false), &events, 0, 20);
  connection->start();
  ASSERT_TRUE(events.waitForCount(Kind::State, 1));  // the first ping answered
  ASSERT_EQ(connection->sendMessage(std::string(6 * 1024 * 1024, 'm')), 1u);
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(events.waitFor(
      [](const std::vector<ScsRecord>& all) {
        return std::any_of(all.begin(), all.end(), [](const ScsRecord& r) { return r.kind == Kind::Disconnected; });
      },
      std::chrono::seconds(20)));
  EXPECT_LT(msSince(sent), 12000);
  EXPECT_TRUE(events.sawLog("connection lost: Timeout"));
}

// The core stops however slowly its peers send: a download and two long connections whose peers send their
// TLS handshake or upgrade answer a byte at a time, stopped with the connections open and their peers
// sending, or after the connections went and the peers closed. Nothing of them calls back afterwards.
TEST_F(ScsConnection, UninitializeReturnsWhilePeersSendAByteAtATime) {
  NetKernel::XScsSettings settings = NetKernel::GetScsSettings();
  settings.connectTimeoutMs = 20000;
  NetKernel::SetScsSettings(settings);
  const std::string tlsRecord("\x16\x03\x03\x3f\xff", 5);  // a handshake record of 16 KB, then its bytes
  const auto handshake = [&](const std::string&) { return tlsRecord; };
  for (const bool peersGone : {false, true}) {
    SCOPED_TRACE(peersGone ? "connections deleted and peers closed first" : "connections open, peers sending");
    TricklingPeer downloadPeer(false, handshake, std::string(16383, '\0'));
    TricklingPeer upgradePeer(true, nullptr, "HTTP/1.1 101 Switching Protocols\r\nX-Pad: " + std::string(3000, ' '));
    TricklingPeer wssPeer(false, handshake, std::string(16383, '\0'));
    auto [download, downloadEvent] = recordedEvent();
    XHttpDownloadParam param;
    param.url = "https://127.0.0.1:" + std::to_string(downloadPeer.port()) + "/lesson.zip";
    param.saveDir = lumtest::tempHome();
    param.fileName = "trickled.zip";
    param.options.connectTimeoutMs = 20000;
    GetAsyncHttpNetwork()->download(param, downloadEvent);
    RecordingScsEvent upgradeEvents;
    RecordingScsEvent wssEvents;
    auto upgrading = std::make_unique<XScsConnection>("tidal", endpointAt(upgradePeer.port(), false), &upgradeEvents);
    auto securing = std::make_unique<XScsConnection>("tidal", endpointAt(wssPeer.port(), true), &wssEvents);
    upgrading->start();
    securing->start();
    for (TricklingPeer* peer : {&downloadPeer, &upgradePeer, &wssPeer}) ASSERT_TRUE(peer->trickleBegan());
    if (peersGone) {
      upgrading.reset();
      securing.reset();
      downloadPeer.stop();
      upgradePeer.stop();
      wssPeer.stop();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false;
    const auto start = std::chrono::steady_clock::now();
    std::thread stopping([&] {
      NetKernel::Uninitialize();
      std::lock_guard<std::mutex> lock(mutex);
      returned = true;
      changed.notify_all();
    });
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait_for(lock, std::chrono::seconds(20), [&] { return returned; });
    }
    if (!returned) {
      stopping.detach();  // stuck for good: the case fails and the program's limit ends it
      FAIL() << "Uninitialize has not returned";
    }
    stopping.join();
    EXPECT_LT(msSince(start), 10000);
    upgradeEvents.markClosed();
    wssEvents.markClosed();
    EXPECT_EQ(download->count("downloadFinished"), 1u);
    {
      std::lock_guard<std::mutex> lock(download->mutex);
      EXPECT_TRUE(download->deleted);
    }
    upgrading.reset();
    securing.reset();
    EXPECT_EQ(upgradeEvents.lateEvents() + wssEvents.lateEvents(), 0u);
  }
}

// Deleting a connection, and Uninitialize, return at once while the connection's TCP connect is never
// answered (a listener whose queue is full: the system drops the connects to it), over ws as over wss.
// Before, each waited out the connect time-out: POCO makes the socket inside its connect, where the close
// could not reach it.
TEST_F(ScsConnection, ACloseOrUninitializeEndsAConnectThePeerNeverAnswersAtOnce) {
  NetKernel::XScsSettings settings = NetKernel::GetScsSettings();
  settings.connectTimeoutMs = 10000;
  NetKernel::SetScsSettings(settings);
  devservice::FullBacklog unanswered;
  const struct {
    const char* name;
    bool ssl;
    bool uninitialize;
  } cases[] = {
      {"ws, deleted", false, false},
      {"wss, deleted", true, false},
      {"ws, uninitialized", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingScsEvent events;
    auto connection = std::make_unique<XScsConnection>("tidal", endpointAt(unanswered.port(), c.ssl), &events);
    connection->start();
    ASSERT_TRUE(unanswered.waitForConnecting(1, std::chrono::seconds(10)));
    const auto began = std::chrono::steady_clock::now();
    if (c.uninitialize) {
      NetKernel::Uninitialize();
    } else {
      connection.reset();
    }
    EXPECT_LT(msSince(began), 3000);
    events.markClosed();
    connection.reset();
    EXPECT_EQ(events.lateEvents(), 0u);
  }
}

TEST_F(ScsConnection, NoCallbackFollowsTheClose) {
  struct Case {
    const char* when;
    std::function<void(LongConnection&)> before;
    std::function<bool(RecordingScsEvent&)> reached;
  };
  const Case cases[] = {
      {"waiting for the welcome", [](LongConnection& end) { end.setAnswering(false); },
       [this](RecordingScsEvent&) { return end_->waitForHellos(end_->hellos().size() + 1, kLimit); }},
      {"connected", nullptr, [](RecordingScsEvent& events) { return events.waitForCount(Kind::Connected, 1); }},
      {"pausing before the next attempt", [](LongConnection& end) { end.setHelloAnswer("garbage"); },
       [](RecordingScsEvent& events) { return events.waitForLog("next attempt in"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    NetKernel::XScsSettings settings = NetKernel::GetScsSettings();
    settings.connectTimeoutMs = 60000;
    settings.firstReconnectDelayMs = settings.maxReconnectDelayMs = 60000;
    NetKernel::SetScsSettings(settings);
    end_->setAnswering(true);
    end_->setHelloAnswer("");
    if (c.before) c.before(*end_);
    RecordingScsEvent events;
    auto connection = std::make_unique<XScsConnection>("tidal", config(), &events, 0, 60);
    connection->start();
    ASSERT_TRUE(c.reached(events));
    connection.reset();  // returns without waiting out the minute-long waits
    events.markClosed();
    ASSERT_TRUE(end_->waitForOpenConnections(0, kLimit));
    end_->push({"after the close"});
    EXPECT_EQ(events.lateEvents(), 0u);
  }
}

TEST_F(ScsConnection, ClosingFromInsideACallbackEndsTheConnection) {
  std::unique_ptr<XScsConnection> connection;
  std::mutex mutex;
  events_.onEvent = [&](const ScsRecord& record) {
    if (record.kind != Kind::Data) return;
    std::lock_guard<std::mutex> lock(mutex);
    connection.reset();
  };
  {
    std::lock_guard<std::mutex> lock(mutex);
    connection = connect(config());
  }
  ASSERT_TRUE(events_.waitForCount(Kind::Connected, 1));
  ASSERT_EQ(end_->push({"close me"}), 1u);
  ASSERT_TRUE(end_->waitForOpenConnections(0, kLimit));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_FALSE(connection);
  EXPECT_EQ(events_.count(Kind::Disconnected), 0u);
}

TEST_F(ScsConnection, UninitializeClosesEveryConnection) {
  auto first = connect(config());
  ASSERT_TRUE(events_.waitForCount(Kind::Connected, 1));
  RecordingScsEvent second;
  XScsConnection other("tidal", config(), &second);
  other.start();
  ASSERT_TRUE(second.waitForCount(Kind::Connected, 1));

  NetKernel::Uninitialize();
  events_.markClosed();
  second.markClosed();
  ASSERT_TRUE(end_->waitForOpenConnections(0, kLimit));
  EXPECT_EQ(first->sendMessage("after"), 0u);
  first.reset();
  EXPECT_EQ(events_.lateEvents() + second.lateEvents(), 0u);

  RecordingScsEvent later;
  XScsConnection again("tidal", config(), &later);
  again.start();
  EXPECT_TRUE(later.waitForCount(Kind::Connected, 1));
}

// A connection still open when the process ends is closed by the core at its exit, which comes after the
// statics made later than the core's own have gone: among them the watch of the steps bounded as a whole,
// inside one of which the connection waits (the welcome, which its server sends a byte at a time). The
// process ends cleanly; the watch went away under the step, which then freed its entry a second time.
TEST(ScsConnectionAtExit, AConnectionWaitingInsideABoundedStepEndsWithTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        NetKernel::XScsSettings settings;
        settings.connectTimeoutMs = 20000;
        NetKernel::SetScsSettings(settings);
        // Left to the end of the process, as a program leaves its connection.
        auto* peer = new TricklingPeer(true, upgradeAnswer, textFrame(std::string(3000, ' ')));
        auto* events = new RecordingScsEvent;
        auto* connection = new XScsConnection("tidal", endpointAt(peer->port(), false), events);
        connection->start();
        if (!peer->trickleBegan()) std::_Exit(2);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the welcome's first bytes taken
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
