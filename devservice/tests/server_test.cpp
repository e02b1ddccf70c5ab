/*
 * Exercises the scripted HTTP Server: fixed and computed routes, request recording, generated and
 * chunked bodies, cut, stalled and held answers, destruction with live connections, restart on a
 * port, and TLS. Each test registers answers with respond or route before start. It then talks to
 * the server through Poco client sessions or raw sockets and inspects what the server recorded.
 * Reply and get collect one GET's status, content type, chunked flag and whole body over a
 * caller's session, so several requests can share one kept-alive connection.
 */
#include "devservice/certificates.h"
#include "devservice/server.h"
#include "testenvironment.h"

#include <Poco/ErrorHandler.h>
#include <Poco/Net/AcceptCertificateHandler.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPCookie.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/StringPartSource.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace devservice;

namespace {

struct Reply {
  int status = 0;
  std::string contentType;
  std::string body;
  bool chunked = false;
};

// Reading the body to its end leaves the session free for its next request on the same connection.
Reply get(Poco::Net::HTTPClientSession& session, const std::string& uri) {
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, uri, Poco::Net::HTTPMessage::HTTP_1_1);
  session.sendRequest(request);
  Poco::Net::HTTPResponse response;
  std::istream& in = session.receiveResponse(response);
  Reply reply;
  reply.status = response.getStatus();
  reply.contentType = response.getContentType();
  reply.chunked = response.getChunkedTransferEncoding();
  Poco::StreamCopier::copyToString(in, reply.body);
  return reply;
}

TEST(DevService, ScriptedRoutesAnswerAndRecordRequests) {
  Server server;
  // respond serves one fixed Response, while route computes each answer from the incoming Request.
  server.respond("GET", "/a", Response::json(R"({"errNo":0})"));
  server.route("POST", "/echo", [](const Request& request) {
    // Joins the body, the lumuss cookie and the X-Test header with bars, so one reply shows that
    // all three reached the handler.
    return Response::text(request.body + "|" + request.cookie("lumuss") + "|" + request.header("X-Test"));
  });
  // A 300000-byte generated body sent in 65536-byte chunks: four full chunks of 262144 bytes in
  // all, then one of 37856.
  server.respond("GET", "/big", [] {
    Response response;
    response.contentType = "application/octet-stream";
    response.generatedBytes = 300000;
    response.chunked = true;
    response.chunkSize = 65536;
    return response;
  }());
  server.start();
  ASSERT_GT(server.port(), 0);

  Poco::Net::HTTPClientSession session("127.0.0.1", server.port());
  // The encoded space in the query is decoded, so queryValue gives "1 2".
  Reply a = get(session, "/a?x=1%202");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.contentType, "application/json");
  EXPECT_EQ(a.body, R"({"errNo":0})");

  Poco::Net::HTTPRequest post(Poco::Net::HTTPRequest::HTTP_POST, "/echo", Poco::Net::HTTPMessage::HTTP_1_1);
  Poco::Net::NameValueCollection cookies;
  cookies.add("lumuss", "secret");
  post.setCookies(cookies);
  post.set("X-Test", "yes");
  post.setContentLength(5);
  session.sendRequest(post) << "hello";
  Poco::Net::HTTPResponse response;
  std::string body;
  Poco::StreamCopier::copyToString(session.receiveResponse(response), body);
  EXPECT_EQ(body, "hello|secret|yes");

  Reply big = get(session, "/big");
  EXPECT_TRUE(big.chunked);
  EXPECT_EQ(big.body, generatedBody(300000));

  // A path with no route answers 404.
  EXPECT_EQ(get(session, "/nothing").status, 404);

  auto seen = server.requests("/a");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].queryValue("x"), "1 2");
  // Four requests in all (/a, /echo, /big and /nothing), so the unrouted one is recorded too.
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST(DevService, StatusReasonsAndCutReplies) {
  Server server;
  // The third argument of Response::text is the status; the reason phrase is checked below.
  server.respond("GET", "/missing", Response::text("no", "text/plain", 404));
  Response cut = Response::text(std::string(1000, 'x'));
  // Only the first 300 of the 1000 body bytes are sent before the answer ends.
  cut.dropAfterBytes = 300;
  server.respond("GET", "/cut", cut);
  server.start();

  Poco::Net::HTTPClientSession session("127.0.0.1", server.port());
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/missing", Poco::Net::HTTPMessage::HTTP_1_1);
  session.sendRequest(request);
  Poco::Net::HTTPResponse response;
  session.receiveResponse(response);
  EXPECT_EQ(response.getStatus(), 404);
  EXPECT_EQ(response.getReason(), "Not Found");

  // A new session, because the /missing body was never read on the first one.
  Poco::Net::HTTPClientSession other("127.0.0.1", server.port());
  Reply reply = get(other, "/cut");
  EXPECT_EQ(reply.body, std::string(300, 'x'));  // the header still announced 1000 bytes
}

