// The local long-connection end on its own: the sign request's checks and replies, and the WebSocket
// end's answers to a plain client (welcome, pong, a refused token, silence).
#include "devservice/longconnection.h"
#include "devservice/server.h"

#include <Poco/Buffer.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace devservice;

namespace {

// A sign body that checkSignRequest accepts: compact, with its members in this order, and "extra"
// a JSON string that itself holds escaped JSON.
const char kBody[] = R"({"extra":"{\"liveId\":7}","lcsversion":5,"product":"tidal","protoVersion":2})";

// Builds the Request directly, so checkSignRequest can be tested without a server; the method
// defaults to POST.
Request signRequest(const std::string& body, const std::string& method = "POST") {
  Request request;
  request.method = method;
  request.path = kLongConnSignPath;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = body;
  return request;
}

// Sends kBody over real HTTP and parses the reply object. The Cookie header is set raw, and an
// empty cookie sends none, which is how the refused case is made.
Poco::JSON::Object::Ptr postSign(const Server& server, const std::string& cookie = "lumuss=c") {
  Poco::Net::HTTPClientSession session("127.0.0.1", server.port());
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, kLongConnSignPath,
                                 Poco::Net::HTTPMessage::HTTP_1_1);
  request.setContentType("application/json");
  request.setContentLength(static_cast<std::streamsize>(std::strlen(kBody)));
  if (!cookie.empty()) request.set("Cookie", cookie);
  session.sendRequest(request) << kBody;
  Poco::Net::HTTPResponse response;
  std::string text;
  Poco::StreamCopier::copyToString(session.receiveResponse(response), text);
  return Poco::JSON::Parser().parse(text).extract<Poco::JSON::Object::Ptr>();
}

// A plain WebSocket client of the end.
class Client {
 public:
  // The WebSocket handshake happens as socket_ is built, which is why the session, request and
  // response members are declared before it. The 10-second receive timeout stops next() from
  // waiting forever.
  explicit Client(const Server& server)
      : session_("127.0.0.1", server.port()),
        request_(Poco::Net::HTTPRequest::HTTP_GET, kLongConnSocketPath, Poco::Net::HTTPMessage::HTTP_1_1),
        socket_(session_, request_, response_) {
    socket_.setReceiveTimeout(Poco::Timespan(10, 0));
  }
  void send(const std::string& text) { socket_.sendFrame(text.data(), static_cast<int>(text.size())); }
  // The next frame's text; "<close>" for a closing frame, "" when the connection ended.
  std::string next() {
    // A zero-sized buffer that receiveFrame grows to fit the frame it reads.
    Poco::Buffer<char> buffer(0);
    int flags = 0;
    socket_.receiveFrame(buffer, flags);
    // Only the opcode bits are compared, so the FIN flag does not hide a close frame.
    if ((flags & Poco::Net::WebSocket::FRAME_OP_BITMASK) == Poco::Net::WebSocket::FRAME_OP_CLOSE) return "<close>";
    return std::string(buffer.begin(), buffer.size());
  }

 private:
  Poco::Net::HTTPClientSession session_;
  Poco::Net::HTTPRequest request_;
  Poco::Net::HTTPResponse response_;
  Poco::Net::WebSocket socket_;
};

// The token is spliced in unescaped. lcsversion 5 is the value the end's record is later checked
// against.
std::string hello(const std::string& token) {
  return R"({"type":"hello","product":"tidal","token":")" + token + R"(","lcsversion":5})";
}

TEST(LongConnSign, ChecksTheRequestAsTheClientWritesIt) {
  // An empty problem text means the request passed every check.
  EXPECT_EQ(checkSignRequest(signRequest(kBody)), "");
  struct Case {
    const char* what;
    Request request;
    const char* problem;
  };
  // Each case breaks one rule of kBody. An extra member such as liveId is reported as an order
  // problem, the same as swapped members.
  const Case cases[] = {
      {"a GET", signRequest(kBody, "GET"), "not POST"},
      {"not JSON", signRequest("product=tidal"), "not a JSON object"},
      {"blanks", signRequest(R"({"extra":"", "lcsversion":5,"product":"tidal","protoVersion":2})"), "not compact"},
      {"out of order", signRequest(R"({"lcsversion":5,"extra":"","product":"tidal","protoVersion":2})"),
       "in this order"},
      {"a member more", signRequest(R"({"extra":"","lcsversion":5,"liveId":1,"product":"tidal","protoVersion":2})"),
       "in this order"},
      {"extra as an object", signRequest(R"({"extra":{},"lcsversion":5,"product":"tidal","protoVersion":2})"),
       "\"extra\""},
      {"another version", signRequest(R"({"extra":"","lcsversion":4,"product":"tidal","protoVersion":2})"),
       "\"lcsversion\""},
      {"no product", signRequest(R"({"extra":"","lcsversion":5,"product":"","protoVersion":2})"), "\"product\""},
      {"a text protocol", signRequest(R"({"extra":"","lcsversion":5,"product":"tidal","protoVersion":"2"})"),
       "\"protoVersion\""},
  };
  // Only a part of the problem text is required, so its wording may say more; the case name and
  // the full problem are printed on failure.
  for (const Case& c : cases) {
    const std::string problem = checkSignRequest(c.request);
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
  }
}

