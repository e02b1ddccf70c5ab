// Requests through the engine's proxy into a view's resource manager and out to a real server: the hooks
// see what the page sends, filters rewrite what the server gets, providers answer from the cache with the
// server gone, responses are saved once and whole, and every request leaves one record line.
#include "cefproxy/requestproxy.h"
#include "cef/ssl_info.h"
#include "savecopies.h"
#include "cef/taskrunners.h"
#include "devservice/certificates.h"
#include "devservice/holdingend.h"
#include "devservice/server.h"
#include "devservice/tricklingend.h"
#include "devservice/tunnelproxy.h"
#include "ownhosts.h"
#include "requestfixtures.h"
#include "resource/xresourcemanager.h"
#include "strutil.h"
#include "testenvironment.h"
#include "xcefsetting.h"

#include <Poco/Base64Encoder.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/Net/X509Certificate.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include <openssl/sha.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace requesttest;
using savetest::copiesOf;
using namespace std::chrono_literals;

// The view's hooks as the client handler hands them over, with what the before-load hook saw kept. It
// keeps the manager alive as the client handler owns its own: a load's completion reaches it on the IO
// thread after the proxy has stopped, when the next view may have taken the fixture's manager.
class ManagerHandler : public CefRequestHandler {
 public:
  explicit ManagerHandler(std::shared_ptr<XResourceManager> manager) : manager_(std::move(manager)) {}

  struct Seen {
    std::string method, url, body;
    CefRequest::HeaderMap headers;
  };

  cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request,
                                          CefRefPtr<CefRequestCallback> callback) override {
    Seen seen{request->GetMethod().ToString(), request->GetURL().ToString(), std::string(), {}};
    request->GetHeaderMap(seen.headers);
    if (request->GetPostData()) seen.body = request->GetPostData()->ToBytes();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.push_back(seen);
    }
    return manager_->OnBeforeResourceLoad(browser, frame, request, callback);
  }
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override {
    return manager_->GetResourceHandler(browser, frame, request);
  }
  bool OnResourceResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                          CefRefPtr<CefResponse> response) override {
    return manager_->OnResourceResponse(browser, frame, request, response);
  }
  CefRefPtr<CefResponseFilter> GetResourceResponseFilter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                         CefRefPtr<CefRequest> request,
                                                         CefRefPtr<CefResponse> response) override {
    return manager_->GetResourceResponseFilter(browser, frame, request, response);
  }
  void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                              CefRefPtr<CefResponse> response, cef_urlrequest_status_t status, int64 length) override {
    manager_->OnResourceLoadComplete(browser, frame, request, response, status, length);
    std::lock_guard<std::mutex> lock(mutex_);
    completed_.push_back(status);
  }

  struct CertificateError {
    int error = 0;
    std::string url, subject, issuer;
    int status = 0;
    size_t chain = 0;
    std::string der;
  };
  bool OnCertificateError(CefRefPtr<CefBrowser>, int certError, const CefString& requestUrl,
                          CefRefPtr<CefSSLInfo> sslInfo, CefRefPtr<CefRequestCallback> callback) override {
    CertificateError seen;
    seen.error = certError;
    seen.url = requestUrl.ToString();
    if (sslInfo) {
      seen.status = sslInfo->GetCertStatus();
      if (CefRefPtr<CefX509Certificate> certificate = sslInfo->GetX509Certificate()) {
        seen.subject = certificate->GetSubject()->GetDisplayName().ToString();
        seen.issuer = certificate->GetIssuer()->GetDisplayName().ToString();
        seen.chain = certificate->GetIssuerChainSize();
        if (CefRefPtr<CefBinaryValue> der = certificate->GetDEREncoded()) {
          seen.der.resize(der->GetSize());
          der->GetData(&seen.der[0], seen.der.size(), 0);
        }
      }
    }
    // Letting it through must change nothing: the proxy already refused the server.
    if (callback) callback->Continue(true);
    std::lock_guard<std::mutex> lock(mutex_);
    certificateErrors_.push_back(seen);
    return true;
  }
  std::vector<CertificateError> certificateErrors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return certificateErrors_;
  }

  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  size_t completed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return completed_.size();
  }
  cef_urlrequest_status_t lastStatus() {
    std::lock_guard<std::mutex> lock(mutex_);
    return completed_.empty() ? UR_UNKNOWN : completed_.back();
  }

 private:
  std::shared_ptr<XResourceManager> manager_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::vector<cef_urlrequest_status_t> completed_;
  std::vector<CertificateError> certificateErrors_;

  IMPLEMENT_REFCOUNTING(ManagerHandler);
};

class OneViewRouter : public cefproxy::ProxyRouter {
 public:
  cefproxy::PageTarget TargetForTag(const std::string& tag) override {
    int browserId = 0;
    int64_t frameId = 0;
    if (!cefproxy::ParseRequestTag(tag, &browserId, &frameId) || browserId != 1) return {};
    return target;
  }
  cefproxy::PageTarget target;
};

struct Answer {
  int status = 0;
  std::string body;
  bool failed = false;  // the proxy closed the connection without a whole answer
  std::string location;
};

class RequestProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cefstandin::StartIoThread();
    server.start();
    cache = lumtest::tempHome() + "/cache-" + std::to_string(++fixtureRun) + "/";
    ::mkdir(cache.c_str(), 0700);
  }
  void TearDown() override {
    proxy.reset();
    handler = nullptr;
    manager.reset();
    server.stop();
    cefstandin::StopIoThread();
  }

  // A view with these rules behind a started proxy.
  void makeView(const std::string& filters, const std::string& providers, const std::string& recordFolder = "",
                cefproxy::ProxySettings settings = cefproxy::ProxySettings()) {
    manager = std::make_shared<XResourceManager>();
    manager->InitRequestFilter(filters, "");
    manager->InitResourceProvider("", "", cache, providers);
    manager->InitRequestRecord(recordFolder);
    handler = new ManagerHandler(manager);
    CefRefPtr<CefFrame> frame = new FakeFrame(5, "", server.baseUrl() + "/page.html", true);
    router.target = {new FakeBrowser(1, frame), frame, handler.get()};
    proxy = std::make_unique<cefproxy::RequestProxy>(&router, settings);
    ASSERT_TRUE(proxy->Start());
  }

  Answer fetch(const std::string& method, const std::string& url, const std::string& body = "",
               bool withCredentials = true, const std::string& tag = cefproxy::MakeRequestTag(1, 5)) {
    Poco::Net::HTTPClientSession session("127.0.0.1", proxy->port());
    session.setTimeout(Poco::Timespan(10, 0));
    Poco::Net::HTTPRequest request(method, url, Poco::Net::HTTPMessage::HTTP_1_1);
    if (withCredentials) {
      session.setProxyCredentials(proxy->user(), proxy->password());
    }
    session.setProxy("127.0.0.1", proxy->port());
    if (!tag.empty()) request.set("Content-Language", tag);
    request.set("X-Page", "sent by the page");
    if (!body.empty() || method == "POST") request.setContentLength(static_cast<std::streamsize>(body.size()));
    Answer answer;
    try {
      session.sendRequest(request) << body;
      Poco::Net::HTTPResponse response;
      std::istream& in = session.receiveResponse(response);
      answer.status = response.getStatus();
      answer.location = response.get("Location", "");
      Poco::StreamCopier::copyToString(in, answer.body);
      if (response.hasContentLength() && static_cast<int64_t>(answer.body.size()) != response.getContentLength64()) {
        answer.failed = true;
      }
    } catch (const Poco::Exception&) {
      answer.failed = true;
    }
    return answer;
  }

  // Everything the proxy sends for a GET of the URL, until it closes the connection.
  std::string rawAnswer(const std::string& url) {
    std::ostringstream credentials;
    Poco::Base64Encoder encoder(credentials);
    encoder.rdbuf()->setLineLength(0);
    encoder << proxy->user() << ":" << proxy->password();
    encoder.close();
    const std::string head = "GET " + url + " HTTP/1.1\r\nHost: " + Poco::URI(url).getAuthority() +
                             "\r\nProxy-Authorization: Basic " + credentials.str() +
                             "\r\nContent-Language: " + cefproxy::MakeRequestTag(1, 5) + "\r\n\r\n";
    Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", proxy->port()));
    socket.setReceiveTimeout(Poco::Timespan(20, 0));
    socket.sendBytes(head.data(), static_cast<int>(head.size()));
    std::string raw;
    char piece[65536];
    try {
      for (int got = socket.receiveBytes(piece, sizeof piece); got > 0;
           got = socket.receiveBytes(piece, sizeof piece)) {
        raw.append(piece, static_cast<size_t>(got));
      }
    } catch (const Poco::Exception&) {
    }
    return raw;
  }

  // The load-complete hook runs after the page has its answer.
  void waitForCompleted(size_t count) {
    for (int i = 0; i < 500 && handler->completed() < count; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GE(handler->completed(), count);
  }

  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
  }

  static inline int fixtureRun = 0;
  devservice::Server server;
  std::string cache;
  std::shared_ptr<XResourceManager> manager;
  CefRefPtr<ManagerHandler> handler;
  OneViewRouter router;
  std::unique_ptr<cefproxy::RequestProxy> proxy;
};

TEST_F(RequestProxyTest, RefusesConnectionsWithoutTheCredentialsOfThisStart) {
  makeView("", "");
  server.respond("GET", "/a", devservice::Response::text("a"));
  EXPECT_EQ(fetch("GET", server.baseUrl() + "/a", "", false).status, 407);
  EXPECT_TRUE(server.requests("/a").empty());
  EXPECT_TRUE(handler->seen().empty());

  // Credentials of an earlier start are worth nothing after a restart.
  const std::string oldPassword = proxy->password();
  proxy->Stop();
  ASSERT_TRUE(proxy->Start());
  EXPECT_NE(proxy->password(), oldPassword);
  EXPECT_EQ(fetch("GET", server.baseUrl() + "/a").status, 200);
}

