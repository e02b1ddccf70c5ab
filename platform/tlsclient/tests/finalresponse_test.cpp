#include "devservice/tricklingend.h"
#include "platform/finalresponse.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Interim replies are read past to the final one, whatever comes between: an early hint with its Link
// field, a "102 Processing", POCO's own "100 Continue" among them. A "101 Switching Protocols" is final.
// Before, a session handed out the first 1xx other than 100 as the answer ("103 Early Hints", no body)
// and left the real one unread. A peer that sends 1xx without end is given up after the bound, and one that
// closes after an interim reply gave no answer.
TEST(FinalResponse, InterimRepliesAreReadPastToTheFinalOne) {
  const std::string hello = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
  const std::string earlyHints = "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload; as=style\r\n\r\n";
  const std::string processing = "HTTP/1.1 102 Processing\r\n\r\n";
  const std::string proceed = "HTTP/1.1 100 Continue\r\n\r\n";
  const struct {
    const char* name;
    std::string reply;
    int status;        // 0: no final reply (an exception)
    std::string body;
    bool endless = false;  // the exception says the peer never stopped sending interim replies
  } cases[] = {
      {"the answer alone", hello, 200, "hello"},
      {"an early hint", earlyHints + hello, 200, "hello"},
      {"processing, then an early hint", processing + earlyHints + hello, 200, "hello"},
      {"continue between hints", proceed + earlyHints + proceed + earlyHints + hello, 200, "hello"},
      {"an interim reply with a body's fields", "HTTP/1.1 103 Early Hints\r\nContent-Length: 3\r\n\r\n" + hello,
       200, "hello"},
      {"switching protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n", 101, ""},
      {"as many interim replies as allowed", repeated(earlyHints, platform::kMaxInterimReplies) + hello, 200,
       "hello"},
      {"one more", repeated(earlyHints, platform::kMaxInterimReplies + 1) + hello, 0, "", true},
      {"an early hint, then the close", earlyHints, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devservice::TricklingEnd server({c.reply, ""});
    Poco::Net::HTTPClientSession session("127.0.0.1", server.port());
    session.setTimeout(Poco::Timespan(10, 0));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/", Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    if (c.status == 0) {
      if (c.endless) {
        EXPECT_THROW(platform::receiveFinalResponse(session, response), platform::EndlessInterimRepliesException);
      } else {
        try {
          platform::receiveFinalResponse(session, response);
          ADD_FAILURE() << "taken as the answer: " << response.getStatus();
        } catch (const platform::EndlessInterimRepliesException&) {
          ADD_FAILURE() << "not an endless stream";
        } catch (const Poco::Exception&) {
        }
      }
      continue;
    }
    std::string body;
    Poco::StreamCopier::copyToString(platform::receiveFinalResponse(session, response), body);
    EXPECT_EQ(response.getStatus(), c.status);
    if (c.status == 200) {
      EXPECT_EQ(body, c.body);
      EXPECT_FALSE(response.has("Link"));  // the hint's fields are not the answer's
    }
  }
}

}  // namespace
