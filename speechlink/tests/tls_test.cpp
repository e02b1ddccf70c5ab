// HTTPS to the recognition service: the certificate is checked against the trusted authorities and the
// host name.
#include "speechlinktesting.h"

#include "devservice/certificates.h"

#include <Poco/Net/NetException.h>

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

}  // namespace
