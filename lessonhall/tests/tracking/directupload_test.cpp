/*
 * Tests the direct upload path of xLogger for tracking records, which sends one record straight to
 * the tracking service instead of queueing it in a batch. The text helpers come first: URL and
 * form escaping, building the address from common pairs, the double-escaped body, the CRC-32
 * checksum header and gzip compression. The fixture tests then run a devservice::Server and
 * compare what it received with what was logged. The remaining tests cover non-200 and interim
 * replies, a server that resets the connection mid-body, and TLS verification through an extra CA
 * file named in the environment.
 */
#include "devservice/certificates.h"
#include "devservice/trackingupload.h"
#include "directupload.h"
#include "platform/tlsclient.h"
#include "testenvironment.h"
#include "xlogger.h"

#include <Poco/Exception.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

#include <gtest/gtest.h>

namespace {

using StringMap = std::map<std::string, std::string>;

// Both escapers pass unreserved characters through and write any other byte as %XX in uppercase
// hex, one escape per UTF-8 byte. escapeUrlText leaves the reserved delimiters #&+/:;=?@ as they
// are. escapeFormText escapes those as well.
TEST(DirectUploadText, EscapingRules) {
  struct Case {
    std::string text, url, form;
  } cases[] = {
      {"aZ09-_.~", "aZ09-_.~", "aZ09-_.~"},
      {"a b", "a%20b", "a%20b"},
      {"#&+/:;=?@", "#&+/:;=?@", "%23%26%2B%2F%3A%3B%3D%3F%40"},
      {"\"%<>{}|\\^`!*'()$,[]", "%22%25%3C%3E%7B%7D%7C%5C%5E%60%21%2A%27%28%29%24%2C%5B%5D",
       "%22%25%3C%3E%7B%7D%7C%5C%5E%60%21%2A%27%28%29%24%2C%5B%5D"},
      {std::string("\x01\x7f\xe4\xb8\xad", 5), "%01%7F%E4%B8%AD", "%01%7F%E4%B8%AD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapeUrlText(c.text), c.url) << c.text;
    EXPECT_EQ(escapeFormText(c.text), c.form) << c.text;
  }
}

// An empty URL falls back to kDefaultTrackingEndpoint. Common pairs are appended sorted by key,
// after '&' when the URL already has a query. Each value is form-escaped exactly once, so "50%"
// becomes "50%25" and not "50%2525".
TEST(DirectUploadText, TheAddressCarriesTheCommonPairsEscapedOnce) {
  const std::string base = kDefaultTrackingEndpoint;
  struct Case {
    std::string url;
    StringMap common;
    std::string expected;
  } cases[] = {
      {"", {}, base},
      {"", {{"b", "2"}, {"a", "1"}}, base + "?a=1&b=2"},
      {"", {{"v", "a b"}}, base + "?v=a%20b"},
      {"", {{"v", "x&y=z"}}, base + "?v=x%26y%3Dz"},  // cannot split the pair
      {"", {{"v", "50%"}}, base + "?v=50%25"},       // escaped once, not twice
      {"http://h/p?x=1", {{"a", "1"}}, "http://h/p?x=1&a=1"},
      {"http://h/a b", {}, "http://h/a%20b"},
  };
  // The last case shows that the URL itself is also escaped: the space in "a b" becomes %20.
  for (const auto& c : cases) EXPECT_EQ(trackingUploadUrl(c.url, c.common), c.expected) << c.url;
}

TEST(DirectUploadText, BodyChecksumAndCompression) {
  // The event name replaces any "name" pair, and keys sort by byte, so "B" comes before "name".
  // Each value is escaped twice: "a b" becomes "a%20b" and then "a%2520b", and "/" becomes "%2F"
  // and then "%252F".
  EXPECT_EQ(trackingUploadBody("enter", {{"note", "a b"}, {"name", "old"}, {"B", "/"}}),
            "B=%252F&name=enter&note=a%2520b");
  // 0xCBF43926 is the standard CRC-32 check value for "123456789", and an empty input gives 0.
  EXPECT_EQ(crc32Checksum("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32Checksum("", 0), 0u);
  // The header is the decimal CRC-32 of "<plain length>%<sent length>", here of "1234%567".
  EXPECT_EQ(trackingChecksumHeader(1234, 567), std::to_string(crc32Checksum("1234%567", 8)));
  const std::string compressed = gzipCompress("hello hello hello");
  ASSERT_GE(compressed.size(), 10u);
  // 0x1f 0x8b is the gzip magic number; 10 bytes is the smallest gzip header.
  EXPECT_EQ(static_cast<unsigned char>(compressed[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(compressed[1]), 0x8b);
}

// Gives each test a fresh service with the tracking upload routes, plus a logger that was never
// opened.
class DirectUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    // The routes are installed before start(), so the first request already finds them.
    uploads_ = devservice::installTrackingUpload(server_);
    server_.start();
  }
  std::string endpoint() const { return server_.baseUrl() + devservice::kTrackingDirectPath; }

  devservice::Server server_;
  std::shared_ptr<devservice::TrackingUploads> uploads_;
  xLogger logger_;  // type 4 needs no open logger
};

TEST_F(DirectUpload, TheServiceTakesTheRecordAsSent) {
  const StringMap content = {{"note", "a b"}, {"name", "replaced"}, {"path", "/x?y"}};
  const StringMap common = {{"uid", "7"}, {"tricky", "a&b=c d"}, {"\xe4\xb8\xad", "\xe6\x96\x87"}};
  ASSERT_EQ(logger_.log(4, "enterRoom", content, common, endpoint()), 0) << uploads_->lastRefusal();
  auto records = uploads_->records();
  ASSERT_EQ(records.size(), 1u);
  // The service decodes the body into the form: "name" now holds the event name and not the
  // caller's "replaced".
  EXPECT_EQ(records[0].form, (StringMap{{"name", "enterRoom"}, {"note", "a b"}, {"path", "/x?y"}}));
  EXPECT_EQ(records[0].query, common);
  // Twice escaped: "/x?y" becomes "%2Fx%3Fy" and then "%252Fx%253Fy".
  EXPECT_EQ(records[0].plainBody, "name=enterRoom&note=a%2520b&path=%252Fx%253Fy");

  auto request = server_.requests(devservice::kTrackingDirectPath).at(0);
  EXPECT_EQ(request.method, "POST");
  // Keys sort by raw byte, so "tricky" < "uid" < "\xe4...". The multibyte key comes last, and '&',
  // '=' and ' ' inside a value are escaped.
  EXPECT_EQ(request.query, "tricky=a%26b%3Dc%20d&uid=7&%E4%B8%AD=%E6%96%87");
  EXPECT_EQ(request.header("Content-Encoding"), "gzip");
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.header("User-Agent"), kTrackingUserAgent);
  // "length" carries the size before compression. The checksum header pairs that size with the
  // size of the compressed body that was sent.
  EXPECT_EQ(request.header("length"), std::to_string(records[0].plainBody.size()));
  EXPECT_EQ(request.header("md5"), trackingChecksumHeader(records[0].plainBody.size(), request.body.size()));
  EXPECT_FALSE(request.chunked);
  // A direct upload queues nothing, whatever the outcome.
  EXPECT_EQ(logger_.pendingRecords(4), 0u);
}

// The status is the final answer's: interim replies before it (an early hint) are read past. Before, the
// hint was taken for the answer and a 200 after it did not count.
TEST_F(DirectUpload, OnlyStatus200CountsAndNothingLeavesWithoutAName) {
  // With an empty event name nothing is sent and the call fails.
  EXPECT_FALSE(logger_.uploadRecords("", {{"a", "1"}}, {}, endpoint()));
  EXPECT_TRUE(server_.requests().empty());
  const std::string earlyHints = "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n";
  const struct {
    int status;
    std::string interim;
    bool counts;
  } cases[] = {{204, "", false}, {302, "", false}, {400, "", false}, {500, "", false},
               {200, earlyHints, true}, {500, earlyHints, false}};
  // Each case installs a response with the given status, optionally preceded by a 103 reply. Only
  // a final 200 makes uploadRecords return true.
  for (const auto& c : cases) {
    devservice::Response answer = devservice::Response::json("{}", c.status);
    answer.interim = c.interim;
    server_.respond("POST", devservice::kTrackingDirectPath, answer);
    EXPECT_EQ(logger_.uploadRecords("x", {}, {}, endpoint()), c.counts) << c.status << " " << c.interim;
  }
  server_.stop();
  EXPECT_FALSE(logger_.uploadRecords("x", {}, {}, endpoint()));  // nobody listens
  // A malformed URL fails before any connection is made.
  EXPECT_FALSE(logger_.uploadRecords("x", {}, {}, "http://[bad"));
}

TEST(DirectUploadHangUp, AServerThatHangsUpMidBodyFailsTheUploadNotTheProgram) {
  // The server resets every connection at once; the record is larger than the socket buffers, so the
  // upload writes into the reset connection (which, without a guard, raises SIGPIPE and ends the program).
  Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
  std::atomic<bool> done{false};
  std::thread resetter([&] {
    // The 100 ms accept timeout lets the loop wake up regularly and see done; each timeout throws
    // and is caught.
    listener.setReceiveTimeout(Poco::Timespan(0, 100000));
    while (!done) {
      try {
        Poco::Net::StreamSocket peer = listener.acceptConnection();
        // Linger on with a zero timeout makes close() send a reset instead of an orderly shutdown.
        peer.setLinger(true, 0);
        peer.close();
      } catch (const Poco::Exception&) {
      }
    }
  });
  std::mt19937 random(7);
  // 4 MiB of seeded random bytes barely compresses, so the gzip body stays larger than the socket
  // buffers.
  std::string noise(4 * 1024 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  xLogger logger;
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.address().port()) + "/upload";
  // The upload must return false; the test keeps running only if the write to the reset connection
  // does not end the process.
  EXPECT_FALSE(logger.uploadRecords("big", {{"noise", noise}}, {}, url));
  done = true;
  resetter.join();
}

TEST(DirectUploadTls, TheServerIsVerified) {
  auto files = devservice::makeLocalCertificates(lumtest::tempHome() + "/tracking-tls");
  devservice::Server server;
  auto uploads = devservice::installTrackingUpload(server);
  devservice::TlsFiles tls{files.certificateFile, files.privateKeyFile};
  server.start(0, &tls);
  const std::string endpoint = server.baseUrl() + devservice::kTrackingDirectPath;
  xLogger logger;

  ::unsetenv(platform::kExtraCaFileVariable);
  // Without the extra CA file the self-made certificate is rejected: log returns 1 and the service
  // records nothing.
  EXPECT_EQ(logger.log(4, "secure", {}, {{"a", "1"}}, endpoint), 1);
  EXPECT_TRUE(uploads->records().empty());

  ::setenv(platform::kExtraCaFileVariable, files.caFile.c_str(), 1);
  // Naming the CA file in the environment makes verification pass. The variable is cleared
  // afterwards so later tests start without it.
  EXPECT_EQ(logger.log(4, "secure", {}, {{"a", "1"}}, endpoint), 0) << uploads->lastRefusal();
  ASSERT_EQ(uploads->records().size(), 1u);
  EXPECT_EQ(uploads->records()[0].form.at("name"), "secure");
  ::unsetenv(platform::kExtraCaFileVariable);
}

}  // namespace
