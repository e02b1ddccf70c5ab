#pragma once

#include "devservice/server.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The launcher's pages: the login page and the student page (lesson list, device test, download and
// unpacking progress). Both speak to the launcher through the script object "QCefClient" (callMethod,
// addEventListener), post every page event they receive to "/devservice/pageevents" and take actions
// from "/devservice/pagescript", so a test, or someone driving the service program, can have them log in
// and open a lesson on their own. Records are JSON texts:
//   {"page":P,"kind":"event","name":N,"data":{...}}   a page event and its data
//   {"page":P,"kind":"called","name":N,"result":bool} a call was made; result is what the script object said
//   {"page":P,"kind":"ready"}                        the page's script runs
//   {"page":"student","kind":"phase","text":T}       the student page's status line changed to T (back
//                                                    to "等待" whenever the launcher reloads the page)
// Actions are JSON texts: {"action":"login","cookie":C} (the login page hands the cookie over, the student
// page follows once the launcher set it), {"action":"open","liveId":N,"uid":U} (opens the lesson),
// {"action":"call","name":N,"arg":{...}} (callMethod; arg optional: a call without argument),
// {"action":"invoke","name":N,"args":[...]} (invokeMethod with those arguments), {"action":"listen",
// "name":N} (one more event name to report).
namespace devservice {

inline constexpr const char* kLobbyLoginPagePath = "/tidal-bayhall/view/login";
inline constexpr const char* kLobbyStudentPagePath = "/tidal-bayhall/view/student";

class LobbyPages {
 public:
  // The next action a page takes.
  void addAction(const std::string& actionJson);
  // Everything the pages posted so far, in arrival order.
  std::vector<std::string> records() const;
  // Waits until a record satisfies the condition; false at the time-out.
  bool waitFor(const std::function<bool(const std::string&)>& condition, std::chrono::milliseconds timeout) const;
  void clearRecords();

  // Used by the routes.
  Response takeActions();
  void record(const std::string& body);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<std::string> actions_;
  std::vector<std::string> records_;
};

// Routes the two pages, "/devservice/pagescript" (POST adds an action, GET is the pages' poll) and
// "/devservice/pageevents" (POST records, GET lists the records as a JSON array) on server.
std::shared_ptr<LobbyPages> installLobbyPages(Server& server);

}  // namespace devservice
