#include "devservice/certificates.h"
#include "devservice/fullbacklog.h"
#include "devservice/server.h"
#include "devservice/speechevaluation.h"
#include "devservice/tlsends.h"
#include "devservice/tricklingend.h"
#include "evaluationlogin.h"
#include "networkmanager.h"
#include "scsconnection.h"
#include "scsnetworkevent.h"
#include "platform/sigpipe.h"
#include "testenvironment.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Keeps every event of the connection layer.
class RecordingReceiver : public ScsNetworkEvent {
 public:
  void on_scs_connect() override { add([&] { ++connects; }); }
  void on_scs_disconnect() override { add([&] { ++disconnects; }); }
  void on_scs_message(std::string text) override { add([&] { messages.push_back(text); }); }
  void on_scs_delay(int delayMs) override { add([&] { delays.push_back(delayMs); }); }
  void on_scs_log(const char* format, ...) override {
    char line[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    add([&] { logs.push_back(line); });
  }

  template <class Condition>
  bool waitFor(Condition condition, std::chrono::milliseconds limit = 20s) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, condition);
  }
  // The reasons of the errors reported so far.
  std::vector<std::string> reasons() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> found;
    const std::string head = "net connection has a error,reason:";
    for (const std::string& line : logs) {
      if (line.rfind(head, 0) == 0) found.push_back(line.substr(head.size()));
    }
    return found;
  }
  // Waits until an error report has been logged in full.
  bool waitForReason() {
    return waitFor([this] {
      for (const std::string& line : logs) {
        if (line.rfind("net connection has a error,reason:", 0) == 0) return true;
      }
      return false;
    });
  }
  void reset() {
    std::lock_guard<std::mutex> lock(mutex);
    connects = disconnects = 0;
    messages.clear();
    delays.clear();
    logs.clear();
  }

  std::mutex mutex;
  std::condition_variable changed;
  int connects = 0;
  int disconnects = 0;
  std::vector<std::string> messages;
  std::vector<int> delays;
  std::vector<std::string> logs;

 private:
  template <class Change>
  void add(Change change) {
    std::lock_guard<std::mutex> lock(mutex);
    change();
    changed.notify_all();
  }
};

RecordingReceiver& receiver() {
  static RecordingReceiver* one = new RecordingReceiver;
  return *one;
}

NetworkManager* manager() { return NetworkManager::instance(&receiver()); }

const char kKey[] = "k7Qm2Xv9Lp4Tz8Ra";

std::string login(const std::string& refText) {
  const std::string token = evaluationlogin::encryptToken(
      evaluationlogin::tokenPlainText(refText, static_cast<long long>(std::time(nullptr))), kKey);
  return evaluationlogin::loginMessage(token, refText, 2);
}

class SpeechConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    receiver().reset();
    ScsConnection::setTimeLimits(15000, 3000);
    end_ = devservice::installSpeechEvaluation(server_, options());
    server_.start();
    manager()->start();
  }
  void TearDown() override {
    manager()->stop();
    server_.stop();
    ScsConnection::setTimeLimits(15000, 3000);
  }
  virtual devservice::EvaluationOptions options() const { return {}; }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(server_.port()) + devservice::kSpeechEvaluationPath; }

  devservice::Server server_;
  std::shared_ptr<devservice::SpeechEvaluation> end_;
};

TEST_F(SpeechConnection, QueuedTextsLeaveOneAfterTheOtherAndAnswersComeBack) {
  ASSERT_TRUE(manager()->connect(url()));
  ASSERT_TRUE(receiver().waitFor([] { return receiver().connects == 1; }));
  EXPECT_TRUE(manager()->connected());
  manager()->sendText(login("apple"));
  manager()->sendText("first");
  manager()->sendText("EOS");
  ASSERT_TRUE(end_->waitUntil([](const auto& s) { return !s.empty() && s[0].answered; }, 20s));
  const devservice::EvaluationSession session = end_->sessions()[0];
  EXPECT_EQ(session.loginProblem, "");
  ASSERT_EQ(session.texts.size(), 3u);
  EXPECT_EQ(session.texts[1], "first");
  EXPECT_EQ(session.texts[2], "EOS");
  ASSERT_TRUE(receiver().waitFor([] { return receiver().messages.size() == 1; }));
  EXPECT_NE(receiver().messages[0].find("\"final\":true"), std::string::npos);
  EXPECT_EQ(receiver().disconnects, 0);
}