TEST(DevService, MultipartUploadsAreSplitIntoParts) {
  Server server;
  server.respond("POST", "/upload", Response::json("{}"));
  server.start();
  Poco::Net::HTTPClientSession session("127.0.0.1", server.port());
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/upload", Poco::Net::HTTPMessage::HTTP_1_1);
  Poco::Net::HTMLForm form(Poco::Net::HTMLForm::ENCODING_MULTIPART);
  form.set("field", "value");
  // The length is passed explicitly so the string keeps its NUL byte, which the recorded part must
  // keep as well.
  form.addPart("file", new Poco::Net::StringPartSource(std::string("a\0b", 3), "application/octet-stream", "f.bin"));
  form.prepareSubmit(request);
  form.write(session.sendRequest(request));
  Poco::Net::HTTPResponse response;
  session.receiveResponse(response);
  auto seen = server.requests("/upload");
  ASSERT_EQ(seen.size(), 1u);
  // Two parts, the field and the file, in the order they were added to the form.
  ASSERT_EQ(seen[0].parts.size(), 2u);
  EXPECT_EQ(seen[0].parts[0].name, "field");
  EXPECT_EQ(seen[0].parts[0].content, "value");
  EXPECT_EQ(seen[0].parts[1].fileName, "f.bin");
  EXPECT_EQ(seen[0].parts[1].content, std::string("a\0b", 3));
}

TEST(DevService, StallsAreReleasedWhenTheServerStops) {
  Server server;
  Response stall;
  // A stalled route never answers. Timespan(0, 300000) gives the client 300 ms before its read
  // throws.
  stall.stall = true;
  server.respond("GET", "/stall", stall);
  server.start();
  Poco::Net::HTTPClientSession session("127.0.0.1", server.port());
  session.setTimeout(Poco::Timespan(0, 300000));
  EXPECT_THROW(get(session, "/stall"), Poco::Exception);
  // The stalled request is still recorded even though it got no answer.
  EXPECT_TRUE(server.waitForRequests("/stall", 1, std::chrono::milliseconds(1000)));
  // stop must return while a handler is still stalled.
  server.stop();
  EXPECT_FALSE(server.running());
}