TEST_F(RequestProxyTest, HooksSeeTheRequestAndFiltersRewriteWhatTheServerGets) {
  makeView(R"([{"type":"Header","action":"add","key":"X-Filtered","value":"yes","selecter":{"type":"Path","key":".*"}}])",
           "");
  server.respond("POST", "/form", devservice::Response::text("posted"));
  const Answer answer = fetch("POST", server.baseUrl() + "/form?x=1", "name=value&n=2");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "posted");

  const std::vector<ManagerHandler::Seen> seen = handler->seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].url, server.baseUrl() + "/form?x=1");
  EXPECT_EQ(seen[0].body, "name=value&n=2");
  bool pageHeader = false;
  for (const auto& [name, value] : seen[0].headers) {
    if (name.ToString() == "X-Page" && value.ToString() == "sent by the page") pageHeader = true;
    EXPECT_NE(name.ToString(), "Content-Language") << "the tag is the proxy's own";
    EXPECT_NE(name.ToString(), "Proxy-Authorization");
  }
  EXPECT_TRUE(pageHeader);

  const auto received = server.requests("/form");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].body, "name=value&n=2");
  EXPECT_EQ(received[0].header("X-Filtered"), "yes");
  EXPECT_EQ(received[0].header("X-Page"), "sent by the page");
  EXPECT_EQ(received[0].header("Content-Language"), "");
  EXPECT_EQ(received[0].header("Proxy-Authorization"), "");
  waitForCompleted(1);
  EXPECT_EQ(handler->lastStatus(), UR_SUCCESS);
}

TEST_F(RequestProxyTest, ProviderServesTheCachedFileUnderTheOriginalUrlWithTheServerGone) {
  makeView("", R"([{"type":"File","path":"BASE:files/","selecter":{"type":"Path","key":".*\\.js"}}])");
  ::mkdir((cache + "files").c_str(), 0700);
  std::ofstream(cache + "files/app.js") << "var cached = 1;";
  const std::string url = server.baseUrl() + "/static/app.js";
  server.stop();

  const Answer answer = fetch("GET", url);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "var cached = 1;");
  waitForCompleted(1);
  EXPECT_EQ(handler->lastStatus(), UR_SUCCESS);
  CefRefPtr<CefRequest> script = CefRequest::Create();
  script->SetURL(url);
  EXPECT_EQ(manager->GetLocalSourcePath(new XRequestWrapper(script, router.target.browser, router.target.frame)),
            cache + "files/app.js");
  // What matches no provider goes to the network, which is gone.
  EXPECT_TRUE(fetch("GET", server.baseUrl() + "/other.png").failed);
}

// The view's hooks with a retry of a failed file at the address of its host, as the HTTP-DNS retry of the
// resource manager makes it; keeps which requests the handler lookup was asked for.
class AddressRetryManagerHandler : public ManagerHandler {
 public:
  AddressRetryManagerHandler(std::shared_ptr<XResourceManager> manager, std::string address)
      : ManagerHandler(std::move(manager)), address_(std::move(address)) {}
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override {
    lookups.push_back(request->GetIdentifier());
    return ManagerHandler::GetResourceHandler(browser, frame, request);
  }
  bool OnResourceResponse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest> request,
                          CefRefPtr<CefResponse> response) override {
    CefRequest::HeaderMap headers;
    request->GetHeaderMap(headers);
    if (response->GetStatus() / 100 == 2 || headers.find("RetryCount") != headers.end()) return false;
    const std::string host = GetHostFromUrl(request->GetURL().ToString());
    SetHost(address_, request);
    headers.emplace("Host", host);
    headers.emplace("RetryCount", "1");
    request->SetHeaderMap(headers);
    return true;
  }
  std::vector<uint64_t> lookups;  // read after the answer

 private:
  const std::string address_;
};

// A request the response hook changed starts again as a first load does: the before-load hook sees it
// again under its identifier, and the providers may answer it.
TEST_F(RequestProxyTest, ARestartedRequestPassesTheBeforeLoadHookAndTheProvidersAgain) {
  makeView("", R"([{"type":"File","path":"BASE:files/","selecter":{"type":"Host","key":"127\\.0\\.0\\.1"}}])");
  CefRefPtr<AddressRetryManagerHandler> retry = new AddressRetryManagerHandler(manager, "127.0.0.1");
  handler = retry.get();
  router.target.handler = retry.get();
  ::mkdir((cache + "files").c_str(), 0700);
  std::ofstream(cache + "files/lib.js") << "var local = 1;";
  server.respond("GET", "/lib.js", devservice::Response::text("no", "text/plain", 404));
  const std::string url = "http://localhost:" + std::to_string(server.port()) + "/lib.js";

  const Answer answer = fetch("GET", url);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "var local = 1;");
  EXPECT_FALSE(answer.failed) << "nothing of the failed answer's head stays";
  EXPECT_EQ(server.requests("/lib.js").size(), 1u) << "the retry was answered from the cache";
  const std::vector<ManagerHandler::Seen> seen = handler->seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].url, url);
  EXPECT_EQ(seen[1].url, "http://127.0.0.1:" + std::to_string(server.port()) + "/lib.js");
  EXPECT_EQ(seen[1].headers.count("RetryCount"), 1u);
  ASSERT_EQ(retry->lookups.size(), 2u);
  EXPECT_EQ(retry->lookups[0], retry->lookups[1]) << "the restart keeps the request's identifier";
  waitForCompleted(1);
  EXPECT_EQ(handler->lastStatus(), UR_SUCCESS);
}

TEST_F(RequestProxyTest, SavesAWholeResponseOnceUnderTheMd5OfTheUrlAndNothingOfACutOne) {
  makeView("", R"([{"type":"Url","path":"BASE:saved/","md5":true,"save":true,"selecter":{"type":"Path","key":".*\\.css"}}])");
  const std::string body = devservice::generatedBody(300000);
  server.respond("GET", "/s/site.css", devservice::Response::text(body, "text/css"));
  devservice::Response cut = devservice::Response::text(devservice::generatedBody(200000), "text/css");
  cut.dropAfterBytes = 100000;
  server.respond("GET", "/s/cut.css", cut);

  const std::string url = server.baseUrl() + "/s/site.css?v=1";
  const std::string saved = cache + "saved/" + browserview::md5HexDigest(url);
  const Answer first = fetch("GET", url);
  EXPECT_EQ(first.status, 200);
  EXPECT_TRUE(first.body == body) << first.body.size();
  waitForCompleted(1);
  EXPECT_TRUE(readFile(saved) == body) << readFile(saved).size();
  EXPECT_EQ(copiesOf(saved), std::vector<std::string>());

  const Answer broken = fetch("GET", server.baseUrl() + "/s/cut.css");
  // The page sees the answer end early (without a closing chunk, which this client does not insist on).
  EXPECT_TRUE(broken.failed || broken.body.size() < 200000u) << broken.body.size();
  waitForCompleted(2);
  EXPECT_EQ(handler->lastStatus(), UR_FAILED);
  const std::string cutPath = cache + "saved/" + browserview::md5HexDigest(server.baseUrl() + "/s/cut.css");
  EXPECT_FALSE(exists(cutPath));
  EXPECT_EQ(copiesOf(cutPath), std::vector<std::string>());

  // The saved copy answers from now on, without the server.
  server.stop();
  const Answer again = fetch("GET", url);
  EXPECT_EQ(again.status, 200);
  EXPECT_TRUE(again.body == body) << again.body.size();
  EXPECT_EQ(server.requests("/s/site.css").size(), 1u);
}

const char kSaveScripts[] =
    R"([{"type":"Url","path":"BASE:saved/","md5":true,"save":true,"selecter":{"type":"Path","key":".*\\.js"}}])";

// A second request for the file a first one is saving ends before its answer (the server closes on it
// while it holds the first answer mid-body): the first request's save goes on, and its answer, received
// whole, becomes the cached file.
TEST_F(RequestProxyTest, ARequestEndingBeforeItsAnswerLeavesTheSaveOfAnotherAlone) {
  makeView("", kSaveScripts);
  const std::string body = devservice::generatedBody(300000);
  auto hold = std::make_shared<devservice::AnswerHold>();
  auto calls = std::make_shared<std::atomic<int>>(0);
  server.route("GET", "/h/held.js", [body, hold, calls](const devservice::Request&) {
    devservice::Response answer = devservice::Response::text(body, "application/javascript");
    if (calls->fetch_add(1) == 0) {
      answer.hold = hold;
      answer.holdAfterBytes = 100000;
    } else {
      answer.closeWithoutAnswer = true;
    }
    return answer;
  });
  const std::string url = server.baseUrl() + "/h/held.js";
  const std::string saved = cache + "saved/" + browserview::md5HexDigest(url);
  Answer first;
  std::thread loading([&] { first = fetch("GET", url); });
  const bool held = hold->waitReached(1, 20s);
  if (held) {
    const Answer second = fetch("GET", url);
    EXPECT_TRUE(second.failed || second.status != 200) << second.status;
    waitForCompleted(1);
    EXPECT_EQ(handler->lastStatus(), UR_FAILED);
  }
  hold->open();
  loading.join();
  ASSERT_TRUE(held);
  EXPECT_EQ(first.status, 200);
  EXPECT_TRUE(first.body == body) << first.body.size();
  waitForCompleted(2);
  EXPECT_EQ(handler->lastStatus(), UR_SUCCESS);
  EXPECT_TRUE(readFile(saved) == body) << readFile(saved).size();
  EXPECT_EQ(copiesOf(saved), std::vector<std::string>());
}

TEST_F(RequestProxyTest, AChunkedAnswerCutOrStalledIsAFailedLoadAndNothingOfItIsCached) {
  cefproxy::ProxySettings settings;
  settings.receiveTimeoutMs = 300;
  makeView("", kSaveScripts, "", settings);
  devservice::Response cut = devservice::Response::text(devservice::generatedBody(200000), "application/javascript");
  cut.chunked = true;
  cut.chunkSize = 50000;
  cut.dropAfterBytes = 100000;
  devservice::Response stalled = cut;
  stalled.dropAfterBytes = 0;
  stalled.chunkDelayMs = 3000;  // the second chunk comes long after the proxy stopped waiting
  const struct {
    const char* path;
    devservice::Response response;
  } cases[] = {{"/c/cut.js", cut}, {"/c/stalled.js", stalled}};
  size_t completed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    server.respond("GET", c.path, c.response);
    const std::string url = server.baseUrl() + c.path;
    // The page sees its answer end without the closing chunk (which the session's client does not insist
    // on, so the bytes are read as they come).
    const std::string raw = rawAnswer(url);
    EXPECT_EQ(raw.rfind("HTTP/1.1 200", 0), 0u) << raw.substr(0, 100);
    EXPECT_NE(raw.find("Transfer-Encoding: chunked"), std::string::npos);
    EXPECT_LT(raw.size(), 200000u);
    EXPECT_NE(raw.substr(raw.size() - std::min<size_t>(raw.size(), 7)), "\r\n0\r\n\r\n");
    waitForCompleted(++completed);
    EXPECT_EQ(handler->lastStatus(), UR_FAILED);
    const std::string saved = cache + "saved/" + browserview::md5HexDigest(url);
    EXPECT_FALSE(exists(saved));
    EXPECT_EQ(copiesOf(saved), std::vector<std::string>());

    // The next load asks the server again: nothing cut answers from the cache.
    server.respond("GET", c.path, devservice::Response::text("whole", "application/javascript"));
    const Answer again = fetch("GET", url);
    EXPECT_EQ(again.body, "whole");
    EXPECT_EQ(server.requests(c.path).size(), 2u);
    waitForCompleted(++completed);
  }
}

