// The launcher's pages on the service: what the routes serve, the action queue the pages poll and the
// record of page events.
#include "devservice/lobbypages.h"
#include "devservice/server.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

namespace {

// Opens a fresh session for every call and sets the content length to the body's size, which is
// zero for the default empty body. It reads the whole answer and joins the status and body with
// one space, so a test can compare "200 {}" in one string or just its first three characters.
std::string fetch(const devservice::Server& server, const std::string& method, const std::string& path,
                  const std::string& body = std::string()) {
  Poco::Net::HTTPClientSession session("127.0.0.1", server.port());
  Poco::Net::HTTPRequest request(method, path, Poco::Net::HTTPMessage::HTTP_1_1);
  request.setContentLength(static_cast<std::streamsize>(body.size()));
  session.sendRequest(request) << body;
  Poco::Net::HTTPResponse response;
  std::string text;
  Poco::StreamCopier::copyToString(session.receiveResponse(response), text);
  return std::to_string(response.getStatus()) + " " + text;
}

// Plain substring test, used for page and script text whose exact layout is not checked.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(LobbyPages, ThePagesSpeakToTheScriptObjectAndPollTheirActions) {
  devservice::Server server;
  // The pages are installed before start; the returned handle is kept for waitFor, records and
  // clearRecords further down.
  const auto pages = devservice::installLobbyPages(server);
  server.start();

  // The login page answers 200 and its text begins with a doctype, which is why the status and the
  // doctype are matched as one string.
  const std::string login = fetch(server, "GET", std::string(devservice::kLobbyLoginPagePath) + "?role=2&vn=2.0.6&vc=34");
  EXPECT_TRUE(contains(login, "200 <!DOCTYPE html>"));
  EXPECT_TRUE(contains(login, "lobby.call('onGetCookie'"));
  const std::string student = fetch(server, "GET", std::string(devservice::kLobbyStudentPagePath) + "?openDev=1");
  for (const char* part : {"onOpenLiveRoom", "onGetDeviceList", "onDeviceIdChange", "onCloseDeviceTest",
                           "<progress id=\"download\"", "/devservice/lobbypage.js"}) {
    EXPECT_TRUE(contains(student, part)) << part;
  }
  // The shared script the student page links to, which also names both service routes the pages
  // talk to.
  const std::string common = fetch(server, "GET", "/devservice/lobbypage.js");
  for (const char* part : {"window.QCefClient", "addEventListener", "/devservice/pageevents", "/devservice/pagescript",
                           "'jsZipFinished'", "'jsDownloadProgress'"}) {
    EXPECT_TRUE(contains(common, part)) << part;
  }

  // Each accepted action is answered with an empty JSON object and queued for the next poll.
  EXPECT_EQ(fetch(server, "POST", "/devservice/pagescript", R"({"action":"login","cookie":"c"})"), "200 {}");
  EXPECT_EQ(fetch(server, "POST", "/devservice/pagescript", R"({"action":"open","liveId":2002,"uid":1001})"), "200 {}");
  // Bodies that must be turned away: plain text, a JSON array, an object followed by trailing
  // text, and an empty page event. The failing body is printed beside the case.
  struct Refused {
    const char* path;
    const char* body;
  } refused[] = {{"/devservice/pagescript", "alert(1)"},
                 {"/devservice/pagescript", "[1,2]"},
                 {"/devservice/pagescript", R"({"action":"x"} trailing)"},
                 {"/devservice/pageevents", ""}};
  // Only the status is compared, because the refusal's text is not fixed here.
  for (const Refused& r : refused) EXPECT_EQ(fetch(server, "POST", r.path, r.body).substr(0, 3), "400") << r.body;
  // One poll returns every queued action as a JSON array in the order it was posted, and empties
  // the queue, so the next poll is empty.
  EXPECT_EQ(fetch(server, "GET", "/devservice/pagescript"),
            R"(200 [{"action":"login","cookie":"c"},{"action":"open","liveId":2002,"uid":1001}])");
  EXPECT_EQ(fetch(server, "GET", "/devservice/pagescript"), "200 []");  // after the poll's wait

  EXPECT_EQ(fetch(server, "POST", "/devservice/pageevents", R"({"page":"student","kind":"ready"})"), "200 {}");
  EXPECT_EQ(fetch(server, "POST", "/devservice/pageevents", R"({"page":"student","kind":"event","name":"jsZipStart","data":{}})"),
            "200 {}");
  // ASSERT so the count and listing below are skipped if the event never appears; waitFor applies
  // the predicate to each recorded page event's text.
  ASSERT_TRUE(pages->waitFor([](const std::string& r) { return contains(r, "jsZipStart"); }, std::chrono::milliseconds(1)));
  // The ready event and the named event, so two records.
  EXPECT_EQ(pages->records().size(), 2u);
  // The records come back in order, each as the body that was posted.
  EXPECT_EQ(fetch(server, "GET", "/devservice/pageevents"),
            R"(200 [{"page":"student","kind":"ready"},{"page":"student","kind":"event","name":"jsZipStart","data":{}}])");
  // Clearing only touches the event records; the action queue was already drained by the polls
  // above.
  pages->clearRecords();
  EXPECT_TRUE(pages->records().empty());
  server.stop();
}

}  // namespace
