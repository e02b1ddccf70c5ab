// Requests through AsyncHttpRequest against the local service: the answer table with its texts, the
// log lines, GET parameters, and that every handler is freed once its answer is out.
#include "devservice/server.h"
#include "devservice/tricklingend.h"
#include "httpagent/httpagent.h"
#include "netkernel/netkernel.h"
#include "recordingcaller.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using devservice::Response;
using devservice::Server;

namespace {

// These ids are used only in this file, apart from ids 5555 and those in factory_test, so the
// registrations below do not collide.
constexpr int kPostId = 11009;
constexpr int kGetId = 9100;
constexpr int kOpenUrlId = 9101;

// The items register each id at static initialisation. CountedHandler lets liveHandlers() count
// the handlers that are still alive.
const LumHandlerFactoryItem<CountedHandler<LumHttpPostHandler>> postItem(kPostId, "LUM_HTTP_ID_ATTEND_ROOM");
const LumHandlerFactoryItem<CountedHandler<LumHttpGetHandler>> getItem(kGetId, "TEST_GET");
const LumHandlerFactoryItem<CountedHandler<LumHttpOpenUrlHandler>> openUrlItem(kOpenUrlId, "TEST_OPEN");

// The text of the exception that POCO's parser gives for a body.
std::string parserError(const std::string& body) {
  // The test reproduces the parser's own message for a body, so the "@parser" cases follow
  // whatever wording the linked POCO gives.
  try {
    Poco::JSON::Parser().parse(body);
  } catch (const Poco::Exception& e) {
    return e.displayText();
  }
  // A body that parses returns a text that no answer carries, so a case wrongly marked "@parser"
  // fails visibly.
  return "(parsed)";
}

class HttpAgentAnswers : public ::testing::Test {
 protected:
  // The test starts only from zero live handlers, so any leak shows up in the test that caused it.
  void SetUp() override { ASSERT_EQ(liveHandlers(), 0); }
  void TearDown() override {
    EXPECT_TRUE(waitUntilHandlersFreed());
    // Stalled responses are released only after the handlers are freed, so a stall cannot outlive
    // its test.
    server_.releaseStalls();
  }

  // One POST through the library and its one answer.
  RecordingCaller::Answer post(const std::string& path, const std::string& params = "{}") {
    RecordingCaller caller;
    // Every POST sends the cookie lumuss=abc, which PostSendsTheParamsAndTheCookies reads back on
    // the server side.
    AsyncHttpRequest(&caller, kPostId, server_.baseUrl() + path, params, {{"lumuss", "abc"}}, true);
    EXPECT_TRUE(caller.waitForAnswers(1));
    EXPECT_TRUE(waitUntilHandlersFreed());  // the core frees the handler after the answer...
    auto answers = caller.answers();
    EXPECT_EQ(answers.size(), 1u);          // ...so nothing more can come
    // The log lines are kept so that the calling test can check the line that went with this
    // answer.
    lastLogs_ = caller.logs();
    return answers.empty() ? RecordingCaller::Answer{} : answers[0];
  }

  // The core's failure (code 7) with the message, given to a handler that keeps the caller's event and sends
  // nothing: the caller has its one answer and log line then.
  static void failWith(RecordingCaller& caller, const std::string& message) {
    LumHttpHandler handler(kPostId, "H");
    // The qualified call runs only the base request, which keeps the event and sends nothing. The
    // empty URL and params are therefore never used.
    handler.LumHttpHandler::request(&caller, "", "", {}, true);
    // Code 7 and the message go straight into the failure path, with no network involved.
    handler.onHttpFailed(7, message);
    ASSERT_EQ(caller.answers().size(), 1u);
  }