TEST_F(RequestProxyTest, AChunkedAnswerEndsWholeWithItsLastChunkAndTheConnectionIsKept) {
  makeView("", kSaveScripts);
  const std::string body = devservice::generatedBody(150000);
  devservice::Response chunked = devservice::Response::text(body, "application/javascript");
  chunked.chunked = true;
  chunked.chunkSize = 7000;
  server.respond("GET", "/w/whole.js", chunked);
  const std::string url = server.baseUrl() + "/w/whole.js";
  const Answer answer = fetch("GET", url);
  EXPECT_FALSE(answer.failed);
  EXPECT_TRUE(answer.body == body) << answer.body.size();
  waitForCompleted(1);
  EXPECT_EQ(handler->lastStatus(), UR_SUCCESS);
  EXPECT_TRUE(readFile(cache + "saved/" + browserview::md5HexDigest(url)) == body);
}

// The page gets the server's final answer: interim replies before it (a "102 Processing", an early hint) are
// the proxy's to read past, since the engine takes one answer per request. Before, the page got the first
// of them as its answer, without a body, and the real one stayed unread.
TEST_F(RequestProxyTest, ThePageGetsTheFinalAnswerPastInterimReplies) {
  makeView("", "");
  devservice::Response answer = devservice::Response::text("body after the hints", "application/javascript");
  answer.interim =
      "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n";
  server.respond("GET", "/h/hinted.js", answer);
  const Answer fetched = fetch("GET", server.baseUrl() + "/h/hinted.js");
  EXPECT_FALSE(fetched.failed);
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.body, "body after the hints");
}

// The three ways a server's body ends: at its length, with its last chunk, or where the connection closes.
struct BodyKind {
  const char* name;
  bool chunked;
  bool closeDelimited;
};
const BodyKind kBodyKinds[] = {{"sized", false, false}, {"chunked", true, false}, {"close-delimited", false, true}};

// The body in two parts: its first `before` bytes, then the rest once the hold opens.
devservice::Response pausedAnswer(const BodyKind& kind, const std::string& body,
                                  std::shared_ptr<devservice::AnswerHold> hold, uint64_t before) {
  devservice::Response answer = devservice::Response::text(body, "application/javascript");
  answer.chunked = kind.chunked;
  answer.closeDelimited = kind.closeDelimited;
  answer.hold = std::move(hold);
  answer.holdAfterBytes = before;
  return answer;
}

// A GET through the proxy whose body is read part by part, as a page reads a stream: of a URL on a plain
// connection to the proxy, or of a path on a session that reaches the proxy itself (a secure page's tunnel).
class ProxiedStream {
 public:
  ProxiedStream(const cefproxy::RequestProxy& proxy, const std::string& url, const std::string& tag)
      : ProxiedStream(plainSession(proxy), url, tag) {}
  ProxiedStream(std::unique_ptr<Poco::Net::HTTPClientSession> session, const std::string& target,
                const std::string& tag)
      : session_(std::move(session)) {
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, target, Poco::Net::HTTPMessage::HTTP_1_1);
    if (!tag.empty()) request.set("Content-Language", tag);
    try {
      session_->sendRequest(request);
      body_ = &session_->receiveResponse(response_);
    } catch (const Poco::Exception&) {
    }
  }

  int status() const { return body_ ? response_.getStatus() : 0; }

  // Up to size bytes of the body; fewer only when it ended or nothing more came within the session's time.
  std::string read(size_t size) {
    std::string part(size, '\0');
    size_t got = 0;
    while (body_ && got < size) {
      std::streamsize n = 0;
      try {
        body_->read(&part[got], static_cast<std::streamsize>(size - got));
        n = body_->gcount();
      } catch (const Poco::Exception&) {
        n = body_->gcount();
      }
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    part.resize(got);
    return part;
  }

  std::string readToEnd() {
    std::string rest;
    for (std::string part = read(65536); !part.empty(); part = read(65536)) rest += part;
    return rest;
  }

 private:
  static std::unique_ptr<Poco::Net::HTTPClientSession> plainSession(const cefproxy::RequestProxy& proxy) {
    auto session = std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", proxy.port());
    session->setProxy("127.0.0.1", proxy.port());
    session->setProxyCredentials(proxy.user(), proxy.password());
    session->setTimeout(Poco::Timespan(10, 0));
    return session;
  }

  std::unique_ptr<Poco::Net::HTTPClientSession> session_;
  Poco::Net::HTTPResponse response_;
  std::istream* body_ = nullptr;
};

// A body that pauses for less than the receive time-out reaches the page piece by piece: the server sends
// the rest only once the page has what came before the pause. The body then ends whole, and its saved
// copy is the body (the save filter saw every piece, in order). Pages' requests and those of no page alike.
TEST_F(RequestProxyTest, WhatCameBeforeAPauseReachesThePageBeforeTheBodyGoesOn) {
  makeView("", kSaveScripts);
  const std::string body = devservice::generatedBody(200000);
  constexpr size_t kBeforePause = 1000;
  size_t completed = 0;
  for (const BodyKind& kind : kBodyKinds) {
    for (const bool page : {true, false}) {
      SCOPED_TRACE(std::string(kind.name) + (page ? ", a page's request" : ", a request of no page"));
      auto hold = std::make_shared<devservice::AnswerHold>();
      const std::string path = std::string("/paused/") + kind.name + (page ? "-page.js" : "-none.js");
      server.respond("GET", path, pausedAnswer(kind, body, hold, kBeforePause));
      ProxiedStream stream(*proxy, server.baseUrl() + path, page ? cefproxy::MakeRequestTag(1, 5) : "");
      const std::string first = stream.read(kBeforePause);
      hold->open();
      EXPECT_EQ(stream.status(), 200);
      EXPECT_TRUE(first == body.substr(0, kBeforePause)) << first.size() << " bytes before the pause";
      const std::string rest = stream.readToEnd();
      EXPECT_TRUE(first + rest == body) << first.size() + rest.size() << " bytes";
      if (page) {
        waitForCompleted(++completed);
        EXPECT_EQ(handler->lastStatus(), UR_SUCCESS);
        const std::string saved = cache + "saved/" + browserview::md5HexDigest(server.baseUrl() + path);
        EXPECT_TRUE(readFile(saved) == body) << readFile(saved).size();
        EXPECT_EQ(copiesOf(saved), std::vector<std::string>());
      }
    }
  }
}

// A body that stalls past the receive time-out fails its load, but what came before the stall reaches the
// page before the error, and nothing of it is cached.
TEST_F(RequestProxyTest, WhatCameBeforeAStallReachesThePageBeforeTheLoadFails) {
  cefproxy::ProxySettings settings;
  settings.receiveTimeoutMs = 300;
  makeView("", kSaveScripts, "", settings);
  const std::string body = devservice::generatedBody(200000);
  constexpr size_t kBeforeStall = 1000;
  size_t completed = 0;
  for (const BodyKind& kind : kBodyKinds) {
    for (const bool page : {true, false}) {
      SCOPED_TRACE(std::string(kind.name) + (page ? ", a page's request" : ", a request of no page"));
      // Opened when the case is over: until then the server sends nothing more.
      auto hold = std::make_shared<devservice::AnswerHold>();
      const std::string path = std::string("/stalled/") + kind.name + (page ? "-page.js" : "-none.js");
      server.respond("GET", path, pausedAnswer(kind, body, hold, kBeforeStall));
      ProxiedStream stream(*proxy, server.baseUrl() + path, page ? cefproxy::MakeRequestTag(1, 5) : "");
      const std::string first = stream.read(kBeforeStall);
      EXPECT_TRUE(first == body.substr(0, kBeforeStall)) << first.size() << " bytes before the stall";
      EXPECT_EQ(stream.readToEnd(), "");
      if (page) {
        waitForCompleted(++completed);
        EXPECT_EQ(handler->lastStatus(), UR_FAILED);
        const std::string saved = cache + "saved/" + browserview::md5HexDigest(server.baseUrl() + path);
        EXPECT_FALSE(exists(saved));
        EXPECT_EQ(copiesOf(saved), std::vector<std::string>());
      }
      hold->open();
    }
  }
}

// A server on a raw socket (a plain one, or one that speaks TLS): each request head is answered with the
// bytes the test gives for its path, in one write, whatever they hold. The paths asked for are kept, with
// the number of the connection each came on (0 for the first the server accepted).
class RawAnswerServer {
 public:
  RawAnswerServer(std::function<std::string(const std::string& path)> answerFor, Poco::Net::ServerSocket listener)
      : answerFor_(std::move(answerFor)), listener_(std::move(listener)) {
    accepting_ = std::thread([this] { acceptConnections(); });
  }
  ~RawAnswerServer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      for (Poco::Net::StreamSocket& connection : connections_) {
        try {
          connection.shutdown();
        } catch (const Poco::Exception&) {
        }
      }
    }
    // A connection of its own wakes the thread waiting for one.
    try {
      Poco::Net::StreamSocket wake(Poco::Net::SocketAddress("127.0.0.1", port()));
    } catch (const Poco::Exception&) {
    }
    accepting_.join();
    for (std::thread& serving : serving_) serving.join();
  }

  uint16_t port() const { return listener_.address().port(); }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }
  std::vector<std::string> paths() {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
  }
  // The connection the path was last asked on; -1 when it never was.
  int connectionOf(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = paths_.size(); i > 0; --i) {
      if (paths_[i - 1] == path) return connectionOfPath_[i - 1];
    }
    return -1;
  }

 private:
  void acceptConnections() {
    while (true) {
      Poco::Net::StreamSocket connection;
      try {
        connection = listener_.acceptConnection();
      } catch (const Poco::Exception&) {
        return;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      connections_.push_back(connection);
      const int number = static_cast<int>(connections_.size()) - 1;
      serving_.emplace_back([this, connection, number] { serve(connection, number); });
    }
  }

  void serve(Poco::Net::StreamSocket connection, int number) {
    std::string received;
    char buffer[4096];
    try {
      for (int got; (got = connection.receiveBytes(buffer, sizeof buffer)) > 0;) {
        received.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = received.find("\r\n\r\n")) != std::string::npos;) {
          // "GET /path HTTP/1.1"
          const std::string line = received.substr(0, received.find("\r\n"));
          received.erase(0, end + 4);
          const size_t start = line.find(' ') + 1;
          const std::string path = line.substr(start, line.find(' ', start) - start);
          {
            std::lock_guard<std::mutex> lock(mutex_);
            paths_.push_back(path);
            connectionOfPath_.push_back(number);
          }
          const std::string answer = answerFor_(path);
          connection.sendBytes(answer.data(), static_cast<int>(answer.size()));
        }
      }
    } catch (const Poco::Exception&) {
    }
  }

  const std::function<std::string(const std::string&)> answerFor_;
  Poco::Net::ServerSocket listener_;
  std::thread accepting_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<Poco::Net::StreamSocket> connections_;
  std::vector<std::thread> serving_;
  std::vector<std::string> paths_;
  std::vector<int> connectionOfPath_;
};

