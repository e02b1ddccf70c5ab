#include "platform/socketstopswitch.h"
#include "platform/tlsclient.h"
#include "platform/watchedsession.h"

#include "devservice/fullbacklog.h"
#include "devservice/tricklingend.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
using WatchedHttpSession = platform::WatchedSession<platform::ClientHttpSession>;

// A GET through the session whose answer's header the server sends a byte every 100 ms; true when an
// answer came (POCO takes a head the connection's end cuts for a whole one).
bool trickledGet(WatchedHttpSession& session) {
  try {
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/slow", Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    session.receiveResponse(response);
    return true;
  } catch (const Poco::Exception&) {
    return false;
  }
}

long long msSince(std::chrono::steady_clock::time_point began) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
}

// Each read waits far less than the session's time-out (10 s); the whole time ends the exchange at its
// bound all the same, and says so: the head it cut may look whole.
TEST(WatchedSession, TheWholeTimeEndsAnAnswerThatTrickles) {
  devservice::TricklingEnd server({"HTTP/1.1 200 OK\r\nX-Slow: ", "a"});
  WatchedHttpSession session(Poco::Timespan(0, 500 * 1000), nullptr, "127.0.0.1", server.port());
  session.setTimeout(Poco::Timespan(10, 0));
  const auto began = std::chrono::steady_clock::now();
  trickledGet(session);
  EXPECT_LT(msSince(began), 5000) << "ms waited";
  EXPECT_TRUE(session.endWholeTime());
  EXPECT_FALSE(session.endWholeTime()) << "ended already";
}

// The stop switch watches the connection from the moment it stands: another thread's stop ends the wait,
// and a connection made after the stop is shut down as it stands.
TEST(WatchedSession, AStopEndsTheExchangeOnItsConnectionAndTheNextOneAtOnce) {
  devservice::TricklingEnd server({"HTTP/1.1 200 OK\r\nX-Slow: ", "a"});
  platform::SocketStopSwitch stopSwitch;
  WatchedHttpSession session(Poco::Timespan(), &stopSwitch, "127.0.0.1", server.port());
  session.setTimeout(Poco::Timespan(10, 0));
  auto exchange = std::async(std::launch::async, [&] { return trickledGet(session); });
  ASSERT_TRUE(server.waitHeadsSent(1, 20s));
  const auto began = std::chrono::steady_clock::now();
  stopSwitch.stop();
  ASSERT_EQ(exchange.wait_for(20s), std::future_status::ready);
  EXPECT_LT(msSince(began), 3000) << "ms waited";
  EXPECT_FALSE(session.endWholeTime()) << "no whole time was set";

  WatchedHttpSession next(Poco::Timespan(), &stopSwitch, "127.0.0.1", server.port());
  next.setTimeout(Poco::Timespan(10, 0));
  const auto nextBegan = std::chrono::steady_clock::now();
  EXPECT_FALSE(trickledGet(next));
  EXPECT_LT(msSince(nextBegan), 3000) << "ms waited";
}

// A stop ends at once a connect the peer never answers (a listener whose queue is full: the system drops the
// connects to it), for ClientHttpSession as for ClientHttpsSession. Before, the switch watched the connection
// only once it stood, and the connect waited out its time-out (10 s here).
TEST(WatchedSession, AStopEndsAConnectThePeerNeverAnswers) {
  devservice::FullBacklog unanswered;
  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "ClientHttpsSession" : "ClientHttpSession");
    platform::SocketStopSwitch stopSwitch;
    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    if (secure) {
      session = std::make_unique<platform::WatchedSession<platform::ClientHttpsSession>>(
          Poco::Timespan(), &stopSwitch, "127.0.0.1", unanswered.port(), platform::clientTlsContext());
    } else {
      session = std::make_unique<WatchedHttpSession>(Poco::Timespan(), &stopSwitch, "127.0.0.1", unanswered.port());
    }
    session->setTimeout(Poco::Timespan(10, 0));
    auto sent = std::async(std::launch::async, [&] {
      try {
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/", Poco::Net::HTTPMessage::HTTP_1_1);
        session->sendRequest(request);
        return true;
      } catch (const Poco::Exception&) {
        return false;
      }
    });
    ASSERT_TRUE(unanswered.waitForConnecting(1, 20s));
    const auto began = std::chrono::steady_clock::now();
    stopSwitch.stop();
    ASSERT_EQ(sent.wait_for(20s), std::future_status::ready);
    EXPECT_LT(msSince(began), 3000) << "ms waited";
    EXPECT_FALSE(sent.get());
  }
}

}  // namespace
