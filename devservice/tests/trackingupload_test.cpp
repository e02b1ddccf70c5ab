/*
 * Exercises the tracking upload routes installed on a Server over real HTTP to 127.0.0.1. A direct
 * upload must pass checks on its gzip body, Content-Encoding, length and md5 headers and its
 * escaping before it becomes a TrackingRecord. A batch upload's JSON text is kept together with
 * its file name. Each test checks accepted calls through records() or batches(), and checks that
 * refused calls add nothing.
 */
#include "devservice/trackingupload.h"

#include <Poco/DeflatingStream.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>
#include <sstream>
#include <zlib.h>

using namespace devservice;

namespace {

// Uses gzip framing rather than raw deflate; close() writes the trailer, so out holds the complete
// stream only after it.
std::string gzip(const std::string& text) {
  std::ostringstream out;
  Poco::DeflatingOutputStream deflate(out, Poco::DeflatingStreamBuf::STREAM_GZIP);
  deflate << text;
  deflate.close();
  return out.str();
}

// Gives the CRC-32 of text as an unsigned decimal string, starting from zlib's initial value
// crc32(0, Z_NULL, 0).
std::string crc(const std::string& text) {
  return std::to_string(static_cast<uint32_t>(
      ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()))));
}

// Describes one direct upload. Each empty field means post() derives the value that the first test
// expects to be accepted, so a case changes only the field it breaks.
struct Upload {
  std::string target = std::string(kTrackingDirectPath) + "?a=1&b=x%20y";
  // The form is escaped twice: note's a%2520b decodes to a%20b and then to a b, which is what the
  // first test expects.
  std::string plain = "name=enterRoom&note=a%2520b";
  std::string body;  // empty: gzip of plain
  std::string contentEncoding = "gzip";
  std::string length;  // empty: plain's length
  std::string md5;     // empty: the right checksum
};

int post(uint16_t port, const Upload& upload) {
  std::string body = upload.body.empty() ? gzip(upload.plain) : upload.body;
  Poco::Net::HTTPClientSession session("127.0.0.1", port);
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, upload.target, Poco::Net::HTTPMessage::HTTP_1_1);
  request.setContentType("application/x-www-form-urlencoded");
  request.set("Content-Encoding", upload.contentEncoding);
  request.setContentLength64(static_cast<Poco::Int64>(body.size()));
  // The length header is the plain text's byte count, which is 27 for the default form.
  request.set("length", upload.length.empty() ? std::to_string(upload.plain.size()) : upload.length);
  // The md5 header is the CRC-32 of the plain length, a percent sign and the sent body's length;
  // for the defaults that is the text 27% followed by the gzip size.
  request.set("md5", upload.md5.empty() ? crc(std::to_string(upload.plain.size()) + "%" + std::to_string(body.size()))
                                        : upload.md5);
  session.sendRequest(request) << body;
  Poco::Net::HTTPResponse response;
  std::string reply;
  Poco::StreamCopier::copyToString(session.receiveResponse(response), reply);
  return response.getStatus();
}

TEST(TrackingUpload, DirectUploadIsCheckedAndDecoded) {
  Server server;
  auto uploads = installTrackingUpload(server);
  server.start();

  // The defaults must give exactly one record, with both the form and the query percent-decoded.
  ASSERT_EQ(post(server.port(), Upload{}), 200);
  ASSERT_EQ(uploads->records().size(), 1u);
  TrackingRecord record = uploads->records().front();
  EXPECT_EQ(record.form, (std::map<std::string, std::string>{{"name", "enterRoom"}, {"note", "a b"}}));
  EXPECT_EQ(record.query, (std::map<std::string, std::string>{{"a", "1"}, {"b", "x y"}}));

  // Each case breaks one rule of a direct upload and expects a 400 answer plus a non-empty refusal
  // reason.
  struct Case {
    const char* what;
    Upload upload;
  } cases[] = {
      {"plain body", [] { Upload u; u.body = u.plain; return u; }()},
      {"no gzip header", [] { Upload u; u.contentEncoding = "identity"; return u; }()},
      {"wrong length", [] { Upload u; u.length = "3"; return u; }()},
      {"wrong checksum", [] { Upload u; u.md5 = "12345"; return u; }()},
      {"not escaped", [] { Upload u; u.plain = "name=x&n=a b"; return u; }()},
      {"escaped once only", [] { Upload u; u.plain = "name=x&n=a%2Fb"; return u; }()},
      {"no name", [] { Upload u; u.plain = "note=x"; return u; }()},
      {"query not escaped", [] { Upload u; u.target = std::string(kTrackingDirectPath) + "?a=x\"y"; return u; }()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(post(server.port(), c.upload), 400) << c.what;
    EXPECT_FALSE(uploads->lastRefusal().empty()) << c.what;
  }
  // Refused uploads must not add records, so only the first one remains.
  EXPECT_EQ(uploads->records().size(), 1u);
}

TEST(TrackingUpload, BatchFilesNeedTheirHeaderAndRecords) {
  Server server;
  auto uploads = installTrackingUpload(server);
  server.start();
  // Sends the same POST as post() but bare: no content type, encoding, length or md5 headers.
  auto send = [&](const std::string& target, const std::string& body) {
    Poco::Net::HTTPClientSession session("127.0.0.1", server.port());
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, target, Poco::Net::HTTPMessage::HTTP_1_1);
    request.setContentLength64(static_cast<Poco::Int64>(body.size()));
    session.sendRequest(request) << body;
    Poco::Net::HTTPResponse response;
    std::string reply;
    Poco::StreamCopier::copyToString(session.receiveResponse(response), reply);
    return response.getStatus();
  };
  const std::string good = R"({"extData":[{}],"logtype":"6","serverTimestamp":2,"startTimestamp":3})";
  // The file name comes from the query and is percent-decoded, so %7BA%7D becomes {A}.
  const std::string path = std::string(kTrackingBatchPath) + "?file=%7BA%7D";
  EXPECT_EQ(send(path, good), 200);
  ASSERT_EQ(uploads->batches().size(), 1u);
  EXPECT_EQ(uploads->batches().front().fileName, "{A}");
  EXPECT_EQ(uploads->batches().front().text, good);

  // Without a file query parameter the batch is refused.
  EXPECT_EQ(send(kTrackingBatchPath, good), 400);  // no file name
  // The refused bodies are: text that is not JSON, an array, an object without extData, and an
  // empty extData with a numeric logtype.
  for (const char* body : {"not json", "[]", R"({"logtype":"6","serverTimestamp":2,"startTimestamp":3})",
                           R"({"extData":[],"logtype":6,"serverTimestamp":2,"startTimestamp":3})"}) {
    EXPECT_EQ(send(path, body), 400) << body;
  }
  EXPECT_EQ(uploads->batches().size(), 1u);
}

}  // namespace
