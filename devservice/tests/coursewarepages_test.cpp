// The classroom's test pages: what each route serves, the per-page call queues and the record.
#include "devservice/coursewarepages.h"
#include "devservice/server.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using devservice::CoursewarePages;

// Joins the status and body as "status body", so each route's outcome is one comparison, e.g. "200
// []".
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

TEST(CoursewarePages, ThePagesLoadTheDriverAndTheQueuesAreKeptPerPage) {
  devservice::Server server;
  const auto pages = devservice::installCoursewarePages(server);
  server.start();

  // The page must load both main.js and the driver script, and the video player page must load the
  // driver too.
  const std::string page = fetch(server, "GET", devservice::kCoursewarePagePath);
  EXPECT_NE(page.find("<script src=\"main.js\">"), std::string::npos);
  EXPECT_NE(page.find("/coursewarepage/driver.js"), std::string::npos);
  EXPECT_NE(fetch(server, "GET", "/tidal-bayhall/view/common/playVideo?role=0&url=v.mp4").find("driver.js"),
            std::string::npos);
  EXPECT_NE(fetch(server, "GET", "/coursewarepage/driver.js").find("QCefClient"), std::string::npos);
  // Files under /coursewarepage/ answer with fixed texts naming the file, with any query string
  // ignored. These differ from the "local" texts the second test writes to disk.
  EXPECT_EQ(fetch(server, "GET", "/coursewarepage/main.js"), "200 window.mainLoaded = true;");
  EXPECT_EQ(fetch(server, "GET", "/coursewarepage/cw_index.html?x=1"), "200 network cw_index.html");

  // Calls are queued per page. The courseware poll gets its two calls in the order they were
  // added, and the player poll gets only its own.
  pages->addCall(CoursewarePages::Page::Courseware, R"({"via":"callMethod","name":"a"})");
  pages->addCall(CoursewarePages::Page::Player, R"({"via":"callMethod","name":"onClose"})");
  pages->addCall(CoursewarePages::Page::Courseware, R"({"listen":"cb1"})");
  EXPECT_EQ(fetch(server, "GET", "/coursewarepage/calls?page=courseware"),
            R"(200 [{"via":"callMethod","name":"a"},{"listen":"cb1"}])");
  // A poll drains its page's queue, so asking again right away gives an empty array.
  EXPECT_EQ(fetch(server, "GET", "/coursewarepage/calls?page=courseware"), "200 []");  // after the poll's wait
  EXPECT_EQ(fetch(server, "GET", "/coursewarepage/calls?page=player"), R"(200 [{"via":"callMethod","name":"onClose"}])");

  // Record bodies are kept verbatim whether or not they are JSON, and a GET on the same path lists
  // them as JSON strings in arrival order.
  EXPECT_EQ(fetch(server, "POST", "/coursewarepage/record", R"({"kind":"ready"})"), "200 {}");
  // The POST was already answered, so the record is expected to be there without waiting any
  // longer.
  ASSERT_TRUE(pages->waitForRecords(1, std::chrono::milliseconds(1)));
  EXPECT_EQ(pages->records(), std::vector<std::string>{R"({"kind":"ready"})"});
  EXPECT_EQ(fetch(server, "POST", "/coursewarepage/record", "not \"json\""), "200 {}");
  EXPECT_EQ(fetch(server, "GET", "/coursewarepage/record"), R"(200 ["{\"kind\":\"ready\"}","not \"json\""])");
  server.stop();
}

TEST(CoursewarePages, TheLocalFilesDifferFromWhatTheNetworkServes) {
  // The process id keeps runs on the same machine apart; the folder is removed at the end.
  const auto folder = std::filesystem::temp_directory_path() / ("cwpages-" + std::to_string(::getpid()));
  CoursewarePages::writeLocalFiles(folder.string());
  // Each file written holds "local " followed by its relative path, including the nested a/b.js.
  for (const char* name : {"a/b.js", "cw_index.html", "img.png"}) {
    std::ifstream in(folder / name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, std::string("local ") + name);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
