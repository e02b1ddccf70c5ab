// HTTPS to the recognition service: the certificate is checked against the trusted authorities and the
// host name.
#include "speechlinktesting.h"

#include "devservice/certificates.h"
#include "devservice/tlsends.h"
#include "devservice/tricklingend.h"

#include <Poco/Net/NetException.h>

#include <chrono>
#include <future>
#include <optional>

using namespace speechtest;

namespace {

class Https : public SpeechlinkTest {
 protected:
  void SetUp() override {
    SpeechlinkTest::SetUp();
    files_ = devservice::makeLocalCertificates(tempPath("tls"));
    tls_ = {files_.certificateFile, files_.privateKeyFile};
  }

  devservice::LocalCertificates files_;
  devservice::TlsFiles tls_;
};

TEST_F(Https, TrustedLocalAuthorityCarriesTheRecording) {
  speechlinkExport::setTrustedCaFile(files_.caFile);
  recognizer_.start(0, &tls_);
  ASSERT_EQ(recognizer_.url().rfind("https://127.0.0.1:", 0), 0u);
  makeClient(recognizer_.url());
  const std::vector<std::string> buffers = {patternBytes(10, 1), patternBytes(40000, 2), patternBytes(3, 3)};
  record(buffers);
  const auto exchange = recognizer_.exchanges().at(0);
  EXPECT_TRUE(exchange.problems.empty());
  EXPECT_EQ(exchange.chunks, buffers);
  EXPECT_EQ(takeReports(), (std::vector<Report>{{0, devservice::SpeechRecognizer::describe(exchange)}}));
}

TEST_F(Https, CapitalSchemeStillSpeaksTls) {
  speechlinkExport::setTrustedCaFile(files_.caFile);
  recognizer_.start(0, &tls_);
  std::string url = recognizer_.url();
  url.replace(0, 5, "HTTPS");
  makeClient(url);
  record({"audio"});
  EXPECT_EQ(takeReports().at(0).code, 0);
  EXPECT_TRUE(recognizer_.exchanges().at(0).ended);
}

TEST_F(Https, UnknownAuthorityIsRefused) {
  recognizer_.start(0, &tls_);
  makeClient(recognizer_.url());
  client_->recordStart();
  send("audio");
  client_->recordStop();
  const auto received = takeReports();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], (Report{1, "poco catch error!"}));
  EXPECT_EQ(received[1], (Report{1, "poco catch error!"}));
  // Nothing of the request reached the server.
  recognizer_.stop();
  for (const auto& exchange : recognizer_.exchanges()) EXPECT_TRUE(exchange.method.empty());
}

TEST_F(Https, CertificateForAnotherHostIsRefused) {
  speechlinkExport::setTrustedCaFile(files_.caFile);
  // The certificate names 127.0.0.1 and localhost; 127.0.0.2 is the same machine under another name.
  try {
    recognizer_.start(0, &tls_, "127.0.0.2");
  } catch (const Poco::Exception& e) {
    GTEST_SKIP() << "no second loopback address here: " << e.displayText();
  }
  makeClient(recognizer_.url());
  client_->recordStart();
  EXPECT_EQ(takeReports(), (std::vector<Report>{{1, "poco catch error!"}}));
  recognizer_.stop();
  for (const auto& exchange : recognizer_.exchanges()) EXPECT_TRUE(exchange.method.empty());
}

TEST_F(Https, UnreadableAuthorityFileFailsTheEngine) {
  speechlinkExport::setTrustedCaFile(tempPath("missing-ca.pem"));
  recognizer_.start(0, &tls_);
  speechlinkExport client;
  EXPECT_FALSE(client.iniAsrEngine(recognizer_.url(), &recordReport));
  EXPECT_EQ(takeReports(), (std::vector<Report>{{1, "poco catch error!"}}));
}

