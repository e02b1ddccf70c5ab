#include "childrun.h"
#include "clocksettings.h"
#include "devservice/certificates.h"
#include "devservice/server.h"
#include "devservice/tlsends.h"
#include "devservice/tricklingend.h"
#include "filetime.h"
#include "httpsdateprobe.h"
#include "platform/paths.h"
#include "platform/registrykey.h"
#include "platform/tlsclient.h"
#include "testenvironment.h"
#include "timeserver.h"
#include "tricklinghost.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace {

// Seconds from 1900 to 1970.
constexpr int64_t k1970 = 2208988800LL;

const devservice::LocalCertificates& trusted() {
  static const devservice::LocalCertificates files = devservice::makeLocalCertificates(lumtest::tempHome() + "/tls");
  return files;
}

const devservice::LocalCertificates& strangers() {
  static const devservice::LocalCertificates files =
      devservice::makeLocalCertificates(lumtest::tempHome() + "/tls-strangers");
  return files;
}

// An HTTPS web host whose answer to "/" carries the given Date header ("" : none at all), after the interim
// replies given (whole heads, as sent).
class DateHost {
 public:
  explicit DateHost(const std::string& date, const devservice::LocalCertificates& certificates = trusted(),
                    const std::string& interim = "") {
    m_server.routeRaw("GET", "/", [date, interim](Poco::Net::HTTPServerRequest& request,
                                                  Poco::Net::HTTPServerResponse& response) {
      if (!interim.empty() && !devservice::sendAhead(request, interim)) return;
      if (date.empty()) {
        response.erase("Date");
      } else {
        response.set("Date", date);
      }
      response.setContentLength(0);
      response.send();
    });
    devservice::TlsFiles tls{certificates.certificateFile, certificates.privateKeyFile};
    m_server.start(0, &tls);
  }
  std::string endpoint() const { return "127.0.0.1:" + std::to_string(m_server.port()); }
  uint16_t port() const { return m_server.port(); }
  size_t requests() const { return m_server.requests().size(); }

 private:
  devservice::Server m_server;
};

std::string endpoint(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

struct ClockfixRun {
  int exitCode = -1;
  std::string output;
};

// Writes the settings (always report only: a test never sets the machine's clock) and runs clockfix.
ClockfixRun runClockfix(const std::string& httpsHosts, const std::string& timeServers) {
  const auto location = platform::registryKeyLocation(clockfix::kSettingsKey);
  const std::string file = platform::registryIniFile(location);
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  {
    std::ofstream out(file, std::ios::trunc);
    out << "[General]\n"
        << "httpsHosts=" << httpsHosts << "\n"
        << "timeServers=" << timeServers << "\n"
        << "timeoutMs=3000\n"
        << "reportOnly=true\n";
  }
  const clockfix::ClockFixSettings settings = clockfix::loadClockFixSettings();
  if (!settings.reportOnly) {
    ADD_FAILURE() << "settings not in report-only mode; clockfix not started";
    return {};
  }
  lumtest::ChildRun child = lumtest::runChild(platform::joinPath(lumtest::binaryDir(), "clockfix"), {},
                                              {{platform::kExtraCaFileVariable, trusted().caFile}});
  EXPECT_TRUE(child.finished) << child.output;
  return {child.exitCode, child.output};
}

const char kWouldSet[] = "clock would be set to ";

std::string wouldSet(const std::string& time) { return kWouldSet + time + " (report only)"; }

TEST(Clockfix, TheFirstHostWithADateIsTheOnlySourceAsked) {
  DateHost first("Sat, 01 Jun 2030 12:00:00 GMT");
  DateHost second("Sun, 01 Jun 2031 12:00:00 GMT");
  DateHost third("Sun, 01 Jun 2031 12:00:00 GMT");
  TimeServer time([] { return TimeServer::seconds(3913056000u); });

  ClockfixRun run = runClockfix(first.endpoint() + "," + second.endpoint() + "," + third.endpoint(), endpoint(time.port()));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find(wouldSet("2030-06-01 12:00:00 UTC")), std::string::npos) << run.output;
  EXPECT_EQ(first.requests(), 1u);
  EXPECT_EQ(second.requests(), 0u);
  EXPECT_EQ(third.requests(), 0u);
  EXPECT_EQ(time.connections(), 0);
}