TEST(LongConnSign, HandsOutTheEndOfThisServer) {
  struct Case {
    const char* what;
    LongConnOptions options;
    std::string cookie;
    int errNo;
  };
  // With dataAsText the reply's data is a JSON string that must be parsed a second time.
  LongConnOptions asText;
  asText.dataAsText = true;
  LongConnOptions needsCookie;
  needsCookie.requiredCookie = "c";
  const Case cases[] = {
      {"data as an object", {}, "lumuss=c", 0},
      {"data as a text", asText, "lumuss=c", 0},
      {"the cookie it needs", needsCookie, "lumuss=c", 0},
      {"without the cookie it needs", needsCookie, "", 401},
  };
  // A new server for each case keeps one case's options from reaching the next.
  for (const Case& c : cases) {
    Server server;
    auto end = installLongConnection(server, c.options);
    server.start();
    const auto reply = postSign(server, c.cookie);
    ASSERT_EQ(reply->getValue<int>("errNo"), c.errNo) << c.what;
    // A refused sign has no data to check.
    if (c.errNo != 0) continue;
    // Either parse the text form again or take the object directly; both must give the same host,
    // port, path, ssl flag and token.
    Poco::JSON::Object::Ptr data =
        c.options.dataAsText
            ? Poco::JSON::Parser().parse(reply->getValue<std::string>("data")).extract<Poco::JSON::Object::Ptr>()
            : reply->getObject("data");
    ASSERT_TRUE(data) << c.what;
    EXPECT_EQ(data->getValue<std::string>("host"), "127.0.0.1") << c.what;
    EXPECT_EQ(data->getValue<int>("port"), server.port()) << c.what;
    EXPECT_EQ(data->getValue<std::string>("path"), kLongConnSocketPath) << c.what;
    EXPECT_FALSE(data->getValue<bool>("ssl")) << c.what;
    // The token handed out is the one the end will accept in a hello.
    EXPECT_EQ(data->getValue<std::string>("token"), end->options().token) << c.what;
  }
}

TEST(LongConnSign, AnswersAsScripted) {
  Server server;
  auto end = installLongConnection(server);
  server.start();
  // A scripted reply replaces the normal answer until it is cleared with nullopt, after which a
  // good sign is answered with errNo 0 again.
  end->setSignReply(Response::json(R"({"errNo":3,"errstr":"busy"})"));
  EXPECT_EQ(postSign(server)->getValue<int>("errNo"), 3);
  end->setSignReply(std::nullopt);
  EXPECT_EQ(postSign(server)->getValue<int>("errNo"), 0);
}

TEST(LongConnEnd, WelcomesItsTokenAnswersPingsAndRecordsMessages) {
  Server server;
  auto end = installLongConnection(server);
  server.start();
  Client client(server);
  client.send(hello(end->options().token));
  EXPECT_EQ(client.next(), R"({"type":"welcome"})");
  client.send(R"({"type":"ping","seq":4})");
  // The pong echoes the ping's seq; the members come out in name order, as in the kick and push
  // frames below.
  EXPECT_EQ(client.next(), R"({"seq":4,"type":"pong"})");
  client.send(R"({"type":"msg","seq":1,"data":"hi"})");
  // Messages are recorded on the server's side, so the test waits for the count before reading
  // them.
  ASSERT_TRUE(end->waitForMessages(1, std::chrono::seconds(10)));
  EXPECT_EQ(end->messages(), std::vector<std::string>{"hi"});
  const auto hellos = end->hellos();
  ASSERT_EQ(hellos.size(), 1u);
  EXPECT_TRUE(hellos[0].accepted);
  EXPECT_EQ(hellos[0].lcsversion, 5);
  EXPECT_EQ(end->pings(), 1u);
  EXPECT_EQ(end->welcomes(), 1u);
  EXPECT_EQ(end->openConnections(), 1u);

  // push returns 1 here, with one connection open. Each item reaches the client as a JSON string
  // inside the frame's data array, so its quotes are escaped.
  EXPECT_EQ(end->push({pushItem(7, 1, 300025, R"({"page":2})")}), 1u);
  EXPECT_EQ(client.next(),
            R"({"data":["{\"data\":{\"page\":2},\"msg_id\":1,\"sig_no\":300025,\"to_liveid\":7}"],"type":"push"})");
}

TEST(LongConnEnd, RefusesAnotherTokenAndCanFallSilent) {
  Server server;
  auto end = installLongConnection(server);
  server.start();
  {
    Client refused(server);
    refused.send(hello("not-the-token"));
    EXPECT_EQ(refused.next(), R"({"code":401,"msg":"token refused","type":"kick"})");
    // The kick is followed by a close frame.
    EXPECT_EQ(refused.next(), "<close>");
  }
  // With answering off, a hello is still recorded but gets no welcome.
  end->setAnswering(false);
  Client ignored(server);
  ignored.send(hello(end->options().token));
  // Two hellos: the refused one above and this one.
  ASSERT_TRUE(end->waitForHellos(2, std::chrono::seconds(10)));
  EXPECT_EQ(end->welcomes(), 0u);  // decided as the hello was recorded
  // Neither the refused connection nor the unanswered one counts as open.
  EXPECT_EQ(end->openConnections(), 0u);
}

}  // namespace
