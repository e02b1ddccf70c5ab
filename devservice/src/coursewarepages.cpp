/*
 * Serves two test pages, a courseware page and a video player page, and a shared driver script
 * that links the client's script object to the service. A test queues JSON calls per page with
 * addCall. The page's long poll of /coursewarepage/calls drains them through takeCalls and runs
 * them in order. The page posts one record per event, call, callback, fetch or ready to
 * /coursewarepage/record, and records and waitForRecords let the test read or await them. One
 * mutex guards both call queues and the record list, and one condition variable wakes pollers and
 * waiters on any change.
 */
#include "devservice/coursewarepages.h"

#include <Poco/JSON/Stringifier.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace devservice {

namespace {

// How long a poll for calls waits for one before it answers with none.
constexpr std::chrono::milliseconds kCoursewarePollWait{400};

// Any path containing playVideo makes the page the player; any other path makes it the courseware
// page. Calls in a batch run one at a time, and polling resumes only after the whole batch; a
// failed poll retries after 100 ms. A reload call returns a promise that never settles, so no
// later call in its batch runs on the page being left. On the courseware page the three relative
// fetches finish before ready is posted, so their records come first.
const char kDriver[] = R"JS(
(function () {
  'use strict';
  var client = window.QCefClient;
  var page = location.pathname.indexOf('playVideo') >= 0 ? 'player' : 'courseware';
  var listening = {};
  // One record after the other, so that they arrive in the order the page saw them.
  var posted = Promise.resolve();
  function post(record) {
    var body = JSON.stringify(record);
    posted = posted.then(function () {
      return fetch('/coursewarepage/record', {method: 'POST', body: body});
    }).catch(function () {});
    return posted;
  }
  function plain(data) {
    var copy = {};
    if (data) Object.keys(data).forEach(function (key) { copy[key] = data[key]; });
    return copy;
  }
  function listen(name) {
    if (listening[name]) return;
    listening[name] = true;
    client.addEventListener(name, function (data) { post({kind: 'event', name: name, data: plain(data)}); });
  }
  ['jsH5NextPageRQ', 'jsH5PrevPageRQ', 'jsCommand', 'jsTeachingCmd', 'jsNecessarySettings', 'jsPetState',
   'jsOpenInteractiveQuestion', 'jsAddStudentBean', 'playEffectFinish', 'jsStageOffSuccess', 'jsSynchMessage',
   'jsInitQuestionPage', 'nativeCallWeb', 'pauseAudioAndVideo', 'jsMicrophoneVolume', 'jsRecordStop',
   'jsRenderHandWriting', 'jsPullImage', 'jsStudentState', 'moveDiv', 'jsVideoControl'].forEach(listen);
  function run(call) {
    if (call.listen) { listen(call.listen); return post({kind: 'called', name: call.listen, result: true}); }
    if (call.reload) { location.reload(); return new Promise(function () {}); }
    var result;
    if (call.via === 'invokeMethod') {
      result = client.invokeMethod.apply(client, [call.name].concat(call.args || []));
    } else {
      var args = [call.name];
      if (call.arg !== undefined) args.push(call.arg);
      if (call.callback) {
        args.push(function (data) { post({kind: 'callback', name: call.name, data: plain(data)}); });
      }
      result = client.callMethod.apply(client, args);
    }
    return post({kind: 'called', name: call.name, result: result});
  }
  function poll() {
    fetch('/coursewarepage/calls?page=' + page).then(function (reply) { return reply.json(); })
      .then(function (calls) {
        var chain = Promise.resolve();
        calls.forEach(function (call) { chain = chain.then(function () { return run(call); }); });
        return chain;
      })
      .then(poll, function () { setTimeout(poll, 100); });
  }
  function fetched(name, options) {
    return fetch(name, options || {}).then(function (reply) {
      return reply.text().then(function (body) {
        return post({kind: 'fetch', name: name, status: reply.status, body: body});
      });
    }, function () { return post({kind: 'fetch', name: name, status: 0, body: ''}); });
  }
  var start = Promise.resolve();
  if (page === 'courseware') {
    start = fetched('lib.js', {headers: {cw: 'a/b.js'}})
      .then(function () { return fetched('cw_index.html?x=1'); })
      .then(function () { return fetched('img.png'); });
  }
  start.then(function () { return post({kind: 'ready', name: page}); }).then(poll);
})();
)JS";