// A host's date that is none is named with its control characters as "?", which reached the terminal raw
// before (a title set, the screen cleared).
TEST(Clockfix, HostsWithoutAUsableDateOrTrustedCertificateAreSkipped) {
  DateHost noDate("");
  DateHost badDate("yesterday-ish\x1b]0;pwned\x07\x1b[2J");
  DateHost untrusted("Sat, 01 Jun 2030 12:00:00 GMT", strangers());
  TimeServer silent = TimeServer::stalling();  // accepts, never speaks TLS
  DateHost good("Sun, 01 Jun 2031 12:00:00 GMT");

  ClockfixRun run = runClockfix(noDate.endpoint() + "," + badDate.endpoint() + "," + untrusted.endpoint() + "," +
                            endpoint(silent.port()) + "," + good.endpoint(),
                        endpoint(closedPort()));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find(wouldSet("2031-06-01 12:00:00 UTC")), std::string::npos) << run.output;
  EXPECT_EQ(noDate.requests(), 1u);
  EXPECT_EQ(badDate.requests(), 1u);
  EXPECT_NE(run.output.find(" sent no valid date: yesterday-ish?]0;pwned??[2J\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "an escape reached the output";
  EXPECT_EQ(untrusted.requests(), 0u) << "a request went to a host whose certificate is not trusted";
  EXPECT_EQ(silent.connections(), 1);
  EXPECT_EQ(good.requests(), 1u);
}

TEST(Clockfix, TheTimeServerAnswersWhenNoHttpsHostDoes) {
  TimeServer time([] { return TimeServer::seconds(3913056000u); });
  TimeServer unused([] { return TimeServer::seconds(0); });
  ClockfixRun run = runClockfix(endpoint(closedPort()) + "," + endpoint(closedPort()),
                        endpoint(time.port()) + "," + endpoint(unused.port()));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find(wouldSet("2024-01-01 00:00:00 UTC")), std::string::npos) << run.output;
  EXPECT_EQ(time.connections(), 1);
  EXPECT_EQ(unused.connections(), 0) << "only the first time server is asked";
}

// The server tells the time relative to the clock when it answers; clockfix reads its own clock after
// that, so "7200 s ahead" can only look smaller and "7201 s behind" only larger.
TEST(Clockfix, TwoHoursOffIsLeftAloneOneSecondMoreIsSet) {
  struct Case {
    int64_t offset;
    int exitCode;
    bool sets;
  };
  const Case cases[] = {{7200, 255, false}, {-7201, 0, true}, {0, 255, false}};
  for (const auto& c : cases) {
    auto answered = std::make_shared<std::atomic<int64_t>>(0);
    TimeServer time([c, answered] {
      const int64_t seconds = static_cast<int64_t>(std::time(nullptr)) + k1970 + c.offset;
      *answered = seconds;
      return TimeServer::seconds(static_cast<uint32_t>(seconds));
    });
    ClockfixRun run = runClockfix(endpoint(closedPort()), endpoint(time.port()));
    EXPECT_EQ(run.exitCode, c.exitCode) << c.offset << run.output;
    EXPECT_EQ(run.output.find(kWouldSet) != std::string::npos, c.sets) << c.offset << run.output;
    if (c.sets) {
      const std::string expected =
          clockfix::formatFileTime(clockfix::fileTimeFromTimeProtocol(static_cast<uint32_t>(answered->load())));
      EXPECT_NE(run.output.find(wouldSet(expected)), std::string::npos) << run.output;
    }
  }
}

TEST(Clockfix, NoTimeAtAllEndsWithMinusOne) {
  struct Case {
    const char* name;
    std::function<std::string()> answer;  // nullptr: the server stalls
  };
  const Case cases[] = {
      {"nothingListens", {}},
      {"acceptsAndNeverAnswers", nullptr},
      {"shortAnswer", [] { return std::string("\x01\x02", 2); }},
      {"closesAtOnce", [] { return std::string(); }},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TimeServer> server;
    std::string timeServer = endpoint(closedPort());
    if (std::string(c.name) == "acceptsAndNeverAnswers") {
      server.reset(new TimeServer(TimeServer::stalling()));
    } else if (c.answer) {
      server = std::make_unique<TimeServer>(c.answer);
    }
    if (server) timeServer = endpoint(server->port());
    ClockfixRun run = runClockfix(endpoint(closedPort()), timeServer);
    EXPECT_EQ(run.exitCode, 255) << c.name << run.output;
    EXPECT_EQ(run.output.find(kWouldSet), std::string::npos) << c.name;
    if (server) {
      EXPECT_EQ(server->connections(), 1) << c.name;
    }
  }
}

