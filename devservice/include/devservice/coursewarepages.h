#pragma once

#include "devservice/server.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A courseware page and the video player page for the classroom's page tests. Both pages run one driver
// script: it listens to the page events the classroom sends, takes the bridge calls it is to make from
// the service (each page polls its own queue), and posts every event, callback and call result it sees to
// a recording route as one JSON text:
//   {"kind":"event","name":N,"data":{...}}       a page event and its data
//   {"kind":"callback","name":N,"data":{...}}    the answer to a callMethod with a callback
//   {"kind":"called","name":N,"result":bool}     a call was made; result is what the script object said
//   {"kind":"fetch","name":N,"status":S,"body":B} a resource the courseware page fetched at start
//   {"kind":"ready","name":"courseware"|"player"}  the driver is listening and about to poll
// Calls are JSON texts: {"via":"callMethod","name":N,"arg":"<JSON text>","callback":true} (arg and
// callback optional), {"via":"invokeMethod","name":N,"args":[...]}, {"listen":N} to add a listener, or
// {"reload":true} to load the page again (its driver then starts afresh and posts "ready" again).
// GET "/coursewarepage/record" lists the records so far as a JSON array of their texts, for callers that
// run the service as a program.
namespace devservice {

// The pages' paths on the server.
inline constexpr const char* kCoursewarePagePath = "/coursewarepage/index.html";
inline constexpr const char* kVideoPlayerPagePath = "/tidal-bayhall/view/common/playVideo";

class CoursewarePages {
 public:
  enum class Page { Courseware, Player };

  CoursewarePages() = default;

  // The next call the page makes.
  void addCall(Page page, const std::string& callJson);
  // Everything the pages posted so far, in arrival order.
  std::vector<std::string> records() const;
  // Waits until at least count records arrived; false at the time-out.
  bool waitForRecords(size_t count, std::chrono::milliseconds timeout) const;

  // The local files the courseware rules should serve instead of the network ("a/b.js",
  // "cw_index.html", "img.png" under folder); their contents start with "local ".
  static void writeLocalFiles(const std::string& folder);
  // The page of the same names on the server answers with bodies that start with "network ".

  // Used by the routes.
  Response takeCalls(Page page);
  void record(const std::string& body);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<Page, std::deque<std::string>> calls_;
  std::vector<std::string> records_;
};

// Routes the courseware page ("/coursewarepage/..."), the player page and their queues on server.
std::shared_ptr<CoursewarePages> installCoursewarePages(Server& server);

}  // namespace devservice
