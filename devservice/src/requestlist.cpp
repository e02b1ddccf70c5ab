/*
 * Adds a route that lists the server's recorded requests as JSON. The path query parameter, when
 * given, keeps only requests for that path, and the listing route's own requests are always left
 * out. Each entry carries method, path, query, cookies and body size. The body appears as text
 * when its content type looks textual, and in base64 otherwise.
 */
#include "devservice/requestlist.h"
#include "wiretext.h"

#include "devservice/server.h"

#include <Poco/Base64Encoder.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

#include <sstream>

namespace devservice {

namespace {

// A missing content type counts as textual, as does any type mentioning json, text/ or
// x-www-form-urlencoded.
bool textual(const Request& request) {
  const std::string type = request.header("Content-Type");
  return type.empty() || type.find("json") != std::string::npos || type.find("text/") != std::string::npos ||
         type.find("x-www-form-urlencoded") != std::string::npos;
}

Poco::JSON::Object::Ptr entryOf(const Request& request) {
  Poco::JSON::Object::Ptr entry = new Poco::JSON::Object;
  entry->set("method", request.method);
  entry->set("path", request.path);
  entry->set("query", request.query);
  Poco::JSON::Object::Ptr cookies = new Poco::JSON::Object;
  for (const auto& [name, value] : request.cookies) cookies->set(name, value);
  entry->set("cookies", cookies);
  entry->set("bodySize", static_cast<Poco::UInt64>(request.body.size()));
  if (textual(request))
    entry->set("body", request.body);
  else
    entry->set("bodyBase64", base64Of(request.body));
  return entry;
}

}  // namespace

void installRequestList(Server& server) {
  // The handler keeps a reference to server, so the server must outlive its routes.
  server.route("GET", kRequestListPath, [&server](const Request& listing) {
    const std::string path = listing.queryValue("path");
    Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
    for (const Request& request : path.empty() ? server.requests() : server.requests(path)) {
      if (request.path != kRequestListPath) list->add(entryOf(request));
    }
    Poco::JSON::Object::Ptr data = new Poco::JSON::Object;
    data->set("requests", list);
    Poco::JSON::Object body;
    body.set("errNo", 0);
    body.set("data", data);
    std::ostringstream text;
    body.stringify(text);
    return Response::json(text.str());
  });
}

}  // namespace devservice