// main.js comes before the driver, so window.mainLoaded is already set when the driver runs.
const char kCoursewarePage[] = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>courseware</title>
<script src="main.js"></script>
<script src="/coursewarepage/driver.js"></script>
</head><body><div id="stage">courseware</div></body></html>
)HTML";

const char kPlayerPage[] = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>player</title>
<script src="/coursewarepage/driver.js"></script>
</head><body><video id="video"></video></body></html>
)HTML";

// Creates any missing folders first, then replaces the whole file in binary mode, so the bytes
// land exactly as given.
void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

// Calls wait per page until that page's next poll; notify_all wakes a poll already waiting in
// takeCalls.
void CoursewarePages::addCall(Page page, const std::string& callJson) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_[page].push_back(callJson);
  changed_.notify_all();
}

std::vector<std::string> CoursewarePages::records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

// Counts every record since start, not only new ones: after three records, waitForRecords(3, ...)
// returns true at once. It returns false when the timeout passes first.
bool CoursewarePages::waitForRecords(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return records_.size() >= count; });
}

// These contents start with local, while the network route answers with network, so a fetch
// record's body shows which side served it.
void CoursewarePages::writeLocalFiles(const std::string& folder) {
  const std::filesystem::path root(folder);
  writeFile(root / "a" / "b.js", "local a/b.js");
  writeFile(root / "cw_index.html", "local cw_index.html");
  writeFile(root / "img.png", "local img.png");
}

// Waits up to kCoursewarePollWait for a call, then answers with every queued call joined into one
// JSON array and empties the queue; with none, the answer is []. Texts are inserted as given, e.g.
// {"listen":"x"} and {"reload":true} become [{"listen":"x"},{"reload":true}]; body.size() > 1
// tells a later call from the first.
Response CoursewarePages::takeCalls(Page page) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, kCoursewarePollWait, [&] { return !calls_[page].empty(); });
  std::string body = "[";
  for (const std::string& call : calls_[page]) body += (body.size() > 1 ? "," : "") + call;
  calls_[page].clear();
  return Response::json(body + "]");
}

// notify_all wakes waitForRecords callers and also pollers, whose predicate just checks their own
// queue again.
void CoursewarePages::record(const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.push_back(body);
  changed_.notify_all();
}

std::shared_ptr<CoursewarePages> installCoursewarePages(Server& server) {
  auto pages = std::make_shared<CoursewarePages>();
  const auto text = [](const std::string& body, const char* type) {
    Response response = Response::text(body, type);
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
  };
  // Every other name under the prefix, such as lib.js or img.png from the driver's fetches, gets
  // network plus the name.
  server.routePrefix("GET", "/coursewarepage/", [text](const Request& request) {
    const std::string name = request.path.substr(std::string("/coursewarepage/").size());
    if (name == "index.html") return text(kCoursewarePage, "text/html; charset=utf-8");
    if (name == "driver.js") return text(kDriver, "application/javascript");
    if (name == "main.js") return text("window.mainLoaded = true;", "application/javascript");
    return text("network " + name, "text/plain");  // what the courseware rules should have served locally
  });
  // Any page value other than player, including none, drains the courseware queue.
  server.route("GET", "/coursewarepage/calls", [pages](const Request& request) {
    return pages->takeCalls(request.queryValue("page") == "player" ? CoursewarePages::Page::Player
                                                                     : CoursewarePages::Page::Courseware);
  });
  // The body is stored as posted, with no check of its form.
  server.route("POST", "/coursewarepage/record", [pages](const Request& request) {
    pages->record(request.body);
    return Response::json("{}");
  });
  // Each record as the text the page posted: whatever a page sends, the listing stays one JSON array.
  server.route("GET", "/coursewarepage/record", [pages](const Request&) {
    // formatString writes each record as a JSON string literal, so the text {"kind":"ready"} is
    // listed as "{\"kind\":\"ready\"}".
    std::ostringstream body;
    body << '[';
    bool first = true;
    for (const std::string& record : pages->records()) {
      if (!first) body << ',';
      first = false;
      Poco::JSON::Stringifier::formatString(record, body);
    }
    body << ']';
    return Response::json(body.str());
  });
  // The driver treats this page as the player only when kVideoPlayerPagePath contains playVideo.
  server.route("GET", kVideoPlayerPagePath, [text](const Request&) {
    return text(kPlayerPage, "text/html; charset=utf-8");
  });
  return pages;
}

}  // namespace devservice
