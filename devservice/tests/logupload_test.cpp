/*
 * Checks the log-upload header route installed on a Server. A request gets upload details only
 * when its LUMUSS cookie equals the configured requiredCookie. getJson sends one GET, adds the
 * cookie only when one is given, and parses the body as a JSON object. The test reads the error
 * number from that object rather than the HTTP status. It compares the granted data against the
 * server's base URL, the storage path and the options' own defaults, then counts the requests the
 * server recorded.
 */
#include "devservice/logupload.h"
#include "devservice/server.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

using namespace devservice;

namespace {

// An empty cookie string sends no Cookie header at all, so callers can test the route without one.
Poco::JSON::Object::Ptr getJson(uint16_t port, const std::string& uri, const std::string& cookie) {
  Poco::Net::HTTPClientSession session("127.0.0.1", port);
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, uri, Poco::Net::HTTPMessage::HTTP_1_1);
  if (!cookie.empty()) {
    Poco::Net::NameValueCollection cookies;
    cookies.add("LUMUSS", cookie);
    request.setCookies(cookies);
  }
  session.sendRequest(request);
  Poco::Net::HTTPResponse response;
  std::string body;
  Poco::StreamCopier::copyToString(session.receiveResponse(response), body);
  return Poco::JSON::Parser().parse(body).extract<Poco::JSON::Object::Ptr>();
}

TEST(LogUploadService, HandsOutCredentialsOnlyForTheRequiredCookie) {
  Server server;
  LogUploadOptions options;
  options.requiredCookie = "c00kie";
  installLogUpload(server, options);
  server.start();
  const std::string uri = std::string(kLogHeaderPath) + "?liveId=1&lumUid=2&fileName=.zip";

  // A wrong cookie is refused inside the JSON body with errNo 401; only the body is parsed, so the
  // HTTP status is not checked.
  auto refused = getJson(server.port(), uri, "other");
  EXPECT_EQ(refused->getValue<int>("errNo"), 401);

  auto granted = getJson(server.port(), uri, "c00kie");
  EXPECT_EQ(granted->getValue<int>("errNo"), 0);
  auto data = granted->getObject("data");
  EXPECT_EQ(data->getValue<std::string>("uploadUrl"), server.baseUrl() + kLogStoragePath);
  EXPECT_EQ(data->getValue<std::string>("fileName"), options.fileName);
  // ASSERT rather than EXPECT so the getElement(1) below only runs when the array really has the
  // expected length.
  ASSERT_EQ(data->getArray("header")->size(), options.header.size());
  EXPECT_EQ(data->getArray("header")->getElement<std::string>(1), "Content-Type: application/zip");
  // Both the refused and the granted request are recorded under the path, so two are counted.
  EXPECT_EQ(server.requests(kLogHeaderPath).size(), 2u);
}

}  // namespace
