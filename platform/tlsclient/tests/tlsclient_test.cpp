#include "devservice/certificates.h"
#include "devservice/server.h"
#include "platform/tlsclient.h"
#include "testenvironment.h"

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

std::string fetch(const std::string& caFile, uint16_t port) {
  if (caFile.empty()) {
    ::unsetenv(platform::kExtraCaFileVariable);
  } else {
    ::setenv(platform::kExtraCaFileVariable, caFile.c_str(), 1);
  }
  auto session = platform::openClientSession(Poco::URI("https://127.0.0.1:" + std::to_string(port) + "/"), 5);
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/a", Poco::Net::HTTPMessage::HTTP_1_1);
  session->sendRequest(request);
  Poco::Net::HTTPResponse response;
  std::string body;
  Poco::StreamCopier::copyToString(session->receiveResponse(response), body);
  return body;
}

TEST(ClientTls, TrustsTheSystemAndTheNamedAuthorityOnly) {
  auto files = devservice::makeLocalCertificates(lumtest::tempHome() + "/tls");
  devservice::Server server;
  server.respond("GET", "/a", devservice::Response::json("secure"));
  devservice::TlsFiles tls{files.certificateFile, files.privateKeyFile};
  server.start(0, &tls);

  struct Case {
    std::string caFile;
    bool trusted;
  } cases[] = {
      {"", false},                                      // a local authority is nobody the system trusts
      {files.caFile, true},                             // named by the setting
      {lumtest::tempHome() + "/missing.pem", false},    // an unreadable setting adds nothing
  };
  for (const auto& c : cases) {
    if (c.trusted) {
      EXPECT_EQ(fetch(c.caFile, server.port()), "secure") << c.caFile;
    } else {
      EXPECT_THROW(fetch(c.caFile, server.port()), Poco::Exception) << c.caFile;
    }
  }
  ::unsetenv(platform::kExtraCaFileVariable);
}

}  // namespace