// An answer's Content-Length fields as the network core reads them: two that say different lengths are a
// broken answer (the engine's own number for it), which never reaches the page or the hooks, and whose
// connection is not used again; two that say one length, written differently, are that length; a length
// that is no number fails as POCO's reader fails the most of them; the chunked coding frames a body
// whatever length stands beside it. Before, the proxy took the first field: "3" then "5" gave the page
// three bytes of "hello" and the connection went back to the pool with "lo" in it, "+5" and "5,5" passed
// as numbers, and a chunked body went out under the length beside it.
TEST_F(RequestProxyTest, ContentLengthsThatDifferAreABrokenAnswerAndEqualOnesAreOne) {
  makeView("", "");
  const struct {
    const char* name;
    std::string head;  // the fields that frame the body "hello"
    int error;         // 0: the page gets "hello" whole
  } cases[] = {
      // ERR_RESPONSE_HEADERS_MULTIPLE_CONTENT_LENGTH
      {"two lengths that differ", "Content-Length: 3\r\nContent-Length: 5", -346},
      {"one length written twice", "Content-Length: 5\r\nContent-Length: 05", 0},
      {"a list of lengths", "Content-Length: 5,5", -324},  // ERR_EMPTY_RESPONSE
      {"a signed length", "Content-Length: +5", -324},
      {"a length that is no number", "Content-Length: 5x", -324},
      {"a length beyond 63 bits", "Content-Length: 9223372036854775808", -324},
      {"chunked beside a length", "Transfer-Encoding: chunked\r\nContent-Length: 3", 0},
  };
  // "/<case>-..." gets the case's answer, "/next-..." a whole one.
  auto answerFor = [&cases](const std::string& path) -> std::string {
    if (path.rfind("/next", 0) == 0) return "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nnext";
    const auto& c = cases[std::stoul(path.substr(1))];
    const bool chunked = c.head.find("chunked") != std::string::npos;
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + c.head + "\r\n\r\n" +
           (chunked ? "5\r\nhello\r\n0\r\n\r\n" : "hello");
  };
  RawAnswerServer raw(answerFor, Poco::Net::ServerSocket(Poco::Net::SocketAddress("127.0.0.1", 0)));
  size_t completed = 0;
  for (const auto& c : cases) {
    for (const bool page : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (page ? ", a page's request" : ", a request of no page"));
      const std::string tag = page ? cefproxy::MakeRequestTag(1, 5) : "";
      const std::string path = "/" + std::to_string(&c - cases) + (page ? "-page" : "-none");
      const std::string url = raw.origin() + path;
      const Answer answer = fetch("GET", url, "", true, tag);
      if (c.error != 0) {
        EXPECT_TRUE(answer.failed);
        EXPECT_EQ(answer.body, "");
      } else {
        EXPECT_FALSE(answer.failed);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, "hello");
      }
      if (page) {
        waitForCompleted(++completed);
        EXPECT_EQ(handler->lastStatus(), c.error != 0 ? UR_FAILED : UR_SUCCESS);
        EXPECT_EQ(proxy->TakeLoadError(1, url), c.error);
      }
      // The next request goes to the same server: on the connection kept after a whole answer, on a new
      // one after a broken answer.
      const std::string next = "/next" + path;
      EXPECT_EQ(fetch("GET", raw.origin() + next, "", true, tag).body, "next");
      if (c.error != 0) {
        EXPECT_NE(raw.connectionOf(next), raw.connectionOf(path));
      } else {
        EXPECT_EQ(raw.connectionOf(next), raw.connectionOf(path));
      }
      if (page) waitForCompleted(++completed);
    }
  }
}

TEST_F(RequestProxyTest, AFolderUnderACachedFilesNameIsNeverServed) {
  makeView("", R"([{"type":"File","path":"BASE:files/","selecter":{"type":"Path","key":".*\\.js"}}])");
  ::mkdir((cache + "files").c_str(), 0700);
  ::mkdir((cache + "files/app.js").c_str(), 0700);
  server.respond("GET", "/static/app.js", devservice::Response::text("from the server", "application/javascript"));
  const Answer answer = fetch("GET", server.baseUrl() + "/static/app.js");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "from the server");
  EXPECT_EQ(server.requests("/static/app.js").size(), 1u);
}

TEST_F(RequestProxyTest, SilentConnectionsCannotStarveTheEnginesRequests) {
  cefproxy::ProxySettings settings;
  settings.headTimeoutMs = 600000;  // only the limit of connections without a head can free the threads
  makeView("", "", "", settings);
  server.respond("GET", "/a", devservice::Response::text("a"));
  std::vector<Poco::Net::StreamSocket> silent;
  for (int i = 0; i < 100; ++i) silent.emplace_back(Poco::Net::SocketAddress("127.0.0.1", proxy->port()));
  for (int round = 0; round < 3; ++round) {
    const Answer answer = fetch("GET", server.baseUrl() + "/a");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "a");
  }
}

TEST_F(RequestProxyTest, AConnectionWithoutAHeadIsClosedAfterTheHeadTime) {
  cefproxy::ProxySettings settings;
  settings.headTimeoutMs = 200;
  makeView("", "", "", settings);
  Poco::Net::StreamSocket silent(Poco::Net::SocketAddress("127.0.0.1", proxy->port()));
  silent.setReceiveTimeout(Poco::Timespan(30, 0));
  char byte = 0;
  int got = -1;
  try {
    got = silent.receiveBytes(&byte, 1);
  } catch (const Poco::TimeoutException&) {
    got = 1;  // still open
  } catch (const Poco::Exception&) {
    got = 0;  // reset: closed as well
  }
  EXPECT_EQ(got, 0);
}