  Server server_;
  std::vector<std::string> lastLogs_;
};

TEST_F(HttpAgentAnswers, TheAnswerTable) {
  struct Case {
    std::string name;
    std::string body;
    std::string contentType;
    int errNo;
    std::string data;  // "@parser" stands for the parser's own error text
  };
  // These are the texts of kTextRetry and of POCO's InvalidAccessException. errorNumber throws the
  // latter for a missing or null "errNo".
  const std::string retry = "网络错误，请重试";
  const std::string empty = "Invalid access: Can not convert empty value.";
  // Example traces: "no errNo" fails isSuccess, and errorNumber then throws on the empty Var,
  // giving -3 with the empty text. "errNo not a number" is a boolean and gives the
  // BadCastException text. "server error without errstr" answers the whole body.
  const Case cases[] = {
      {"string data", R"({"errNo":0,"data":"plain text"})", "application/json", 0, "plain text"},
      {"number data", R"({"errNo":0,"data":42})", "application/json", 0, "42"},
      {"boolean data", R"({"errNo":0,"data":true})", "application/json", 0, "true"},
      {"array data", R"({"errNo":0,"data":[1,"a/b"]})", "application/json", 0, "[\n  1,\n  \"a\\/b\"\n]"},
      {"errNo as text", R"({"errNo":"0","data":"ok"})", "application/json; charset=utf-8", 0, "ok"},
      {"server error with errstr", R"({"errNo":5,"errstr":"没有权限"})", "application/json", 5, "没有权限"},
      {"server error without errstr", R"({"errNo":5,"data":1})", "application/json", 5, R"({"errNo":5,"data":1})"},
      {"server error as text", R"({"errNo":"99","errstr":"elsewhere"})", "application/json", 99, "elsewhere"},
      {"success without data", R"({"errNo":0})", "application/json", -3, empty},
      {"success with null data", R"({"errNo":0,"data":null})", "application/json", -3, empty},
      {"no errNo", R"({"data":1})", "application/json", -3, empty},
      {"empty object", R"({})", "application/json", -3, empty},
      {"null errNo", R"({"errNo":null})", "application/json", -3, empty},
      {"errNo not a number", R"({"errNo":true})", "application/json", -3, "Bad cast exception: errNo is not a number"},
      // A JavaScript service's mark and texts cut inside an emoji are read, with U+FFFD for the cut.
      {"a byte-order mark", "\xEF\xBB\xBF{\"errNo\":0,\"data\":\"ok\"}", "application/json", 0, "ok"},
      {"a text cut inside an emoji", R"({"errNo":0,"data":"cut \ud83d"})", "application/json", 0, "cut \xEF\xBF\xBD"},
      {"errstr cut inside an emoji", R"({"errNo":7,"errstr":"\ud83d\ude00\ud83d"})", "application/json", 7,
       "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
      // ... but not where U+FFFD for the cuts would make two keys one and a member would be lost.
      {"keys cut inside different emojis", R"({"errNo":0,"data":{"seat\ud83d":1,"seat\ud83e":2}})", "application/json",
       -2, "JSON Exception: two keys of one object become one when unpaired surrogates are read as U+FFFD"},
      {"an integer beyond 64 bits", R"({"errNo":0,"data":123456789012345678901})", "application/json", -2, "@parser"},
      {"not JSON", "<html>busy</html>", "application/json", -2, "@parser"},
      {"empty body", "", "application/json", -2, "@parser"},
      {"not JSON content", R"({"errNo":0,"data":"fine"})", "text/html", -4, retry},
      {"no content type", R"({"errNo":0,"data":"fine"})", "", -4, retry},
  };
  int n = 0;
  // Each case gets its own path and content type, so one server start serves the whole table.
  for (const Case& c : cases) server_.respond("POST", "/case" + std::to_string(n++), Response::text(c.body, c.contentType));
  // A JSON array is valid JSON, but it cannot be extracted as an object, so it lands in the -3
  // branch with a bad cast.
  server_.respond("POST", "/array", Response::json("[1]"));
  server_.start();

  // n is reset so that the second loop asks the same /caseN paths in the same order.
  n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = post("/case" + std::to_string(n++));
    EXPECT_EQ(answer.handlerId, kPostId);
    EXPECT_EQ(answer.errNo, c.errNo);
    // An "@parser" case is compared against the parser's error for the very same body.
    EXPECT_EQ(answer.data, c.data == "@parser" ? parserError(c.body) : c.data);
  }
  auto array = post("/array");
  EXPECT_EQ(array.errNo, -3);
  EXPECT_NE(array.data.find("Bad cast"), std::string::npos) << array.data;
}

TEST_F(HttpAgentAnswers, AnObjectDataGainsTheTimeAndTheUrl) {
  // The body's own "apiUrl" must be overwritten by the request URL.
  server_.respond("POST", "/room/attendroom",
                  Response::json(R"({"errNo":0,"data":{"n":1,"apiUrl":"replaced","tips":"a/b"}})"));
  server_.start();
  auto answer = post("/room/attendroom");
  ASSERT_EQ(answer.errNo, 0);
  std::smatch match;
  // The elapsed milliseconds vary from run to run, so they are captured here and reused in the
  // expected texts.
  ASSERT_TRUE(std::regex_search(answer.data, match, std::regex("\"apiTimes\" : \"([0-9]+)\""))) << answer.data;
  std::string url = server_.baseUrl() + "/room/attendroom";
  // The indented JSON writes every '/' as "\/", so the URL is expected in that escaped form.
  std::string escapedUrl = std::regex_replace(url, std::regex("/"), "\\/");
  // The expected text lists the members in key order, which is not the body's order. "apiTimes" is
  // a string, not a number.
  EXPECT_EQ(answer.data, "{\n"
                         "  \"apiTimes\" : \"" + match[1].str() + "\",\n"
                         "  \"apiUrl\" : \"" + escapedUrl + "\",\n"
                         "  \"n\" : 1,\n"
                         "  \"tips\" : \"a\\/b\"\n"
                         "}");
  ASSERT_FALSE(lastLogs_.empty());
  // rfind at position 0 is a starts-with check on the log line.
  EXPECT_EQ(lastLogs_[0].rfind("0|LUM_HTTP_ID_ATTEND_ROOM url:" + url + ", ret:", 0), 0u) << lastLogs_[0];
  // The log's ", times:" carries the same elapsed value as apiTimes.
  EXPECT_NE(lastLogs_[0].find(", times:" + match[1].str() + "\n"), std::string::npos) << lastLogs_[0];
}

TEST_F(HttpAgentAnswers, LogLinesOfTheTableAndNoSecretsInThem) {
  server_.respond("POST", "/notjson", Response::text("{}", "text/plain"));
  server_.respond("POST", "/syntax", Response::json("{oops"));
  // "{}" parses but has no errNo, so it takes the -3 note, just as "{oops" takes -2.
  server_.respond("POST", "/other", Response::json("{}"));
  server_.respond("POST", "/roominit",
                  Response::json(R"({"errNo":0,"data":{"token":"0123456789abcdef","appSign":"s1gn-value","nick":"Ann"}})"));
  server_.start();

  post("/notjson");
  EXPECT_EQ(lastLogs_.back(), "0|LUM_HTTP_ID_ATTEND_ROOM not found json\n");
  post("/syntax");
  EXPECT_EQ(lastLogs_.back(), "0|LUM_HTTP_ID_ATTEND_ROOM json error 2\n");
  post("/other");
  EXPECT_EQ(lastLogs_.back(), "0|LUM_HTTP_ID_ATTEND_ROOM json error 3\n");

  auto answer = post("/roominit");
  // The caller gets the value unmasked; only the log line is masked.
  EXPECT_NE(answer.data.find("0123456789abcdef"), std::string::npos);  // the caller gets the real data
  ASSERT_EQ(lastLogs_.size(), 1u);
  // In the log, a token keeps its first four characters followed by "****", an appSign value does
  // not appear at all, and an ordinary field stays as it is.
  EXPECT_EQ(lastLogs_[0].find("0123456789abcdef"), std::string::npos) << lastLogs_[0];
  EXPECT_EQ(lastLogs_[0].find("s1gn-value"), std::string::npos) << lastLogs_[0];
  EXPECT_NE(lastLogs_[0].find(R"("token":"0123****")"), std::string::npos) << lastLogs_[0];
  EXPECT_NE(lastLogs_[0].find(R"("nick":"Ann")"), std::string::npos) << lastLogs_[0];
}

// Each outside text of a log line (the URL, the body, the core's failure message and its own lines) is
// masked on its own before the line is put together: a body cut inside a secret's string keeps the line's
// ", times:N", and a URL cut before its user information's '@' shows no password. Before, only the body
// was masked here, and the URL, the failure message and the core's lines came as they were.
TEST_F(HttpAgentAnswers, EachOutsideTextOfALogLineIsMaskedOnItsOwn) {
  enum class Call { Success, Failure, CoreLine };
  struct Case {
    const char* name;
    Call call;
    std::string url;   // a success's URL
    std::string text;  // the body, the failure message or the core's line
    std::string line;  // as logged; a success's line then has ", times:" and the elapsed milliseconds
  };
  // "56789" lies past the first four characters that the mask keeps, so finding it in any line
  // means that an unmasked tail leaked through.
  const std::string secret = "0123456789abcdefXYZ";
  const Case cases[] = {
      {"a sign in the URL", Call::Success, "http://h/p?uid=1&sign=" + secret, R"({"errNo":0,"data":"x"})",
       R"(0|H url:http://h/p?uid=1&sign=0123****, ret:{"errNo":0,"data":"x"})"},
      {"a URL's password", Call::Success, "http://u:" + secret + "@h/p", R"({"errNo":0,"data":"x"})",
       R"(0|H url:http://u:0123****@h/p, ret:{"errNo":0,"data":"x"})"},
      {"a body cut inside a token", Call::Success, "http://h/p", R"({"errNo":0,"data":{"token":")" + secret,
       R"(0|H url:http://h/p, ret:{"errNo":0,"data":{"token":"0123****)"},
      {"a body cut inside a carried token", Call::Success, "http://h/p",
       R"({"errNo":0,"data":"{\"token\":\")" + secret,
       R"(0|H url:http://h/p, ret:{"errNo":0,"data":"{\"token\":\"0123****)"},
      {"a body cut before a URL's at sign", Call::Success, "http://h/p",
       R"({"errNo":0,"data":{"url":"https://alice:)" + secret,
       R"(0|H url:http://h/p, ret:{"errNo":0,"data":{"url":"https://alice:0123****)"},
      {"a failure naming a token", Call::Failure, "", "Bad reply: token=" + secret,
       "0|H 网络错误，请检查网络 (7, Bad reply: token=0123****)"},
      {"a redirect with a password and a sign", Call::CoreLine, "",
       "redirected to https://u:" + secret + "@h/x?sign=" + secret,
       "0|H redirected to https://u:0123****@h/x?sign=0123****"},
      {"a redirect cut before its at sign", Call::CoreLine, "", "redirected to https://u:" + secret + "[...]",
       "0|H redirected to https://u:0123****"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCaller caller;
    LumHttpHandler handler(kPostId, "H");
    handler.LumHttpHandler::request(&caller, "", "", {}, true);
    switch (c.call) {
      // Success is driven directly, with 0 ms elapsed and a JSON content type, so no server is
      // needed.
      case Call::Success: handler.onHttpSuccess(c.url, c.text, 0, "application/json"); break;
      case Call::Failure: handler.onHttpFailed(7, c.text); break;
      case Call::CoreLine: handler.onHttpLog(c.text); break;
    }
    const std::vector<std::string> logs = caller.logs();
    const std::string line = logs.empty() ? "" : logs[0];
    EXPECT_EQ(line.find("56789"), std::string::npos) << line;
    if (c.call != Call::Success) {
      EXPECT_EQ(line, c.line);
    } else if (line.rfind(c.line + ", times:", 0) != 0) {
      ADD_FAILURE() << "not the line with its elapsed time: " << line;
    } else {
      // The 8 skips the ", times:" text, which is eight characters, leaving the digits and the
      // newline.
      const std::string elapsed = line.substr(c.line.size() + 8);
      // The minimum of two is at least one digit plus the trailing '\n'.
      EXPECT_GE(elapsed.size(), 2u) << line;
      EXPECT_EQ(elapsed.back(), '\n') << line;
      EXPECT_TRUE(std::all_of(elapsed.begin(), elapsed.end() - 1, [](char d) { return d >= '0' && d <= '9'; }))
          << line;
    }
  }
}

TEST_F(HttpAgentAnswers, TransportFailures) {
  server_.respond("POST", "/stall", [] {
    Response stall;
    stall.stall = true;
    return stall;
  }());
  server_.respond("POST", "/broken", Response::text("down", "text/plain", 500));
  server_.start();
  // A server that is started and then stopped leaves a local port that no one listens on, so a
  // request to it is refused.
  Server closed;
  closed.start();
  const std::string refused = closed.baseUrl();
  closed.stop();

  // A 300 ms receive limit makes the stalled reply time out quickly. It is set back to 0 before
  // the checks, so later requests do not keep the short limit.
  GetAsyncHttpNetwork()->setMaxReceiveTimeout(300);
  auto timeout = post("/stall");
  GetAsyncHttpNetwork()->setMaxReceiveTimeout(0);
  EXPECT_EQ(timeout.errNo, -4);
  EXPECT_EQ(timeout.data, "连接超时，请检查网络");
  // The time-out log shows the core's code 2 and its message.
  EXPECT_EQ(lastLogs_.back(), "0|LUM_HTTP_ID_ATTEND_ROOM 连接超时，请检查网络 (2, Timeout)");

  auto status = post("/broken");
  EXPECT_EQ(status.errNo, -4);
  EXPECT_EQ(status.data, "网络错误，请检查网络");
  // A 500 reply is a transport failure, logged with its status and reason, and the body "down" is
  // not read as a reply.
  EXPECT_EQ(lastLogs_.back(), "0|LUM_HTTP_ID_ATTEND_ROOM 网络错误，请检查网络 (500, Internal Server Error)");

  RecordingCaller caller;
  AsyncHttpRequest(&caller, kPostId, refused + "/x", "{}", {}, true);
  ASSERT_TRUE(caller.waitForAnswers(1));
  EXPECT_EQ(caller.answers()[0].errNo, -4);
  EXPECT_EQ(caller.answers()[0].data, "网络错误，请检查网络");
  // Code 1 marks the refused connection. The message after it varies by platform, so only the
  // prefix is checked.
  EXPECT_EQ(caller.logs().back().rfind("0|LUM_HTTP_ID_ATTEND_ROOM 网络错误，请检查网络 (1, ", 0), 0u);
}

TEST_F(HttpAgentAnswers, OnlyAnExactTimeoutMessageReadsAsATimeOut) {
  struct Case {
    std::string message;
    std::string text;
  };
  // Only the exact message "Timeout" selects the time-out text. A different letter case or a
  // trailing space falls back to the general network text.
  const Case cases[] = {
      {"Timeout", "连接超时，请检查网络"},
      {"timeout", "网络错误，请检查网络"},
      {"Timeout ", "网络错误，请检查网络"},
      {"Connection refused", "网络错误，请检查网络"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RecordingCaller caller;
    ASSERT_NO_FATAL_FAILURE(failWith(caller, c.message));
    EXPECT_EQ(caller.answers()[0].errNo, -4);
    EXPECT_EQ(caller.answers()[0].data, c.text);
    EXPECT_EQ(caller.logs(), std::vector<std::string>{"0|H " + c.text + " (7, " + c.message + ")"});
  }
  // Without an event object nothing is called.
  LumHttpHandler silent(kPostId, "S");
  // A handler that was never given a request has no event, so neither call may reach a caller. A
  // success then returns 0.
  silent.onHttpFailed(2, "Timeout");
  EXPECT_EQ(silent.onHttpSuccess("u", "{}", 2, "application/json"), 0);
}

// The core's message in the failure's log line shows a peer's text without its control characters (C1
// ones too) and bad bytes, each a "?", and a long one cut at 1024 bytes; the answer's text stays the
// fixed one. Before, the line held the message as it came, ESC and BEL and 7,000 bytes of a field.
TEST_F(HttpAgentAnswers, TheFailureLineShowsTheMessagePrintable) {
  struct Case {
    const char* name;
    std::string message;
    std::string shown;
  };
  const Case cases[] = {
      {"escapes", "Bad\x1b[2J\x07", "Bad?[2J?"},
      {"C1 controls and bad bytes", "Bad\xc2\x85\xc2\x9b\xff\xfe", "Bad????"},
      {"characters", "\xe6\x97\xa0\xe6\x95\x88", "\xe6\x97\xa0\xe6\x95\x88"},
      {"long", std::string(5000, 'a'), std::string(1019, 'a') + "[...]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCaller caller;
    ASSERT_NO_FATAL_FAILURE(failWith(caller, c.message));
    EXPECT_EQ(caller.answers()[0].data, "网络错误，请检查网络");
    EXPECT_EQ(caller.logs(), std::vector<std::string>{"0|H 网络错误，请检查网络 (7, " + c.shown + ")"});
  }

  // Through the core: a malformed reply's length, and a status reason.
  const struct {
    const char* name;
    std::string reply;
    std::string line;
  } replies[] = {
      {"a length with escapes",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 5\x1b]0;pwned\x07\x1b[2J" +
           std::string(7000, 'x') + "\r\n\r\n{\"errNo\":0}",
       "(7, Syntax error: Not a valid integer: 5?]0;pwned??[2J" + std::string(969, 'x') + "[...])"},
      {"a reason with escapes", "HTTP/1.1 500 Bad\x1b[2J\x07\r\nContent-Length: 0\r\n\r\n", "(500, Bad?[2J?)"},
  };
  for (const auto& r : replies) {
    SCOPED_TRACE(r.name);
    devservice::TricklingEnd end({r.reply, ""});
    RecordingCaller caller;
    AsyncHttpRequest(&caller, kPostId, "http://127.0.0.1:" + std::to_string(end.port()) + "/x", "{}", {}, true);
    ASSERT_TRUE(caller.waitForAnswers(1));
    EXPECT_EQ(caller.answers()[0].errNo, -4);
    EXPECT_EQ(caller.answers()[0].data, "网络错误，请检查网络");
    // The handler is waited on until it is freed, so its log line is surely recorded before the
    // last line is read.
    ASSERT_TRUE(waitUntilHandlersFreed());
    EXPECT_EQ(caller.logs().back(), "0|LUM_HTTP_ID_ATTEND_ROOM 网络错误，请检查网络 " + r.line);
  }
}

TEST_F(HttpAgentAnswers, PostSendsTheParamsAndTheCookies) {
  server_.respond("POST", "/body", Response::json(R"({"errNo":0,"data":"ok"})"));
  server_.start();
  post("/body", R"({"liveId":7,"role":1})");
  auto seen = server_.requests("/body");
  ASSERT_EQ(seen.size(), 1u);
  // A POST sends the params text unchanged as the body.
  EXPECT_EQ(seen[0].body, R"({"liveId":7,"role":1})");
  EXPECT_EQ(seen[0].cookie("lumuss"), "abc");
}

TEST_F(HttpAgentAnswers, GetParametersAreEscaped) {
  server_.routePrefix("GET", "/p", [](const devservice::Request&) { return Response::json(R"({"errNo":0,"data":"ok"})"); });
  server_.start();
  struct Case {
    std::string url;
    std::string params;
    std::string query;  // as it reached the server
  };
  // The expected queries show the following: keys sorted, spaces as '+', reserved and UTF-8 bytes
  // percent-encoded, an existing query kept with the params appended after it, a fragment dropped,
  // and an empty object giving an empty query.
  const Case cases[] = {
      {"/p", R"({"b":"x y","a":1})", "a=1&b=x+y"},
      {"/p", R"({"q":"a&b=c#d","名":"值"})", "q=a%26b%3Dc%23d&%E5%90%8D=%E5%80%BC"},
      {"/p?k=v", R"({"a":true})", "k=v&a=true"},
      {"/p#top", R"({"a":"1"})", "a=1"},
      {"/p", R"({})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    // The requests are cleared so that requests() holds only this case's single request.
    server_.clearRequests();
    RecordingCaller caller;
    AsyncHttpRequest(&caller, kGetId, server_.baseUrl() + c.url, c.params, {}, true);
    ASSERT_TRUE(caller.waitForAnswers(1));
    EXPECT_EQ(caller.answers()[0].data, "ok");
    auto seen = server_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/p");
    EXPECT_EQ(seen[0].query, c.query);
  }
  EXPECT_TRUE(waitUntilHandlersFreed());
  server_.clearRequests();
  RecordingCaller caller;
  AsyncHttpRequest(&caller, kGetId, server_.baseUrl() + "/p", R"({"q":"a&b=c#d","名":"值"})", {}, true);
  ASSERT_TRUE(caller.waitForAnswers(1));
  // The server's decoding must give back the exact original values, including '&', '=', '#' and
  // the non-ASCII key.
  EXPECT_EQ(server_.requests()[0].queryValue("q"), "a&b=c#d");
  EXPECT_EQ(server_.requests()[0].queryValue("名"), "值");
}

TEST_F(HttpAgentAnswers, BadGetParametersSendNothing) {
  server_.routePrefix("", "/", [](const devservice::Request&) { return Response::json("{}"); });
  server_.start();
  // A non-object, a null value and text that is not JSON all fail before anything is sent. Each
  // gives one parse-error log line and no answer.
  for (const std::string params : {R"([1,2])", R"({"a":null})", "not json"}) {
    SCOPED_TRACE(params);
    RecordingCaller caller;
    AsyncHttpRequest(&caller, kGetId, server_.baseUrl() + "/p", params, {}, true);
    EXPECT_EQ(liveHandlers(), 0);  // the unsent handler is freed at once
    EXPECT_TRUE(caller.answers().empty());
    EXPECT_EQ(caller.logs(), std::vector<std::string>{"0|TEST_GET get request parse json error"});
  }
  RecordingCaller caller;
  // These two calls are expected to send nothing, answer nothing and log nothing, and to leave no
  // handler alive.
  AsyncHttpRequest(&caller, kOpenUrlId, server_.baseUrl() + "/p", "{}", {}, true);
  AsyncHttpRequest(&caller, 5555, server_.baseUrl() + "/p", "{}", {}, true);  // no handler registered
  EXPECT_EQ(liveHandlers(), 0);
  EXPECT_TRUE(caller.answers().empty());
  EXPECT_TRUE(caller.logs().empty());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(HttpAgentAnswers, ManyConcurrentRequestsEachGetOneAnswerAndFreeTheirHandler) {
  server_.respond("POST", "/fast", Response::json(R"({"errNo":0,"data":"fast"})"));
  server_.respond("POST", "/slow", [] {
    Response slow = Response::json(R"({"errNo":3,"errstr":"slow"})");
    // The 50 ms delay makes slow answers arrive after fast ones, so answers interleave across the
    // 40 handlers.
    slow.delayMs = 50;
    return slow;
  }());
  server_.start();
  RecordingCaller caller;
  const int count = 40;
  // Odd i go to /fast and even i go to /slow, so there are 20 of each.
  for (int i = 0; i < count; ++i) {
    AsyncHttpRequest(&caller, kPostId, server_.baseUrl() + (i % 2 ? "/fast" : "/slow"), "{}", {}, i % 3 == 0);
  }
  ASSERT_TRUE(caller.waitForAnswers(count));
  EXPECT_TRUE(waitUntilHandlersFreed());
  int fast = 0;
  int slow = 0;
  for (const auto& answer : caller.answers()) {
    // Each comparison adds 1 or 0, counting the answers that match on both errNo and data.
    fast += answer.errNo == 0 && answer.data == "fast";
    slow += answer.errNo == 3 && answer.data == "slow";
  }
  EXPECT_EQ(fast, count / 2);
  EXPECT_EQ(slow, count / 2);
  EXPECT_EQ(caller.answers().size(), static_cast<size_t>(count));
}

}  // namespace