TEST(DevService, HeldAnswersWaitMidBodyUntilOpenedAndEndCutWhenTheServerStops) {
  Server server;
  // One hold shared by three routes; its reached count goes up each time an answer reaches it.
  auto hold = std::make_shared<AnswerHold>();
  // A body of known length, a chunked one and one that ends where the connection closes.
  const struct {
    std::string path;
    bool chunked;
    bool closeDelimited;
  } kinds[] = {{"/held", false, false}, {"/held-chunked", true, false}, {"/held-closed", false, true}};
  for (const auto& kind : kinds) {
    Response held = Response::text(generatedBody(100000), "application/octet-stream");
    held.chunked = kind.chunked;
    held.closeDelimited = kind.closeDelimited;
    // Chunks of 30000 bytes, so the hold at 40000 falls inside the second chunk.
    held.chunkSize = 30000;
    held.hold = hold;
    held.holdAfterBytes = 40000;
    server.respond("GET", kind.path, held);
  }
  // A hold that is never opened, for checking what stop does to an answer waiting on it.
  auto never = std::make_shared<AnswerHold>();
  Response cut = Response::text(std::string(5000, 'c'));
  cut.hold = never;
  cut.holdAfterBytes = 2000;
  server.respond("GET", "/never", cut);
  server.start();

  size_t reached = 0;
  for (const auto& kind : kinds) {
    const std::string& path = kind.path;
    Poco::Net::HTTPClientSession session("127.0.0.1", server.port());
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    EXPECT_EQ(response.getChunkedTransferEncoding(), kind.chunked) << path;
    // Only the plain kind announces a length: a chunked body is framed by its chunks, and a
    // close-delimited body ends where the connection closes.
    EXPECT_EQ(response.hasContentLength(), !kind.chunked && !kind.closeDelimited) << path;
    if (kind.closeDelimited) {
      // A close-delimited answer cannot keep the connection alive, since closing is what ends its
      // body.
      EXPECT_FALSE(response.getKeepAlive()) << path;
    }
    // The first bytes come while the rest is held.
    std::string first(40000, '\0');
    in.read(&first[0], static_cast<std::streamsize>(first.size()));
    ASSERT_EQ(in.gcount(), 40000) << path;
    // waitReached waits until the count reaches its argument: 1, then 2, then 3 as each path
    // arrives at the hold.
    EXPECT_TRUE(hold->waitReached(++reached, std::chrono::milliseconds(5000))) << path;
    // Opened once, on the first path only; later answers find it already open.
    if (path == "/held") hold->open();
    std::string rest;
    Poco::StreamCopier::copyToString(in, rest);
    // The whole body must arrive intact across the hold; the size of the rest is printed on
    // failure.
    EXPECT_TRUE(first + rest == generatedBody(100000)) << path << " " << rest.size();
  }
  // Once open, the hold lets later answers pass: the ones after the first came whole after it was let go.
  EXPECT_EQ(hold->reached(), 3u);

  Poco::Net::HTTPClientSession session("127.0.0.1", server.port());
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/never", Poco::Net::HTTPMessage::HTTP_1_1);
  session.sendRequest(request);
  Poco::Net::HTTPResponse response;
  std::istream& in = session.receiveResponse(response);
  // 2000 of the 5000 bytes have been sent when the hold is reached.
  ASSERT_TRUE(never->waitReached(1, std::chrono::milliseconds(5000)));
  // Stopping the server while the answer is held ends the connection short of its announced
  // length, so the read may throw. The exception is ignored and only the bytes that arrived are
  // compared.
  server.stop();
  std::string body;
  try {
    Poco::StreamCopier::copyToString(in, body);
  } catch (const Poco::Exception&) {
  }
  EXPECT_EQ(body, std::string(2000, 'c'));
}

// Counts what the threads' last resort receives: an exception that left a connection's work.
class ThreadErrors : public Poco::ErrorHandler {
 public:
  // Installs itself as Poco's process-wide error handler and keeps the previous one, which the
  // destructor puts back. It must live longer than the server whose threads report to it.
  ThreadErrors() : previous_(Poco::ErrorHandler::set(this)) {}
  ~ThreadErrors() override { Poco::ErrorHandler::set(previous_); }
  void exception(const Poco::Exception& error) override { record(error.displayText()); }
  void exception(const std::exception& error) override { record(error.what()); }
  void exception() override { record("unknown exception"); }
  std::vector<std::string> seen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  void record(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(text);
  }
  Poco::ErrorHandler* previous_;
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
};

// Counts the entries of /proc/self/task, one per thread, skipping "." and "..". It returns 0 when
// the directory cannot be opened.
size_t threadsOfThisProcess() {
  size_t count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.' ? 1 : 0;
    closedir(tasks);
  }
  return count;
}