// The audio thread's binary frames and the texts leave whole and in the order they were handed over.
TEST_F(SpeechConnection, FramesFromTwoThreadsStayWholeAndInOrder) {
  ASSERT_TRUE(manager()->connect(url()));
  ASSERT_TRUE(receiver().waitFor([] { return receiver().connects == 1; }));
  manager()->sendText(login("pear"));
  std::thread audio([] {
    for (int i = 0; i < 200; ++i) {
      const std::string frame(100 + i, static_cast<char>('a' + i % 26));
      manager()->sendBinary(frame.data(), static_cast<int>(frame.size()));
      std::this_thread::sleep_for(1ms);
    }
  });
  for (int i = 0; i < 20; ++i) {
    manager()->sendText("text " + std::to_string(i));
    std::this_thread::sleep_for(5ms);
  }
  audio.join();
  manager()->sendText("EOS");
  ASSERT_TRUE(end_->waitUntil([](const auto& s) { return !s.empty() && s[0].eos; }, 20s));
  const devservice::EvaluationSession session = end_->sessions()[0];
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += std::string(100 + i, static_cast<char>('a' + i % 26));
  EXPECT_EQ(session.binaryFrames, 200u);
  EXPECT_EQ(session.audio, expected);
  ASSERT_EQ(session.texts.size(), 22u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(session.texts[static_cast<size_t>(i) + 1], "text " + std::to_string(i));
}

class SpeechConnectionKeepAlive : public SpeechConnection {
 protected:
  devservice::EvaluationOptions options() const override {
    devservice::EvaluationOptions o;
    o.keepAliveMs = 20;  // several keep-alives between two ticks
    return o;
  }
};

// Keep-alives (one byte) are never messages; every fourth tick reports the average delay.
TEST_F(SpeechConnectionKeepAlive, OneByteFramesAreKeepAlivesNotMessages) {
  ScsConnection::setTimeLimits(15000, 40);
  ASSERT_TRUE(manager()->connect(url()));
  ASSERT_TRUE(receiver().waitFor([] { return receiver().connects == 1; }));
  manager()->sendText(login("plum"));
  ASSERT_TRUE(receiver().waitFor([] { return receiver().delays.size() >= 3; }));
  end_->sendText("ok");
  ASSERT_TRUE(receiver().waitFor([] { return !receiver().messages.empty(); }));
  EXPECT_EQ(receiver().messages, std::vector<std::string>{"ok"});
  EXPECT_EQ(receiver().delays.front(), 1) << "connected";
  for (size_t i = 1; i < receiver().delays.size(); ++i) EXPECT_GE(receiver().delays[i], 1);
}

TEST_F(SpeechConnection, ASecondConnectOnARunningConnectionIsRefused) {
  ScsConnection connection(manager(), &receiver());
  ASSERT_TRUE(connection.connect(url()));
  EXPECT_FALSE(connection.connect(url()));
  connection.stop();
  EXPECT_TRUE(connection.stopped());
}

// A new connect stops the connection before it; stop and connect never wait for a loop while holding
// what its report needs.
TEST_F(SpeechConnection, ANewConnectEndsThePreviousConnection) {
  ASSERT_TRUE(manager()->connect(url()));
  ASSERT_TRUE(receiver().waitFor([] { return receiver().connects == 1; }));
  ASSERT_TRUE(manager()->connect(url()));
  ASSERT_TRUE(end_->waitUntil([](const auto& s) { return s.size() == 2 && s[0].ended; }, 20s));
  EXPECT_FALSE(end_->sessions()[1].ended);
  ASSERT_TRUE(receiver().waitFor([] { return receiver().connects == 2; }));
  manager()->stop();
  ASSERT_TRUE(end_->waitUntil([](const auto& s) { return s[1].ended; }, 20s));
  manager()->start();
}

// Each connection reports its own first error, whatever the connection before it ended with.
TEST_F(SpeechConnection, EachNewConnectionReportsItsOwnFirstError) {
  end_->setMode(devservice::EvaluationMode::RefuseUpgrade);
  EXPECT_FALSE(manager()->connect(url()));
  ASSERT_TRUE(receiver().waitForReason());
  receiver().reset();
  EXPECT_FALSE(manager()->connect(url()));
  ASSERT_TRUE(receiver().waitForReason()) << "the second refusal went unreported";
  EXPECT_EQ(receiver().reasons(), std::vector<std::string>{"first not connect"});
  EXPECT_EQ(receiver().disconnects, 1);
}

// A server that takes the upgrade and answers it one byte now and then never lets a receive time out;
// the handshake as a whole still ends at its limit, and the connect fails as a refused one does.
TEST_F(SpeechConnection, AStalledHandshakeEndsAtItsLimit) {
  Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
  std::atomic<bool> over{false};
  std::thread trickle([&] {
    platform::SigpipeBlock noSigpipe;
    try {
      Poco::Net::StreamSocket peer = listener.acceptConnection();
      const std::string head = "HTTP/1.1 101 Switching Protocols\r\nX-Slow: ";
      peer.sendBytes(head.data(), static_cast<int>(head.size()));
      while (!over) {
        peer.sendBytes("a", 1);
        std::this_thread::sleep_for(200ms);
      }
    } catch (const Poco::Exception&) {
    }
  });
  ScsConnection::setHandshakeLimit(1000);
  const std::string url = "ws://127.0.0.1:" + std::to_string(listener.address().port()) + "/speech";
  EXPECT_FALSE(manager()->connect(url));
  over = true;
  trickle.join();
  ScsConnection::setHandshakeLimit(10000);
  ASSERT_TRUE(receiver().waitForReason());
  EXPECT_EQ(receiver().reasons(), std::vector<std::string>{"first not connect"});
}

// A connect the service never answers (a listener whose queue is full: the system drops the connects to
// it) fails with the handshake at its limit, and the handshake's thread, which that wait leaves behind,
// gives the connect up at once: its socket is shut down through the handshake's stop switch. Before, the
// switch watched the connection only once it stood, and the thread went on connecting for its session's
// own connect time-out (10 s).
TEST_F(SpeechConnection, AHandshakeGivenUpAtItsLimitEndsAConnectTheServiceNeverAnswers) {
  devservice::FullBacklog unanswered;
  ScsConnection::setHandshakeLimit(3000);
  auto connected = std::async(std::launch::async, [&] {
    return manager()->connect("ws://127.0.0.1:" + std::to_string(unanswered.port()) + "/speech");
  });
  EXPECT_TRUE(unanswered.waitForConnecting(1, 20s));
  EXPECT_FALSE(connected.get());
  ScsConnection::setHandshakeLimit(10000);
  EXPECT_TRUE(unanswered.waitForNoneConnecting(2s)) << "the connect goes on";
  ASSERT_TRUE(receiver().waitForReason());
  EXPECT_EQ(receiver().reasons(), std::vector<std::string>{"first not connect"});
}

// A service that takes the upgrade, then sends a frame of 200 bytes a byte every 100 ms: the loop waits
// inside that frame, and no read's time-out ends it. A stop, a disconnect and a new connect end the
// connection at once all the same. Before, each waited for the frame's last byte (20 s here; 24.9 s and
// 74.65 s were seen from a stop and a disconnect).
TEST_F(SpeechConnection, AStopDisconnectOrNewConnectEndsAConnectionInsideATrickledFrameAtOnce) {
  const struct {
    const char* name;
    std::function<void()> end;
  } ways[] = {
      {"stop", [] { manager()->stop(); }},
      {"disconnect", [] { manager()->disconnect(); }},
      {"a new connect", [this] { EXPECT_TRUE(manager()->connect(url())); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    receiver().reset();
    manager()->start();
    devservice::TricklingEnd end(devservice::TricklingEnd::trickledWebSocketFrame());
    ASSERT_TRUE(manager()->connect("ws://127.0.0.1:" + std::to_string(end.port()) + "/speech"));
    ASSERT_TRUE(receiver().waitFor([] { return receiver().connects == 1; }));
    ASSERT_TRUE(end.waitHeadsSent(1, 20s));
    std::this_thread::sleep_for(500ms);  // the loop reads the frame by then
    const auto began = std::chrono::steady_clock::now();
    way.end();
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    EXPECT_LT(waited.count(), 3000) << "ms waited";
    EXPECT_TRUE(receiver().messages.empty());
  }
}

struct FailureCase {
  const char* name;
  devservice::EvaluationMode mode;
  std::string reason;
};

class SpeechConnectionFailures : public SpeechConnection, public ::testing::WithParamInterface<FailureCase> {
 protected:
  devservice::EvaluationOptions options() const override {
    devservice::EvaluationOptions o;
    o.keepAliveMs = 0;  // no keep-alives: a connection that is left alone falls silent
    return o;
  }
};

TEST_P(SpeechConnectionFailures, TheFirstErrorOfAConnectionIsReportedWithItsReason) {
  const FailureCase c = GetParam();
  ScsConnection::setTimeLimits(400, 100);
  end_->setMode(c.mode);
  const bool connected = manager()->connect(url());
  EXPECT_EQ(connected, c.mode != devservice::EvaluationMode::RefuseUpgrade);
  if (connected) manager()->sendText(login("kiwi"));
  ASSERT_TRUE(receiver().waitForReason()) << c.name;
  EXPECT_EQ(receiver().reasons(), std::vector<std::string>{c.reason}) << c.name;
  EXPECT_FALSE(manager()->connected());
  // A later stop ends nothing more: the receiver heard of the first error only.
  manager()->stop();
  EXPECT_EQ(receiver().disconnects, 1);
  manager()->start();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SpeechConnectionFailures,
    ::testing::Values(FailureCase{"refused", devservice::EvaluationMode::RefuseUpgrade, "first not connect"},
                      FailureCase{"silent", devservice::EvaluationMode::Silent, "connection time out"},
                      FailureCase{"closed", devservice::EvaluationMode::CloseAfterLogin, "connection time out"},
                      FailureCase{"oversize", devservice::EvaluationMode::OversizeFrame, ""}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// wss: the service's certificate is verified; the tests' local authority makes it trusted.
TEST(SpeechConnectionTls, SecureConnectionsAreVerified) {
  receiver().reset();
  manager()->start();
  const devservice::LocalCertificates files = devservice::makeLocalCertificates(lumtest::tempHome() + "/tls");
  const devservice::TlsFiles tls{files.certificateFile, files.privateKeyFile};
  devservice::Server server;
  auto end = devservice::installSpeechEvaluation(server);
  server.start(0, &tls);
  const std::string url = "wss://127.0.0.1:" + std::to_string(server.port()) + devservice::kSpeechEvaluationPath;
  ::unsetenv("LUM_CA_FILE");
  EXPECT_FALSE(manager()->connect(url)) << "an unknown authority is refused";
  ASSERT_TRUE(receiver().waitForReason());
  EXPECT_EQ(receiver().reasons(), std::vector<std::string>{"first not connect"});
  ::setenv("LUM_CA_FILE", files.caFile.c_str(), 1);
  ASSERT_TRUE(manager()->connect(url));
  ASSERT_TRUE(receiver().waitFor([] { return receiver().connects == 1; }));
  manager()->sendText(login("fig"));
  const std::string frame(300, 'm');
  manager()->sendBinary(frame.data(), static_cast<int>(frame.size()));
  manager()->sendText("EOS");
  ASSERT_TRUE(end->waitUntil([](const auto& s) { return s.size() == 1 && s[0].answered; }, 20s));
  EXPECT_EQ(end->sessions()[0].audio, frame);
  manager()->stop();
  ::unsetenv("LUM_CA_FILE");
  server.stop();
}

// A frame that stops halfway ends the connection one frame time-out (5 s) after its last bytes, over wss as
// over ws: the TLS layer's own wait for the socket is part of that time, not a second one after it. A wait
// of twice the time-out was the fault, so the bound lies well between the two.
TEST(SpeechConnectionTls, AFrameThatStopsHalfwayEndsTheConnectionWithinOneTimeOutOverTlsAsOverPlain) {
  const devservice::LocalCertificates files = devservice::makeLocalCertificates(lumtest::tempHome() + "/half-frame");
  const devservice::TlsFiles tls{files.certificateFile, files.privateKeyFile};
  ::setenv("LUM_CA_FILE", files.caFile.c_str(), 1);
  manager()->start();
  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "wss" : "ws");
    receiver().reset();
    devservice::HalfFrameEnd end(secure ? &tls : nullptr);
    const std::string url =
        std::string(secure ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(end.port()) + "/speech";
    ASSERT_TRUE(manager()->connect(url));
    const auto halfSent = end.halfSent(20s);
    ASSERT_TRUE(halfSent);
    ASSERT_TRUE(receiver().waitForReason());
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *halfSent);
    EXPECT_LT(waited.count(), 7500) << "ms waited";
  }
  manager()->stop();
  ::unsetenv("LUM_CA_FILE");
}

// A service whose certificate names another host gets no request, however slowly its TLS hello comes.
// Begun within the connection, a handshake that outlasted the connection's time-out (10 s) went on inside
// the upgrade request's write, where no name was checked any more. The whole handshake's limit is raised
// past that time-out here: at its default of 10 s it cut the handshake first.
TEST(SpeechConnectionTls, AServiceCertifiedForAnotherNameGetsNoRequestHoweverSlowItsHello) {
  const devservice::LocalCertificates files =
      devservice::makeLocalCertificates(lumtest::tempHome() + "/other-name", "DNS:other.test");
  ::setenv("LUM_CA_FILE", files.caFile.c_str(), 1);
  ScsConnection::setHandshakeLimit(15000);
  manager()->start();
  for (const int helloDelayMs : {0, 10500}) {  // at once, and past the connection's time-out
    SCOPED_TRACE(std::to_string(helloDelayMs) + " ms before the service's hello");
    receiver().reset();
    devservice::SlowHelloEnd end(files, std::chrono::milliseconds(helloDelayMs));
    EXPECT_FALSE(manager()->connect("wss://127.0.0.1:" + std::to_string(end.port()) + "/speech"));
    EXPECT_EQ(end.requestSeen(), "");
  }
  manager()->stop();
  ScsConnection::setHandshakeLimit(10000);
  ::unsetenv("LUM_CA_FILE");
}

}  // namespace
