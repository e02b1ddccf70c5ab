/*
 * Installs a log-upload exchange on a Server. A GET hands out header lines, an upload URL and a
 * file name from the options, a PUT accepts and discards the upload, and a GET report always
 * answers success. The JSON answers share one errNo/errstr/data envelope, built by reply.
 */
#include "devservice/logupload.h"

#include "devservice/server.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Stringifier.h>

#include <sstream>

namespace devservice {
namespace {

std::string reply(int errNo, const std::string& errstr, const Poco::JSON::Object::Ptr& data) {
  Poco::JSON::Object root;
  root.set("errNo", errNo);
  root.set("errstr", errstr);
  root.set("data", data);
  std::ostringstream text;
  root.stringify(text);
  return text.str();
}

}  // namespace

void installLogUpload(Server& server, const LogUploadOptions& options) {
  Server* self = &server;
  server.route("GET", kLogHeaderPath, [self, options](const Request& request) {
    // An empty requiredCookie turns the login check off.
    if (!options.requiredCookie.empty() && request.cookie("LUMUSS") != options.requiredCookie) {
      return Response::json(reply(401, "not logged in", new Poco::JSON::Object));
    }
    Poco::JSON::Object::Ptr data = new Poco::JSON::Object;
    Poco::JSON::Array::Ptr header = new Poco::JSON::Array;
    for (const auto& text : options.header) header->add(text);
    data->set("header", header);
    // Without an explicit uploadUrl, the upload goes to this server's own storage route, with
    // uploadQuery appended after a question mark when it is set.
    std::string storage = self->baseUrl() + kLogStoragePath;
    if (!options.uploadQuery.empty()) storage += "?" + options.uploadQuery;
    data->set("uploadUrl", options.uploadUrl.empty() ? storage : options.uploadUrl);
    data->set("fileName", options.fileName);
    return Response::json(reply(options.errNo, options.errstr, data));
  });
  server.route("PUT", kLogStoragePath, [](const Request&) { return Response::text("", "text/plain"); });
  server.route("GET", kLogReportPath, [](const Request&) {
    return Response::json(reply(0, "success", new Poco::JSON::Object));
  });
}

}  // namespace devservice
