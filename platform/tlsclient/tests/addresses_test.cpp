// A host name with more than one address (as "localhost" has ::1 and 127.0.0.1 on most machines): every
// connection of this library's clients tries each address in turn when one refuses, as curl and browsers
// do. Each case runs in a child with a hosts file of its own (lumtest::inOwnHosts).
#include "devservice/certificates.h"
#include "devservice/fullbacklog.h"
#include "devservice/server.h"
#include "devservice/tunnelproxy.h"
#include "ownhosts.h"
#include "platform/socketstopswitch.h"
#include "platform/tlsclient.h"
#include "platform/watchedsession.h"
#include "testenvironment.h"

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr const char* kName = lumtest::kTwoAddressName;


// One kind of client of the library, made for kName at a port (its time-outs 5 s).
struct Client {
  const char* name;
  bool secure;
  std::function<std::unique_ptr<Poco::Net::HTTPClientSession>(uint16_t port)> make;
};

// The library's sessions; those with a stop switch watch their connections with it.
std::vector<Client> clientsWatchedBy(platform::SocketStopSwitch& stopSwitch) {
  const auto url = [](bool secure, uint16_t port) {
    return Poco::URI(std::string(secure ? "https" : "http") + "://" + kName + ":" + std::to_string(port) + "/");
  };
  return {
      {"openClientSession, http", false, [url](uint16_t port) { return platform::openClientSession(url(false, port), 5); }},
      {"openClientSession, https", true, [url](uint16_t port) { return platform::openClientSession(url(true, port), 5); }},
      {"WatchedSession<ClientHttpSession>", false,
       [&stopSwitch](uint16_t port) -> std::unique_ptr<Poco::Net::HTTPClientSession> {
         auto session = std::make_unique<platform::WatchedSession<platform::ClientHttpSession>>(Poco::Timespan(),
                                                                                              &stopSwitch, kName, port);
         session->setTimeout(Poco::Timespan(5, 0));
         return session;
       }},
      {"WatchedSession<ClientHttpsSession>", true,
       [&stopSwitch](uint16_t port) -> std::unique_ptr<Poco::Net::HTTPClientSession> {
         auto session = std::make_unique<platform::WatchedSession<platform::ClientHttpsSession>>(
             Poco::Timespan(), &stopSwitch, kName, port, platform::clientTlsContext());
         session->setTimeout(Poco::Timespan(5, 0));
         return session;
       }},
  };
}

// The body of a GET of path, or the failure's name and text.
std::string get(Poco::Net::HTTPClientSession& session, const std::string& path) {
  try {
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::string body;
    Poco::StreamCopier::copyToString(session.receiveResponse(response), body);
    return body;
  } catch (const Poco::Exception& e) {
    return std::string(e.name()) + ": " + e.displayText();
  }
}

class EachAddress : public testing::TestWithParam<lumtest::HostsOrder> {};

// The name has 127.0.0.1 and ::1, the servers listen on ::1 only: every client reaches them, in whichever
// order the hosts file gives the two, plain and over TLS, and a proxy that has the name is reached too.
// Before, each took the one address POCO's look-up gives (127.0.0.1, in both orders) and failed as
// refused, where curl connects to ::1.
TEST_P(EachAddress, EveryClientReachesServersOnTheNamesOtherAddress) {
  if (!lumtest::inOwnHosts(GetParam().hosts)) return;
  const auto files = devservice::makeLocalCertificates(lumtest::tempHome() + "/tls", std::string("DNS:") + kName);
  ::setenv(platform::kExtraCaFileVariable, files.caFile.c_str(), 1);
  devservice::Server plain;
  plain.respond("GET", "/a", devservice::Response::text("plain"));
  plain.start(0, nullptr, "::1");
  devservice::Server secure;
  secure.respond("GET", "/a", devservice::Response::text("secure"));
  const devservice::TlsFiles tls{files.certificateFile, files.privateKeyFile};
  secure.start(0, &tls, "::1");

  platform::SocketStopSwitch stopSwitch;
  for (const Client& client : clientsWatchedBy(stopSwitch)) {
    SCOPED_TRACE(client.name);
    const auto session = client.make(client.secure ? secure.port() : plain.port());
    ASSERT_TRUE(session);
    EXPECT_EQ(get(*session, "/a"), client.secure ? "secure" : "plain");
  }

  SCOPED_TRACE("a plain connection");
  const Poco::Net::StreamSocket connection = platform::connectWatched(
      Poco::Net::SocketAddress(kName, plain.port()), kName, Poco::Timespan(5, 0), platform::ConnectionWatch());
  EXPECT_EQ(connection.peerAddress().host().toString(), "::1");

  SCOPED_TRACE("a tunnel through a proxy of that name");
  devservice::TunnelProxy proxy("::1");
  devservice::Server origin;  // where the proxy's tunnels go: 127.0.0.1
  origin.start();
  const Poco::Net::StreamSocket tunnel =
      platform::openProxyTunnel(Poco::Net::SocketAddress(kName, proxy.port()), kName, "origin.test", origin.port(),
                                Poco::Timespan(5, 0), Poco::Timespan(5, 0));
  EXPECT_EQ(tunnel.peerAddress().host().toString(), "::1");
  EXPECT_EQ(proxy.requested(), std::vector<std::string>{"origin.test:" + std::to_string(origin.port())});
  ::unsetenv(platform::kExtraCaFileVariable);
}