TEST_F(RequestProxyTest, RecordsOneLinePerRequestAndNamesTheFileAfterTheFirstPage) {
  const std::string folder = lumtest::tempHome() + "/records-" + std::to_string(fixtureRun);
  makeView("", "", folder);
  server.respond("GET", "/page.html", devservice::Response::text("<html></html>", "text/html"));
  server.respond("GET", "/img.png", devservice::Response::text("png", "image/png", 404));
  fetch("GET", server.baseUrl() + "/page.html");
  fetch("GET", server.baseUrl() + "/img.png?sign=abcdef0123456789");
  waitForCompleted(2);
  proxy.reset();
  handler = nullptr;
  router.target = {};
  manager.reset();

  std::ifstream file(folder + "/1__page.html");
  ASSERT_TRUE(file.good()) << "record file named after the first page";
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  const std::string page = server.baseUrl() + "/page.html";
  EXPECT_EQ(lines[0].find("{\"browser_id\":1,\"browser_url\":\"" + page + "\",\"frame_id\":5,\"frame_url\":\"" + page +
                          "\",\"is_browser_request\":true,\"is_frame_request\":true,\"method\":\"GET\","
                          "\"request_begin_time\":\""),
            0u)
      << lines[0];
  EXPECT_NE(lines[0].find("\"request_url\":\"" + page + "\",\"source\":\"\",\"status\":200,\"status_text\":\"OK\"}"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("\"is_browser_request\":false,\"is_frame_request\":false"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("\"status\":404"), std::string::npos) << lines[1];
  // Signed addresses are recorded as the log shows them.
  EXPECT_NE(lines[1].find("/img.png?sign=abcd****\""), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].find("abcdef0123456789"), std::string::npos) << lines[1];
}

TEST_F(RequestProxyTest, FailedLoadsLeaveChromiumsErrorNumber) {
  cefproxy::ProxySettings settings;
  settings.receiveTimeoutMs = 300;
  makeView("", "", "", settings);
  devservice::Response stalled;
  stalled.stall = true;
  server.respond("GET", "/stall", stalled);
  devservice::Server closed;
  closed.start();
  const std::string refusedUrl = closed.baseUrl() + "/gone";
  closed.stop();

  const struct {
    std::string url;
    int error;
  } cases[] = {
      {refusedUrl, -102},                      // ERR_CONNECTION_REFUSED
      {server.baseUrl() + "/stall", -7},       // ERR_TIMED_OUT
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(fetch("GET", c.url).failed) << c.url;
    EXPECT_EQ(proxy->TakeLoadError(1, c.url), c.error) << c.url;
    EXPECT_EQ(proxy->TakeLoadError(1, c.url), 0) << "taken once";
  }
  server.releaseStalls();
}

// What a page sends for a secure page or a WebSocket: CONNECT, then its own bytes through the tunnel.
std::string throughTunnel(uint16_t proxyPort, const std::string& credentials, const std::string& authority,
                          const std::string& bytes) {
  Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", proxyPort));
  socket.setReceiveTimeout(Poco::Timespan(10, 0));
  std::string head = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
  if (!credentials.empty()) head += "Proxy-Authorization: Basic " + credentials + "\r\n";
  head += "\r\n";
  socket.sendBytes(head.data(), static_cast<int>(head.size()));
  std::string received;
  char buffer[4096];
  // The proxy's answer to CONNECT ends with an empty line; the server's bytes follow.
  while (received.find("\r\n\r\n") == std::string::npos) {
    const int got = socket.receiveBytes(buffer, sizeof buffer);
    if (got <= 0) return received;
    received.append(buffer, got);
  }
  if (received.rfind("HTTP/1.1 200", 0) != 0) return received;
  socket.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
  try {
    for (int got; (got = socket.receiveBytes(buffer, sizeof buffer)) > 0;) received.append(buffer, got);
  } catch (const Poco::Exception&) {
  }
  return received;
}

std::string basic(const std::string& user, const std::string& password) {
  std::ostringstream out;
  Poco::Base64Encoder encoder(out);
  encoder.rdbuf()->setLineLength(0);
  encoder << user << ":" << password;
  encoder.close();
  return out.str();
}

TEST_F(RequestProxyTest, TunnelsConnectForItsOwnPagesOnlyAndKeepsTheFailureOfAPlace) {
  makeView("", "");
  server.respond("GET", "/tunnelled", devservice::Response::text("through"));
  const std::string authority = "127.0.0.1:" + std::to_string(server.port());
  const std::string request = "GET /tunnelled HTTP/1.1\r\nHost: " + authority + "\r\nConnection: close\r\n\r\n";

  const std::string refused = throughTunnel(proxy->port(), "", authority, request);
  EXPECT_EQ(refused.rfind("HTTP/1.1 407", 0), 0u) << refused;
  EXPECT_TRUE(server.requests("/tunnelled").empty());

  const std::string through = throughTunnel(proxy->port(), basic(proxy->user(), proxy->password()), authority, request);
  EXPECT_EQ(through.rfind("HTTP/1.1 200", 0), 0u) << through;
  EXPECT_NE(through.find("through"), std::string::npos) << through;
  EXPECT_EQ(server.requests("/tunnelled").size(), 1u);

  devservice::Server closed;
  closed.start();
  const std::string gone = "127.0.0.1:" + std::to_string(closed.port());
  closed.stop();
  const std::string failed = throughTunnel(proxy->port(), basic(proxy->user(), proxy->password()), gone, request);
  EXPECT_EQ(failed.rfind("HTTP/1.1 502", 0), 0u) << failed;
  EXPECT_EQ(proxy->TakeLoadError(3, "https://" + gone + "/page"), -102);
}

// The upstream proxy's answer to CONNECT is bounded as a whole by the receive time-out, however slowly it
// comes: a tunnel through an upstream that trickles its answer a byte at a time, each well within the time-
// out, fails (502) within seconds and keeps the time-out as the place's failure; a refusal is kept as a
// refused connection, an answer that is no HTTP as a failed one. Before, the page waited for as long as
// the upstream sent (here its own read of 10 s ran out first).
TEST_F(RequestProxyTest, AByteTunnelThroughATricklingOrRefusingUpstreamFailsWithinItsTimeOut) {
  cefproxy::ProxySettings settings;
  settings.connectTimeoutMs = 1000;
  settings.receiveTimeoutMs = 1000;
  makeView("", "", "", settings);
  const struct {
    const char* name;
    devservice::TricklingEnd::Script upstream;
    int error;
  } cases[] = {
      {"trickled", {"HTTP/1.1 200 Connection established\r\nX-Slow: ", "a"}, -118},  // ERR_CONNECTION_TIMED_OUT
      {"refused", {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", ""}, -102},  // ERR_CONNECTION_REFUSED
      {"garbage", {"SSH-2.0-OpenSSH_9.2\r\n", ""}, -104},  // ERR_CONNECTION_FAILED
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devservice::TricklingEnd upstream(c.upstream);
    proxy->SetUpstream({"127.0.0.1", upstream.port()});
    const auto began = std::chrono::steady_clock::now();
    const std::string answer =
        throughTunnel(proxy->port(), basic(proxy->user(), proxy->password()), "slow.test:443", "");
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    EXPECT_EQ(answer.rfind("HTTP/1.1 502", 0), 0u) << answer;
    EXPECT_LT(waited.count(), 8000) << "ms waited";
    EXPECT_EQ(proxy->TakeLoadError(1, "https://slow.test:443/page"), c.error);
    ASSERT_EQ(upstream.requestHeads().size(), 1u);
    EXPECT_EQ(upstream.requestHeads()[0].rfind("CONNECT slow.test:443 HTTP/1.1\r\n", 0), 0u);
  }
}

// A host name with more than one address (127.0.0.1 and ::1), its servers on ::1 only: a page's request, a
// tunnel, and both through an upstream proxy known by such a name reach them (in a child with a hosts file
// of its own, lumtest::inOwnHosts). Before, each took the one address POCO's look-up gives (127.0.0.1) and
// failed as refused, where curl connects to ::1. A plain request through the upstream names an IPv6 server
// as the page did, in brackets.
TEST_F(RequestProxyTest, PagesAndTunnelsReachServersOnANamesOtherAddressStraightOrThroughTheUpstream) {
  if (!lumtest::inOwnHosts(lumtest::kTwoAddressOrders[0].hosts)) return;
  makeView("", "");
  devservice::Server v6;
  v6.respond("GET", "/a", devservice::Response::text("on ::1"));
  v6.start(0, nullptr, "::1");
  const std::string credentials = basic(proxy->user(), proxy->password());
  const auto get = [](const std::string& path, const std::string& authority) {
    return "GET " + path + " HTTP/1.1\r\nHost: " + authority + "\r\nConnection: close\r\n\r\n";
  };
  const std::string twofold = "twofold.test:" + std::to_string(v6.port());
  {
    SCOPED_TRACE("a page's request");
    const Answer answer = fetch("GET", "http://" + twofold + "/a");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "on ::1");
  }
  {
    SCOPED_TRACE("a tunnel");
    const std::string through = throughTunnel(proxy->port(), credentials, twofold, get("/a", twofold));
    EXPECT_EQ(through.rfind("HTTP/1.1 200", 0), 0u) << through;
    EXPECT_NE(through.find("on ::1"), std::string::npos) << through;
  }
  {
    SCOPED_TRACE("a page's request through an upstream proxy of that name");
    devservice::Server upstream;
    upstream.respond("GET", "/via", devservice::Response::text("via the upstream"));
    upstream.start(0, nullptr, "::1");
    proxy->SetUpstream({"twofold.test", upstream.port()});
    EXPECT_EQ(fetch("GET", "http://service.invalid/via").body, "via the upstream");
    EXPECT_NE(rawAnswer("http://[fd00::5]:8080/via").find("via the upstream"), std::string::npos);
    const auto seen = upstream.requests("/via");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].uri, "http://service.invalid/via");
    EXPECT_EQ(seen[1].uri, "http://[fd00::5]:8080/via");
  }
  {
    SCOPED_TRACE("a tunnel through an upstream proxy of that name");
    server.respond("GET", "/tunnelled", devservice::Response::text("through"));
    devservice::TunnelProxy upstream("::1");  // its tunnels go to 127.0.0.1
    proxy->SetUpstream({"twofold.test", upstream.port()});
    const std::string origin = "origin.test:" + std::to_string(server.port());
    const std::string through = throughTunnel(proxy->port(), credentials, origin, get("/tunnelled", origin));
    EXPECT_EQ(through.rfind("HTTP/1.1 200", 0), 0u) << through;
    EXPECT_NE(through.find("through"), std::string::npos) << through;
    EXPECT_EQ(upstream.requested(), std::vector<std::string>{origin});
  }
}

TEST(RequestTag, NamesBrowserFrameAndKindAndNothingElse) {
  using cefproxy::RequestKind;
  for (RequestKind kind : {RequestKind::kResource, RequestKind::kMainDocument, RequestKind::kSubDocument}) {
    int browser = 0;
    int64_t frame = 0;
    RequestKind read = RequestKind::kResource;
    EXPECT_TRUE(cefproxy::ParseRequestTag(cefproxy::MakeRequestTag(12, 345, kind), &browser, &frame, &read));
    EXPECT_EQ(browser, 12);
    EXPECT_EQ(frame, 345);
    EXPECT_EQ(read, kind);
  }
  for (const char* text : {"", "en-US", "lum-1", "lum-1-2 ", "lum-a-2", "xlum-1-2", "lum-1-2-3", "lum-1-2-x",
                           "lum- 1-2", "lum-+1-2", "lum-1-2-m-s", "lum-1-2-"}) {
    EXPECT_FALSE(cefproxy::ParseRequestTag(text, nullptr, nullptr)) << text;
  }
}

// The SPKI hash of a certificate, as Chromium pins keys.
std::string spkiHashOf(const Poco::Net::X509Certificate& certificate) {
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(X509_get0_pubkey(certificate.certificate()), &der);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(der, static_cast<size_t>(length), digest);
  OPENSSL_free(der);
  std::ostringstream out;
  Poco::Base64Encoder encoder(out);
  encoder.rdbuf()->setLineLength(0);
  encoder.write(reinterpret_cast<const char*>(digest), sizeof digest);
  encoder.close();
  return out.str();
}

// Secure pages: the proxy answers them with the install's key (trusted, as by Chromium, only through its
// hash) and verifies the servers behind it against the local CA named by LUM_CA_FILE.
class SecureRequestProxyTest : public RequestProxyTest {
 protected:
  void SetUp() override {
    RequestProxyTest::SetUp();
    ui = std::make_shared<cefstandin::DedicatedThreadRunner>("ui");
    cefstandin::SetTaskRunner(TID_UI, ui);
    folder = lumtest::tempHome() + "/tls-" + std::to_string(fixtureRun);
    trusted = devservice::makeLocalCertificates(folder + "/trusted");
    ::setenv("LUM_CA_FILE", trusted.caFile.c_str(), 1);
    tls = {trusted.certificateFile, trusted.privateKeyFile};
    server.stop();
    server.start(0, &tls);
    settings.keyFile = folder + "/data/browser/requestlayer.key";
    settings.localErrorPageUrl = "http://browserview-local/local_loadError.html";
  }
  void TearDown() override {
    RequestProxyTest::TearDown();
    cefstandin::SetTaskRunner(TID_UI, nullptr);
    ui->Stop();
    ::unsetenv("LUM_CA_FILE");
  }

