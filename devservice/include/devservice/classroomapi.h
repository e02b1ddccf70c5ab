#pragma once

#include "devservice/server.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The service's classroom API: POST of a compact JSON object under "/tidal-bayhall/..." with the common
// keys, answered with {"errNo":0,"data":...} or {"errNo":N,"errstr":...}. Every request stays in the
// server's request record; a request that is not a well-formed classroom request is answered with errNo 1
// and what is wrong with it.
namespace devservice {

// The API's paths, in the order the client's manager lists them.
const std::vector<std::string>& classroomApiPaths();

struct ClassroomReply {
  int errNo = 0;
  std::string errstr;      // sent with a non-zero errNo
  std::string data = "{}";  // JSON text of "data", sent with errNo 0
};

// The answers of the installed routes; change them at any time.
class ClassroomApi {
 public:
  ClassroomApi();

  void setReply(const std::string& path, ClassroomReply reply);
  ClassroomReply reply(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, ClassroomReply> replies_;
};

// Routes every path of classroomApiPaths() on server. Later routes on the same paths (a stall, an error
// status) take precedence.
std::shared_ptr<ClassroomApi> installClassroomApi(Server& server);

// "" when the request is a well-formed classroom request, else what is wrong: a POST with a JSON content
// type whose body is one compact JSON object, members in name order, holding the common keys "timeStamp"
// (a whole number), "vc" (a whole number), "version" (a text), "os" ("windows"), "platformType" (2) and
// "mac" (a text).
std::string checkClassroomRequest(const Request& request);

}  // namespace devservice