// Reads from the socket until the text has arrived; false at the end of the stream or the time-out.
bool receiveUntil(Poco::Net::StreamSocket& socket, const std::string& text) {
  std::string got;
  char buffer[512];
  while (got.find(text) == std::string::npos) {
    const int n = socket.receiveBytes(buffer, sizeof buffer);
    // A result of zero or less means the peer ended the stream.
    if (n <= 0) return false;
    got.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// A server destroyed while its clients still hold their connections (one kept alive after its answer,
// one that never sent a byte, one in the middle of its request's header): the destruction ends every
// connection and its thread, and nothing leaves a thread as an exception.
TEST(DevService, DestroyedWithKeptAliveConnectionsOpen) {
  {
    // The warm-up runs before the baseline count, so threads the libraries create once are not
    // mistaken for threads left behind.
    Server warmUp;  // the libraries' own threads and tables, made once
    warmUp.start();
  }
  const size_t threadsBefore = threadsOfThisProcess();
  // Declared before the server, so it is destroyed after it and sees any exception from the
  // server's threads.
  ThreadErrors errors;
  // Held in a unique_ptr so that reset can destroy the server while the client sockets are still
  // open.
  auto server = std::make_unique<Server>();
  server->respond("GET", "/a", Response::json("kept"));
  server->start();
  const Poco::Net::SocketAddress address("127.0.0.1", server->port());

  Poco::Net::StreamSocket answered(address);
  answered.setReceiveTimeout(Poco::Timespan(10, 0));
  const std::string request = "GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
  answered.sendBytes(request.data(), static_cast<int>(request.size()));
  ASSERT_TRUE(receiveUntil(answered, "\r\n\r\nkept"));
  Poco::Net::StreamSocket silent(address);
  silent.setReceiveTimeout(Poco::Timespan(10, 0));
  Poco::Net::StreamSocket halfway(address);
  halfway.setReceiveTimeout(Poco::Timespan(10, 0));
  // A head with no closing blank line, so the server is left waiting in the middle of the request
  // header.
  const std::string half = "GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  halfway.sendBytes(half.data(), static_cast<int>(half.size()));
  // Each connection is taken up by a thread of the server before it goes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every 5 ms for up to 10 seconds until all three connections have been taken up.
  while (server->openConnections() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(server->openConnections(), 3u);

  // Destroyed without calling stop first.
  server.reset();
  // Each client reads the end of its stream: the server side was closed, not left to its idle time.
  for (Poco::Net::StreamSocket* socket : {&answered, &silent, &halfway}) {
    char byte = 0;
    int n = -1;
    try {
      // Zero bytes means an orderly end of stream.
      n = socket->receiveBytes(&byte, 1);
    } catch (const Poco::Net::NetException&) {
      n = 0;  // reset by the peer: ended as well
    }
    EXPECT_EQ(n, 0);
  }
  EXPECT_TRUE(errors.seen().empty()) << errors.seen().front();
  // Back to the baseline: every connection's thread has ended.
  EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
}

TEST(DevService, RestartsOnTheSamePort) {
  Server server;
  server.respond("GET", "/a", Response::json("1"));
  server.start();
  uint16_t port = server.port();
  server.stop();
  // start with an explicit port binds the port just released by stop.
  server.start(port);
  EXPECT_EQ(server.port(), port);
  Poco::Net::HTTPClientSession session("127.0.0.1", port);
  EXPECT_EQ(get(session, "/a").body, "1");
}

TEST(DevService, HttpsWithALocalAuthority) {
  // Writes a local authority's certificate and a server certificate and key under the test's
  // temporary home.
  LocalCertificates files = makeLocalCertificates(lumtest::tempHome() + "/tls");
  Server server;
  server.respond("GET", "/a", Response::json("secure"));
  TlsFiles tls{files.certificateFile, files.privateKeyFile};
  // Passing the TLS files makes the server speak HTTPS, and its base URL says so.
  server.start(0, &tls);
  EXPECT_EQ(server.baseUrl().rfind("https://127.0.0.1:", 0), 0u);

  // Strict verification against the local authority's file, so the server's certificate is
  // accepted.
  Poco::Net::Context::Ptr trusting = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", "", files.caFile,
                                                            Poco::Net::Context::VERIFY_STRICT);
  Poco::Net::HTTPSClientSession good("127.0.0.1", server.port(), trusting);
  EXPECT_EQ(get(good, "/a").body, "secure");

  // Strict verification with no authority file and the default authorities turned off, so nothing
  // can vouch for the server's certificate and the request throws.
  Poco::Net::Context::Ptr strangers = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", "", "",
                                                             Poco::Net::Context::VERIFY_STRICT, 9, false);
  Poco::Net::HTTPSClientSession bad("127.0.0.1", server.port(), strangers);
  EXPECT_THROW(get(bad, "/a"), Poco::Exception);
}

}  // namespace