  // What Chromium does for a secure page: CONNECT with the credentials, TLS trusting the proxy's key by
  // its hash only, then the request inside.
  Answer fetchSecure(const std::string& method, const std::string& url, const std::string& body = "",
                     const std::string& tag = cefproxy::MakeRequestTag(1, 5, cefproxy::RequestKind::kMainDocument)) {
    const Poco::URI uri(url);
    const std::unique_ptr<Poco::Net::HTTPSClientSession> session = tunnelTo(uri);
    Poco::Net::HTTPRequest request(method, uri.getPathAndQuery(), Poco::Net::HTTPMessage::HTTP_1_1);
    if (!tag.empty()) request.set("Content-Language", tag);
    request.set("X-Page", "sent by the page");
    if (!body.empty() || method == "POST") request.setContentLength(static_cast<std::streamsize>(body.size()));
    Answer answer;
    try {
      session->sendRequest(request) << body;
      pinned = spkiHashOf(session->serverCertificate()) == proxy->spkiHash();
      Poco::Net::HTTPResponse response;
      std::istream& in = session->receiveResponse(response);
      answer.status = response.getStatus();
      Poco::StreamCopier::copyToString(in, answer.body);
    } catch (const Poco::Exception&) {
      answer.failed = true;
    }
    return answer;
  }

  // A session to the URI's origin through the proxy's tunnel, trusting the proxy's key.
  std::unique_ptr<Poco::Net::HTTPSClientSession> tunnelTo(const Poco::URI& uri) {
    Poco::Net::Context::Params params;
    params.verificationMode = Poco::Net::Context::VERIFY_NONE;
    params.loadDefaultCAs = false;
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
    context->enableExtendedCertificateVerification(false);
    auto session = std::make_unique<Poco::Net::HTTPSClientSession>(uri.getHost(), uri.getPort(), context);
    session->setProxy("127.0.0.1", proxy->port());
    session->setProxyCredentials(proxy->user(), proxy->password());
    session->setTimeout(Poco::Timespan(10, 0));
    return session;
  }

  // A second HTTPS server with the given certificates.
  std::unique_ptr<devservice::Server> otherServer(const devservice::LocalCertificates& files) {
    auto other = std::make_unique<devservice::Server>();
    otherTls = {files.certificateFile, files.privateKeyFile};
    other->start(0, &otherTls);
    other->respond("GET", "/page", devservice::Response::text("must not be seen", "text/html"));
    return other;
  }

  void waitForCertificateErrors(size_t count) {
    for (int i = 0; i < 500 && handler->certificateErrors().size() < count; ++i) std::this_thread::sleep_for(10ms);
  }

  std::shared_ptr<cefstandin::DedicatedThreadRunner> ui;
  std::string folder;
  devservice::LocalCertificates trusted;
  devservice::TlsFiles tls;
  devservice::TlsFiles otherTls;
  cefproxy::ProxySettings settings;
  bool pinned = false;
};

TEST_F(SecureRequestProxyTest, SecurePagesPassTheHooksWithTheInstallsKey) {
  makeView(R"([{"type":"Header","action":"add","key":"X-Filtered","value":"yes","selecter":{"type":"Path","key":".*"}}])",
           "", "", settings);
  ASSERT_FALSE(proxy->spkiHash().empty());
  server.respond("POST", "/form", devservice::Response::text("posted securely"));
  const std::string url = server.baseUrl() + "/form?x=1";
  ASSERT_EQ(url.rfind("https://", 0), 0u);
  const Answer answer = fetchSecure("POST", url, "name=value");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "posted securely");
  EXPECT_TRUE(pinned) << "the page is answered with the key whose hash the engine pins";

  const std::vector<ManagerHandler::Seen> seen = handler->seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].url, url);
  EXPECT_EQ(seen[0].body, "name=value");
  const auto received = server.requests("/form");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].body, "name=value");
  EXPECT_EQ(received[0].header("X-Filtered"), "yes");
  EXPECT_EQ(received[0].header("Content-Language"), "");
  waitForCompleted(1);
  EXPECT_EQ(handler->lastStatus(), UR_SUCCESS);
  EXPECT_TRUE(handler->certificateErrors().empty());
}

TEST_F(SecureRequestProxyTest, ServesACachedSecureFileWithTheServerGone) {
  makeView("", R"([{"type":"File","path":"BASE:files/","selecter":{"type":"Path","key":".*\\.js"}}])", "", settings);
  ::mkdir((cache + "files").c_str(), 0700);
  std::ofstream(cache + "files/app.js") << "var cachedSecurely = 1;";
  const std::string url = server.baseUrl() + "/static/app.js";
  server.stop();
  const Answer answer = fetchSecure("GET", url, "", cefproxy::MakeRequestTag(1, 5));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "var cachedSecurely = 1;");
}

TEST_F(SecureRequestProxyTest, RefusesServersTheLocalAuthorityDidNotSignForTheHost) {
  makeView("", "", "", settings);
  const struct {
    const char* name;
    std::string names;
    bool trustedAuthority;
    int error;
    int status;
  } cases[] = {
      {"unknown authority", "IP:127.0.0.1,DNS:localhost", false, -202, CERT_STATUS_AUTHORITY_INVALID},
      {"other host", "DNS:other.test", true, -200, CERT_STATUS_COMMON_NAME_INVALID},
  };
  size_t reported = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devservice::LocalCertificates files;
    if (c.trustedAuthority) {
      // Signed by the trusted authority, for another name.
      files = devservice::makeLocalCertificates(folder + "/named-" + std::to_string(reported), c.names);
      ::setenv("LUM_CA_FILE", files.caFile.c_str(), 1);
      proxy->Stop();
      proxy = std::make_unique<cefproxy::RequestProxy>(&router, settings);
      ASSERT_TRUE(proxy->Start());
    } else {
      files = devservice::makeLocalCertificates(folder + "/unknown", c.names);
    }
    std::unique_ptr<devservice::Server> other = otherServer(files);
    const std::string url = other->baseUrl() + "/page";

    // A sub-resource fails without asking the hook, as in the engine.
    EXPECT_TRUE(fetchSecure("GET", url, "", cefproxy::MakeRequestTag(1, 5)).failed);
    EXPECT_EQ(proxy->TakeLoadError(1, url), c.error);

    const Answer page = fetchSecure("GET", url);
    EXPECT_TRUE(page.failed);
    EXPECT_NE(page.body, "must not be seen");
    EXPECT_EQ(proxy->TakeLoadError(1, url), c.error);
    EXPECT_TRUE(other->requests("/page").empty()) << "nothing is sent to a refused server";
    ++reported;
    waitForCertificateErrors(reported);
    const auto errors = handler->certificateErrors();
    ASSERT_EQ(errors.size(), reported);
    const auto& error = errors.back();
    EXPECT_EQ(error.error, c.error);
    EXPECT_EQ(error.url, url);
    EXPECT_EQ(error.status, c.status);
    EXPECT_EQ(error.subject, std::string(c.names).find("other.test") != std::string::npos ? "other.test" : "127.0.0.1");
    EXPECT_EQ(error.issuer, "Local test CA");
    EXPECT_EQ(error.chain, 0u) << "the server sends its own certificate only";
    EXPECT_FALSE(error.der.empty());

    // The hook let it through; the proxy still refuses.
    EXPECT_TRUE(fetchSecure("GET", url).failed);
    EXPECT_TRUE(other->requests("/page").empty());
    waitForCertificateErrors(++reported);
  }
}

// A server that writes, right behind a sized answer and in the same write, a whole second response
// nobody asked for: the next request on that connection reaches the server and gets the server's own
// answer, and the stray response is neither handed on nor cached. Over TLS, a body larger than what the
// session reads with the answer's head leaves the stray response in the TLS layer's own buffer.
TEST_F(SecureRequestProxyTest, BytesBeyondASizedBodyAreNeitherTheNextAnswerNorCached) {
  makeView("", R"([{"type":"Url","path":"BASE:saved/","md5":true,"save":true,"selecter":{"type":"Path","key":".*"}}])",
           "", settings);
  auto scriptOf = [](const std::string& path) {
    return path.find("large") != std::string::npos ? devservice::generatedBody(6000) : "var app = 'one';\n";
  };
  auto answerFor = [&scriptOf](const std::string& path) -> std::string {
    if (path.rfind("/app.js", 0) == 0) {
      const std::string script = scriptOf(path);
      return "HTTP/1.1 200 OK\r\nContent-Type: application/javascript\r\nContent-Length: " +
             std::to_string(script.size()) + "\r\n\r\n" + script +
             "HTTP/1.1 200 OK\r\nContent-Type: image/x-icon\r\nContent-Length: 5\r\n\r\nstray";
    }
    return "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\nnot found";
  };
  const Poco::Net::SocketAddress anyPort("127.0.0.1", 0);
  RawAnswerServer plain(answerFor, Poco::Net::ServerSocket(anyPort));
  RawAnswerServer secure(answerFor,
                         Poco::Net::SecureServerSocket(anyPort, 64,
                                                       new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE,
                                                                              tls.privateKeyFile, tls.certificateFile,
                                                                              "", Poco::Net::Context::VERIFY_NONE)));
  const struct {
    const char* name;
    RawAnswerServer& server;
    std::string scheme;
    const char* size;
  } servers[] = {{"http", plain, "http", "small"}, {"https", secure, "https", "small"},
                 {"https, a large body", secure, "https", "large"}};
  size_t completed = 0;
  for (const auto& s : servers) {
    for (const bool page : {true, false}) {
      SCOPED_TRACE(std::string(s.name) + (page ? ", a page's request" : ", a request of no page"));
      const std::string origin = s.scheme + "://127.0.0.1:" + std::to_string(s.server.port());
      const std::string tag = page ? cefproxy::MakeRequestTag(1, 5) : "";
      const std::string query = std::string("?") + s.size + (page ? "&page" : "");
      auto get = [&](const std::string& path) {
        return s.scheme == "https" ? fetchSecure("GET", origin + path, "", tag) : fetch("GET", origin + path, "", true, tag);
      };
      const Answer first = get("/app.js" + query);
      EXPECT_EQ(first.status, 200);
      EXPECT_TRUE(first.body == scriptOf(query)) << first.body.size() << " bytes";
      const Answer next = get("/favicon.ico" + query);
      EXPECT_EQ(next.status, 404);
      EXPECT_EQ(next.body, "not found");
      const std::vector<std::string> asked = s.server.paths();
      EXPECT_NE(std::find(asked.begin(), asked.end(), "/favicon.ico" + query), asked.end()) << "the server was asked";
      if (page) {
        completed += 2;
        waitForCompleted(completed);
        EXPECT_TRUE(readFile(cache + "saved/" + browserview::md5HexDigest(origin + "/app.js" + query)) == scriptOf(query));
        const std::string icon = cache + "saved/" + browserview::md5HexDigest(origin + "/favicon.ico" + query);
        EXPECT_FALSE(exists(icon));
        EXPECT_EQ(copiesOf(icon), std::vector<std::string>());
      }
    }
  }
}