// Each wait of a recording ends within its one time-out, over TLS as over plain: a service that never
// answers the recording, and one that never answers the TLS hello, fail one time-out after the recording
// began. The TLS layer's own wait for the socket is part of that time, not a second one after it. The
// time-out is 2 s; a wait of twice that was the fault, so the bound lies well between the two.
TEST_F(Https, EveryWaitEndsWithinItsOneTimeOutOverTlsAsOverPlain) {
  speechlinkExport::setTrustedCaFile(files_.caFile);
  const struct {
    const char* name;
    bool tls;
    bool silent;  // else: reads the recording and never answers
  } cases[] = {
      {"plain, no answer", false, false},
      {"TLS, no answer", true, false},
      {"TLS, the hello never answered", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devservice::SpeechRecognizer recognizer;
    devservice::SpeechReply reply;
    reply.silent = c.silent;
    reply.stall = !c.silent;
    recognizer.setReply(reply);
    recognizer.start(0, c.tls ? &tls_ : nullptr);
    speechlinkExport::setNetworkTimeout(2000);
    makeClient(recognizer.url());
    const auto began = std::chrono::steady_clock::now();
    client_->recordStart();
    send("audio");
    client_->recordStop();
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    const auto received = takeReports();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), (Report{1, "poco catch error!"}));
    EXPECT_LT(waited.count(), 3500) << "ms waited";
    client_.reset();
  }
}

// A service that sends its TLS handshake a byte every quarter second (a record announced 16 KB long) never
// lets one read wait out the time-out of 1 s; the handshake is bounded as a whole, and the recording fails
// as against a service that never answers the hello. Bounded for each read alone, the start waited as long
// as the service went on sending.
TEST_F(Https, ATrickledHandshakeEndsWithinTheTimeOut) {
  std::optional<devservice::TricklingEnd> service;
  service.emplace(devservice::TricklingEnd::Script{std::string("\x16\x03\x03\x40\x00", 5), "a",
                                                   std::chrono::milliseconds(250), false});
  speechlinkExport::setTrustedCaFile(files_.caFile);
  speechlinkExport::setNetworkTimeout(1000);
  makeClient("https://127.0.0.1:" + std::to_string(service->port()) + devservice::SpeechRecognizer::kPath);
  const auto began = std::chrono::steady_clock::now();
  auto started = std::async(std::launch::async, [&] { client_->recordStart(); });
  const bool ended = started.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  service.reset();  // ends a start that is still waiting
  started.get();
  EXPECT_TRUE(ended) << "still waiting " << waited.count() << " ms after a time-out of 1000 ms";
  EXPECT_EQ(takeReports(), (std::vector<Report>{{1, "poco catch error!"}}));
}

// A service whose certificate names another host gets no request, however slowly its TLS hello comes.
// Begun within the connection, a handshake that outlasted the time-out went on inside the request's write,
// where no name was checked any more.
TEST_F(Https, AServiceCertifiedForAnotherNameGetsNoRequestHoweverSlowItsHello) {
  const auto other = devservice::makeLocalCertificates(tempPath("other-name"), "DNS:other.test");
  speechlinkExport::setTrustedCaFile(other.caFile);
  speechlinkExport::setNetworkTimeout(1000);
  for (const int helloDelayMs : {0, 1500}) {  // at once, and past the time-out of 1 s
    SCOPED_TRACE(std::to_string(helloDelayMs) + " ms before the service's hello");
    devservice::SlowHelloEnd end(other, std::chrono::milliseconds(helloDelayMs));
    makeClient("https://127.0.0.1:" + std::to_string(end.port()) + devservice::SpeechRecognizer::kPath);
    client_->recordStart();
    send("audio");
    client_->recordStop();
    client_.reset();
    EXPECT_EQ(end.requestSeen(), "");
    const auto received = takeReports();
    ASSERT_FALSE(received.empty());
    for (const auto& report : received) EXPECT_EQ(report.code, 1) << report.text;
  }
}

}  // namespace