// Each wait of a probe ends within its one time-out: a host that never answers the request, and one that
// never answers the TLS hello, fail one time-out after the probe began. The TLS layer's own wait for the
// socket is part of that time, not a second one after it. The time-out is 4 s; a wait of twice that was
// the fault, so the bound lies well between the two, with room for a loaded machine's slower handshake.
TEST(HttpsDateProbe, EveryWaitEndsWithinItsOneTimeOut) {
  ::setenv(platform::kExtraCaFileVariable, trusted().caFile.c_str(), 1);
  devservice::Server held;
  devservice::Response stall;
  stall.stall = true;
  held.respond("GET", "/", stall);
  const devservice::TlsFiles tls{trusted().certificateFile, trusted().privateKeyFile};
  held.start(0, &tls);
  // Connections to this socket stand in the kernel, but nobody ever answers the TLS hello.
  Poco::Net::ServerSocket silent(Poco::Net::SocketAddress("127.0.0.1", 0));

  const struct {
    const char* name;
    uint16_t port;
  } cases[] = {
      {"the answer never comes", held.port()},
      {"the hello never answered", silent.address().port()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clockfix::HttpsDateProbe probe(4000);
    clockfix::FileTime time = 0;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(probe.probe({"127.0.0.1", c.port}, time));
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    EXPECT_LT(waited.count(), 7000) << "ms waited";
  }
  held.stop();
  ::unsetenv(platform::kExtraCaFileVariable);
}

// A host that sends its answer's header, or its TLS handshake, a byte every quarter second never lets one
// read wait out the probe's time-out of 1 s; each step is bounded as a whole, and the probe fails as for a
// silent host. Bounded for each read alone, the probe waited as long as the host went on sending.
TEST(HttpsDateProbe, AHostThatTricklesEndsWithinTheTimeOut) {
  ::setenv(platform::kExtraCaFileVariable, trusted().caFile.c_str(), 1);
  constexpr std::chrono::milliseconds kTrickle(250);
  for (const bool handshake : {false, true}) {
    SCOPED_TRACE(handshake ? "the TLS handshake trickled" : "the answer's header trickled");
    std::optional<TricklingHttpsHost> header;
    std::optional<devservice::TricklingEnd> hello;  // a handshake record announced 16 KB long
    uint16_t port = 0;
    if (handshake) {
      port = hello.emplace(devservice::TricklingEnd::Script{std::string("\x16\x03\x03\x40\x00", 5), "a", kTrickle, false})
                 .port();
    } else {
      port = header.emplace(trusted(), "HTTP/1.1 200 OK\r\nDate: Sat, 01 Jun 2030 12:00:00 GMT\r\nX-Slow: ", kTrickle)
                 .port();
    }
    clockfix::HttpsDateProbe probe(1000);
    clockfix::FileTime time = 0;
    const auto began = std::chrono::steady_clock::now();
    auto probed = std::async(std::launch::async, [&] { return probe.probe({"127.0.0.1", port}, time); });
    const bool ended = probed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    header.reset();  // ends a probe that is still waiting
    hello.reset();
    EXPECT_FALSE(probed.get());
    EXPECT_TRUE(ended) << "still waiting " << waited.count() << " ms after a time-out of 1000 ms";
  }
  ::unsetenv(platform::kExtraCaFileVariable);
}

// The date is the final answer's: interim replies before it (a "102 Processing", an early hint, neither with
// a Date) are read past. Before, the probe took the first of them for the answer and found no Date there.
TEST(HttpsDateProbe, TheDateIsTheFinalAnswersPastInterimReplies) {
  ::setenv(platform::kExtraCaFileVariable, trusted().caFile.c_str(), 1);
  DateHost host("Sat, 01 Jun 2030 12:00:00 GMT", trusted(),
                "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n");
  clockfix::HttpsDateProbe probe(3000);
  clockfix::FileTime time = 0;
  EXPECT_TRUE(probe.probe({"127.0.0.1", host.port()}, time));
  EXPECT_EQ(clockfix::formatFileTime(time), "2030-06-01 12:00:00 UTC");
  ::unsetenv(platform::kExtraCaFileVariable);
}

// A host whose certificate names another host gets no request, however slowly its TLS hello comes. Begun
// within the connection, a handshake that outlasted the probe's time-out went on inside the request's
// write, where no name was checked any more.
TEST(HttpsDateProbe, AHostCertifiedForAnotherNameGetsNoRequestHoweverSlowItsHello) {
  const auto files = devservice::makeLocalCertificates(lumtest::tempHome() + "/other-name", "DNS:other.test");
  ::setenv(platform::kExtraCaFileVariable, files.caFile.c_str(), 1);
  for (const int helloDelayMs : {0, 1500}) {  // at once, and past the probe's time-out of 1 s
    SCOPED_TRACE(std::to_string(helloDelayMs) + " ms before the host's hello");
    devservice::SlowHelloEnd end(files, std::chrono::milliseconds(helloDelayMs));
    clockfix::HttpsDateProbe probe(1000);
    clockfix::FileTime time = 0;
    EXPECT_FALSE(probe.probe({"127.0.0.1", end.port()}, time));
    EXPECT_EQ(end.requestSeen(), "");
  }
  ::unsetenv(platform::kExtraCaFileVariable);
}

}  // namespace