// Every wait for a server ends within its one time-out, over TLS as over plain: a body that stops after its
// first bytes fails its load one receive time-out after them, and a server that never answers the TLS
// hello fails it one connect time-out after the connection stood, as a connection that timed out, also
// through the upstream proxy's tunnel. The TLS layer's own wait for the socket is part of that time, not a
// second one after it. The time-outs are 2 s; a wait of twice that was the fault, so the bound lies well
// between the two.
TEST_F(SecureRequestProxyTest, EveryWaitForAServerEndsWithinItsOneTimeOutOverTlsAsOverPlain) {
  settings.connectTimeoutMs = 2000;
  settings.receiveTimeoutMs = 2000;
  makeView("", "", "", settings);
  devservice::Server plain;
  plain.start();
  // Connections to this socket stand in the kernel, but nobody ever answers the TLS hello.
  Poco::Net::ServerSocket silent(Poco::Net::SocketAddress("127.0.0.1", 0));
  const std::string silentPort = std::to_string(silent.address().port());
  // Loopback servers are reached directly; a name the upstream alone reaches goes through it.
  devservice::TunnelProxy upstream;
  proxy->SetUpstream({"127.0.0.1", upstream.port()});
  const std::string body = devservice::generatedBody(200000);
  constexpr size_t kBeforeStall = 1000;
  const std::string tag = cefproxy::MakeRequestTag(1, 5, cefproxy::RequestKind::kMainDocument);
  const struct {
    const char* name;
    devservice::Server* origin;  // holds the body after its first bytes; none: the silent socket
    const char* silentHost;      // the silent socket's name
    int error;                   // the load error kept, 0 for none
  } cases[] = {{"plain, the body held", &plain, "", 0},
               {"TLS, the body held", &server, "", 0},
               {"TLS, the hello never answered", nullptr, "127.0.0.1", -118},  // ERR_CONNECTION_TIMED_OUT
               {"TLS through the upstream proxy, the hello never answered", nullptr, "silent.test", -118}};
  size_t completed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = c.origin ? c.origin->baseUrl() + "/held.js"
                                     : "https://" + std::string(c.silentHost) + ":" + silentPort + "/held.js";
    // Opened when the case is over: until then the server sends nothing more.
    auto hold = std::make_shared<devservice::AnswerHold>();
    if (c.origin) c.origin->respond("GET", "/held.js", pausedAnswer(kBodyKinds[0], body, hold, kBeforeStall));
    auto waitBegan = std::chrono::steady_clock::now();
    const Poco::URI uri(url);
    ProxiedStream stream = uri.getScheme() == "https" ? ProxiedStream(tunnelTo(uri), uri.getPathAndQuery(), tag)
                                                      : ProxiedStream(*proxy, url, tag);
    if (c.origin) {
      const std::string first = stream.read(kBeforeStall);
      waitBegan = std::chrono::steady_clock::now();
      EXPECT_TRUE(first == body.substr(0, kBeforeStall)) << first.size() << " bytes before the stall";
    }
    EXPECT_EQ(stream.readToEnd(), "");
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - waitBegan);
    EXPECT_LT(waited.count(), 3500) << "ms waited";
    waitForCompleted(++completed);
    EXPECT_EQ(handler->lastStatus(), UR_FAILED);
    EXPECT_EQ(proxy->TakeLoadError(1, url), c.error);
    hold->open();
  }
  EXPECT_TRUE(handler->certificateErrors().empty());
  EXPECT_EQ(upstream.requested(), std::vector<std::string>{"silent.test:" + silentPort});
}

// With an upstream proxy, a secure page's request goes through a tunnel the upstream opens (CONNECT), inside
// which the server is verified as on a direct connection and gets the request as a server does: its path,
// not the whole URL meant for a proxy. The name is one no resolver knows; the upstream alone reaches it.
TEST_F(SecureRequestProxyTest, SecurePagesGoThroughTheUpstreamsTunnelToVerifiedServers) {
  const devservice::LocalCertificates files = devservice::makeLocalCertificates(folder + "/upstream", "DNS:origin.test");
  ::setenv("LUM_CA_FILE", files.caFile.c_str(), 1);
  makeView("", "", "", settings);
  std::unique_ptr<devservice::Server> origin = otherServer(files);
  origin->respond("GET", "/upstream", devservice::Response::text("through the upstream", "text/html"));
  devservice::TunnelProxy upstream;
  proxy->SetUpstream({"127.0.0.1", upstream.port()});
  const std::string authority = "origin.test:" + std::to_string(origin->port());

  const Answer answer = fetchSecure("GET", "https://" + authority + "/upstream?x=1");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "through the upstream");
  EXPECT_EQ(upstream.requested(), std::vector<std::string>{authority});
  const auto received = origin->requests("/upstream");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].uri, "/upstream?x=1");
  EXPECT_EQ(received[0].header("Host"), authority);
  EXPECT_TRUE(handler->certificateErrors().empty());
}

// A secure page's request through an upstream proxy that trickles its answer to CONNECT a byte at a time,
// each well within the time-outs, fails one connect time-out after the tunnel was asked for, as a
// connection that timed out: the upstream's whole answer is bounded by it, not each read. Before, the load
// waited for as long as the upstream sent ("Timeout after 74 s" with a limit of 2 s).
TEST_F(SecureRequestProxyTest, AnUpstreamThatTricklesItsAnswerToConnectFailsTheLoadWithinTheConnectTimeOut) {
  settings.connectTimeoutMs = 1000;
  settings.receiveTimeoutMs = 1000;
  makeView("", "", "", settings);
  devservice::TricklingEnd upstream({"HTTP/1.1 200 Connection established\r\nX-Slow: ", "a"});
  proxy->SetUpstream({"127.0.0.1", upstream.port()});
  const std::string url = "https://slow.test/held.js";
  const auto began = std::chrono::steady_clock::now();
  const Answer answer = fetchSecure("GET", url);
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  EXPECT_TRUE(answer.failed || answer.status >= 500) << answer.status;
  EXPECT_LT(waited.count(), 8000) << "ms waited";
  waitForCompleted(1);
  EXPECT_EQ(handler->lastStatus(), UR_FAILED);
  EXPECT_EQ(proxy->TakeLoadError(1, url), -118);  // ERR_CONNECTION_TIMED_OUT
  ASSERT_EQ(upstream.requestHeads().size(), 1u);
  EXPECT_EQ(upstream.requestHeads()[0].rfind("CONNECT slow.test:443 HTTP/1.1\r\n", 0), 0u);
}

// The proxy's stop (the engine's shutdown) ends every exchange at once, whatever its server or the upstream
// proxy does: a head or a body sent a byte every 100 ms, a TLS handshake trickled, an answer to CONNECT
// trickled, a connect never answered (a listener whose queue is full: the system drops the connects to
// it), for a plain page's request and for a tunnel that carries bytes only (a proxy without the install's
// key). Their time-outs (20 s, 30 s each read) are far longer than the case, so only the stop ends them.
// Before, the stop waited for the exchange: as long as the server sent (39.9 s seen), the connect time-out
// (18 s seen of 20 s); and for a plain request's or a byte tunnel's connect, whose socket POCO makes inside
// its connect, out of the stop's reach.
TEST_F(SecureRequestProxyTest, AStopWaitsForNoServerAndNoUpstreamProxy) {
  settings.connectTimeoutMs = 20000;
  settings.receiveTimeoutMs = 30000;
  cefproxy::ProxySettings bytesOnly = settings;
  bytesOnly.keyFile.clear();
  const std::string tag = cefproxy::MakeRequestTag(1, 5, cefproxy::RequestKind::kMainDocument);
  devservice::TricklingEnd::Script tlsRecord;  // a TLS record announced 16 KiB long, sent a byte at a time
  tlsRecord.head = std::string("\x16\x03\x03\x40\x00", 5);
  tlsRecord.readsRequestHead = false;
  enum class Page { Plain, Secure, Bytes };  // Bytes: CONNECT to a proxy without the key, bytes through it
  const struct {
    const char* name;
    std::optional<devservice::TricklingEnd::Script> end;  // none: connects to it are never answered
    bool upstreamProxy;  // the end is the upstream proxy; else the server
    Page page;
  } cases[] = {
      {"the server's head trickled", {{"HTTP/1.1 200 OK\r\nX-Slow: ", "a"}}, false, Page::Plain},
      {"the server's body trickled", {{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "a"}}, false, Page::Plain},
      {"the server's TLS handshake trickled", tlsRecord, false, Page::Secure},
      {"the upstream proxy's answer to CONNECT trickled", {{"HTTP/1.1 200 Connection established\r\nX-Slow: ", "a"}},
       true, Page::Secure},
      {"the server's connect never answered", std::nullopt, false, Page::Plain},
      {"a byte tunnel's connect to the server never answered", std::nullopt, false, Page::Bytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeView("", "", "", c.page == Page::Bytes ? bytesOnly : settings);
    devservice::HoldingEnd end(c.end);
    const uint16_t port = end.port();
    proxy->SetUpstream(c.upstreamProxy ? cefproxy::UpstreamProxy{"127.0.0.1", port} : cefproxy::UpstreamProxy());
    const std::string origin = c.upstreamProxy ? "slow.test" : "127.0.0.1:" + std::to_string(port);
    const Poco::URI uri(std::string(c.page == Page::Plain ? "http://" : "https://") + origin + "/held.js");
    std::thread page([&] {
      if (c.page == Page::Bytes) {
        try {
          throughTunnel(proxy->port(), basic(proxy->user(), proxy->password()), origin, "");
        } catch (const Poco::Exception&) {
        }
        return;
      }
      ProxiedStream stream = c.page == Page::Secure ? ProxiedStream(tunnelTo(uri), uri.getPathAndQuery(), tag)
                                                    : ProxiedStream(*proxy, uri.toString(), tag);
      stream.readToEnd();
    });
    ASSERT_TRUE(end.waitForClient(20s));
    std::this_thread::sleep_for(500ms);  // the proxy reads the trickle by then
    const auto began = std::chrono::steady_clock::now();
    proxy->Stop();
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    EXPECT_LT(waited.count(), 3000) << "ms waited";
    page.join();
  }
}

// A page's connection that stops in the middle of a request head is let go one idle time-out after its last
// bytes, in a secure page's tunnel as in a plain one: the TLS layer's own wait is part of that time. The
// idle time-out is 2 s; a wait of twice that was the fault, so the bound lies well between the two.
TEST_F(SecureRequestProxyTest, APageSilentInTheMiddleOfAHeadIsLetGoAfterOneIdleTimeOverTlsAsOverPlain) {
  settings.clientIdleTimeoutMs = 2000;
  makeView("", "", "", settings);
  Poco::Net::Context::Params params;
  params.verificationMode = Poco::Net::Context::VERIFY_NONE;
  params.loadDefaultCAs = false;
  const Poco::Net::Context::Ptr pageTls = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
  const std::string authority = "127.0.0.1:" + std::to_string(server.port());
  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "TLS" : "plain");
    Poco::Net::StreamSocket page(Poco::Net::SocketAddress("127.0.0.1", proxy->port()));
    page.setReceiveTimeout(Poco::Timespan(10, 0));
    const std::string connect = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
                                "\r\nProxy-Authorization: Basic " + basic(proxy->user(), proxy->password()) +
                                "\r\n\r\n";
    page.sendBytes(connect.data(), static_cast<int>(connect.size()));
    std::string answer;
    char buffer[4096];
    while (answer.find("\r\n\r\n") == std::string::npos) {
      const int got = page.receiveBytes(buffer, sizeof buffer);
      ASSERT_GT(got, 0);
      answer.append(buffer, static_cast<size_t>(got));
    }
    ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    Poco::Net::StreamSocket inside = page;
    if (secure) inside = Poco::Net::SecureStreamSocket::attach(page, "127.0.0.1", pageTls);
    const std::string part = "GET /held.js HTTP/1.1\r\nHost: " + authority + "\r\n";
    inside.sendBytes(part.data(), static_cast<int>(part.size()));
    const auto stallBegan = std::chrono::steady_clock::now();
    try {
      while (inside.receiveBytes(buffer, sizeof buffer) > 0) {
      }
    } catch (const Poco::Exception&) {
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stallBegan);
    EXPECT_LT(waited.count(), 3500) << "ms waited";
  }
}