INSTANTIATE_TEST_SUITE_P(Orders, EachAddress, testing::ValuesIn(lumtest::kTwoAddressOrders));

// A stop ends the connect at once, with it every address still to try: the name's first address refuses,
// its second never answers, and its third would take the connection. The stop comes while the second
// waits; the third sees nothing.
TEST(EachAddressStop, AStopEndsEveryAddressStillToTry) {
  if (!lumtest::inOwnHosts("127.0.0.1 twofold.test\n127.0.0.2 twofold.test\n::1 twofold.test\n")) return;
  const devservice::FullBacklog unanswered("127.0.0.2");
  devservice::Server third;
  third.respond("GET", "/a", devservice::Response::text("third"));
  third.start(unanswered.port(), nullptr, "::1");

  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "WatchedSession<ClientHttpsSession>" : "WatchedSession<ClientHttpSession>");
    platform::SocketStopSwitch stopSwitch;
    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    if (secure) {
      session = std::make_unique<platform::WatchedSession<platform::ClientHttpsSession>>(
          Poco::Timespan(), &stopSwitch, kName, unanswered.port(), platform::clientTlsContext());
    } else {
      session = std::make_unique<platform::WatchedSession<platform::ClientHttpSession>>(Poco::Timespan(), &stopSwitch,
                                                                                        kName, unanswered.port());
    }
    session->setTimeout(Poco::Timespan(10, 0));
    auto answer = std::async(std::launch::async, [&] { return get(*session, "/a"); });
    ASSERT_TRUE(unanswered.waitForConnecting(1, 20s));
    stopSwitch.stop();
    ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(answer.get().rfind("Connection reset by peer:", 0), 0u);
    EXPECT_TRUE(unanswered.waitForNoneConnecting(20s));
  }

  SCOPED_TRACE("a plain connection");
  platform::SocketStopSwitch own;
  auto connected = std::async(std::launch::async, [&] {
    try {
      platform::connectWatched(Poco::Net::SocketAddress(kName, unanswered.port()), kName, Poco::Timespan(10, 0),
                               [&own](const Poco::Net::StreamSocket& socket) { platform::watchConnection(own, socket); });
      return std::string("connected");
    } catch (const Poco::Exception& e) {
      return std::string(e.name());
    }
  });
  ASSERT_TRUE(unanswered.waitForConnecting(1, 20s));
  own.stop();
  ASSERT_EQ(connected.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(connected.get(), "Connection reset by peer");
  EXPECT_EQ(third.acceptedConnections(), 0u) << "the stop moved on to the next address";
}

// When no address takes the connection, the last one's failure is the connect's: refused when each
// refuses, a time-out when the last never answers (within the connect's time-out as a whole), as with a
// name of one address.
TEST(EachAddressFailure, TheLastAddresssFailureIsTheConnects) {
  if (!lumtest::inOwnHosts("127.0.0.1 twofold.test\n::1 twofold.test\n127.0.0.1 single.test\n")) return;
  const devservice::FullBacklog unanswered("::1");
  const uint16_t closed = lumtest::portNothingListensOn();
  const struct {
    const char* name;
    const char* host;
    uint16_t port;
    std::string failure;
  } cases[] = {
      {"each refuses", kName, closed, "Connection refused"},
      {"the first refuses, the last never answers", kName, unanswered.port(), "Timeout"},
      {"a name of one address that refuses", "single.test", closed, "Connection refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string failure = "connected";
    try {
      platform::connectWatched(Poco::Net::SocketAddress(c.host, c.port), c.host, Poco::Timespan(1, 0),
                               platform::ConnectionWatch());
    } catch (const Poco::Exception& e) {
      failure = e.name();
    }
    EXPECT_EQ(failure, c.failure);
    const auto client = platform::openClientSession(
        Poco::URI(std::string("http://") + c.host + ":" + std::to_string(c.port) + "/"), 1);
    EXPECT_EQ(get(*client, "/").rfind(c.failure + ":", 0), 0u);
  }
}

}  // namespace