// Sends a failed file once more with the name in "Host", as the HTTP-DNS retry of the resource manager
// sends it to the address of the page's host name.
class AddressRetryHandler : public CefRequestHandler {
 public:
  explicit AddressRetryHandler(std::string hostName) : hostName_(std::move(hostName)) {}
  bool OnResourceResponse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest> request,
                          CefRefPtr<CefResponse> response) override {
    identifiers.push_back(request->GetIdentifier());
    CefRequest::HeaderMap headers;
    request->GetHeaderMap(headers);
    if (response->GetStatus() == 200 || headers.find("RetryCount") != headers.end()) return false;
    // The page asked for the name; here the request already names the address, so the name is put back.
    headers.erase("Host");
    headers.emplace("Host", hostName_);
    headers.emplace("RetryCount", "1");
    request->SetHeaderMap(headers);
    return true;
  }
  std::vector<uint64_t> identifiers;  // read after the answer

 private:
  const std::string hostName_;
  IMPLEMENT_REFCOUNTING(AddressRetryHandler);
};

TEST_F(SecureRequestProxyTest, ARetryToTheAddressIsVerifiedAgainstTheNameItWasFor) {
  makeView("", "", "", settings);
  // The server knows the file only under the name its certificate carries.
  server.route("GET", "/lib.js", [](const devservice::Request& request) {
    return request.header("Host").rfind("localhost", 0) == 0 ? devservice::Response::text("var lib = 1;")
                                                              : devservice::Response::text("no", "text/plain", 404);
  });
  const std::string url = server.baseUrl() + "/lib.js";
  const struct {
    const char* name;
    int status;
    int error;
  } cases[] = {{"localhost", 200, 0}, {"other.test", 0, -200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CefRefPtr<AddressRetryHandler> retry = new AddressRetryHandler(c.name);
    router.target.handler = retry.get();
    const Answer answer = fetchSecure("GET", url, "", cefproxy::MakeRequestTag(1, 5));
    EXPECT_EQ(answer.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(answer.body, "var lib = 1;");
      ASSERT_EQ(retry->identifiers.size(), 2u);
      EXPECT_EQ(retry->identifiers[0], retry->identifiers[1]) << "the retry keeps the request's identifier";
    } else {
      EXPECT_TRUE(answer.failed);
      EXPECT_EQ(proxy->TakeLoadError(1, url), c.error);
    }
  }
  EXPECT_EQ(server.requests("/lib.js").size(), 3u) << "the refused retry never reached the server";
}

TEST_F(SecureRequestProxyTest, KeepsOneKeyPerInstallInAFileOnlyItsUserReads) {
  makeView("", "", "", settings);
  const std::string hash = proxy->spkiHash();
  struct stat info {};
  ASSERT_EQ(::stat(settings.keyFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string key = readFile(settings.keyFile);
  EXPECT_NE(key.find("PRIVATE KEY"), std::string::npos);

  // The next start of the program finds the same key.
  proxy = std::make_unique<cefproxy::RequestProxy>(&router, settings);
  ASSERT_TRUE(proxy->Start());
  EXPECT_EQ(proxy->spkiHash(), hash);
  EXPECT_EQ(readFile(settings.keyFile), key);

  // A key others could have read is a key no more: a new one replaces it.
  ::chmod(settings.keyFile.c_str(), 0644);
  proxy = std::make_unique<cefproxy::RequestProxy>(&router, settings);
  ASSERT_TRUE(proxy->Start());
  EXPECT_NE(proxy->spkiHash(), hash);
  ASSERT_EQ(::stat(settings.keyFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // So is a file that holds no key.
  std::ofstream(settings.keyFile, std::ios::trunc) << "not a key";
  ::chmod(settings.keyFile.c_str(), 0600);
  proxy = std::make_unique<cefproxy::RequestProxy>(&router, settings);
  ASSERT_TRUE(proxy->Start());
  EXPECT_FALSE(proxy->spkiHash().empty());
  EXPECT_NE(readFile(settings.keyFile), "not a key");
}

// Echoes every frame of a WebSocket until it closes.
void echoWebSocket(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
  try {
    Poco::Net::WebSocket socket(request, response);
    char buffer[1024];
    int flags = 0;
    for (int got; (got = socket.receiveFrame(buffer, sizeof buffer, flags)) > 0 &&
                  (flags & Poco::Net::WebSocket::FRAME_OP_BITMASK) != Poco::Net::WebSocket::FRAME_OP_CLOSE;) {
      socket.sendFrame(buffer, got, flags);
    }
  } catch (const Poco::Exception&) {
  }
}

TEST_F(SecureRequestProxyTest, TunnelsWebSocketUpgradesToVerifiedServers) {
  makeView("", "", "", settings);
  server.routeRaw("GET", "/echo", echoWebSocket);
  devservice::Server plain;
  plain.routeRaw("GET", "/echo", echoWebSocket);
  plain.start();

  Poco::Net::Context::Params params;
  params.verificationMode = Poco::Net::Context::VERIFY_NONE;
  params.loadDefaultCAs = false;
  Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
  context->enableExtendedCertificateVerification(false);

  for (const bool secure : {true, false}) {
    SCOPED_TRACE(secure ? "wss" : "ws");
    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    if (secure) {
      session = std::make_unique<Poco::Net::HTTPSClientSession>("127.0.0.1", server.port(), context);
    } else {
      session = std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", plain.port());
    }
    session->setProxy("127.0.0.1", proxy->port());
    session->setProxyCredentials(proxy->user(), proxy->password());
    session->setTimeout(Poco::Timespan(10, 0));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/echo", Poco::Net::HTTPMessage::HTTP_1_1);
    request.set("Content-Language", cefproxy::MakeRequestTag(1, 5));
    Poco::Net::HTTPResponse response;
    try {
      Poco::Net::WebSocket socket(*session, request, response);
      socket.setReceiveTimeout(Poco::Timespan(10, 0));
      const std::string message = "hello through the proxy";
      socket.sendFrame(message.data(), static_cast<int>(message.size()));
      char buffer[256];
      int flags = 0;
      const int got = socket.receiveFrame(buffer, sizeof buffer, flags);
      EXPECT_EQ(std::string(buffer, got > 0 ? got : 0), message);
      socket.shutdown();
    } catch (const Poco::Exception& error) {
      ADD_FAILURE() << error.displayText();
    }
    const auto upgrades = (secure ? server : plain).requests("/echo");
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_EQ(upgrades[0].header("Content-Language"), "") << "the tag never reaches the server";
    EXPECT_EQ(upgrades[0].header("Proxy-Authorization"), "");
  }

  // A WebSocket server the local authority does not vouch for is refused.
  std::unique_ptr<devservice::Server> unknown = otherServer(devservice::makeLocalCertificates(folder + "/ws-unknown"));
  unknown->routeRaw("GET", "/echo", echoWebSocket);
  Poco::Net::HTTPSClientSession session("127.0.0.1", unknown->port(), context);
  session.setProxy("127.0.0.1", proxy->port());
  session.setProxyCredentials(proxy->user(), proxy->password());
  session.setTimeout(Poco::Timespan(10, 0));
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/echo", Poco::Net::HTTPMessage::HTTP_1_1);
  Poco::Net::HTTPResponse response;
  EXPECT_THROW(Poco::Net::WebSocket(session, request, response), Poco::Exception);
  EXPECT_TRUE(unknown->requests("/echo").empty());
  plain.stop();
}

TEST_F(SecureRequestProxyTest, AFailedSubFrameGetsTheLocalErrorPageAndNobodyIsTold) {
  makeView("", "", "", settings);
  devservice::Server closed;
  closed.start();
  const std::string gone = closed.baseUrl() + "/frame.html";
  closed.stop();

  const Answer frame = fetch("GET", gone, "", true, cefproxy::MakeRequestTag(1, 5, cefproxy::RequestKind::kSubDocument));
  EXPECT_FALSE(frame.failed);
  EXPECT_EQ(frame.status, 302);
  EXPECT_EQ(frame.location, settings.localErrorPageUrl);
  EXPECT_EQ(proxy->TakeLoadError(1, gone), 0) << "no load error for a sub-frame";
  // Where the redirect leads: the proxy's own page, though no such host exists.
  const Answer page = fetch("GET", settings.localErrorPageUrl, "", true, "");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<html>"), std::string::npos);

  // The main frame's document fails and leaves its number for the load-error notification.
  EXPECT_TRUE(fetch("GET", gone, "", true, cefproxy::MakeRequestTag(1, 5, cefproxy::RequestKind::kMainDocument)).failed);
  EXPECT_EQ(proxy->TakeLoadError(1, gone), -102);
}

}  // namespace
