#pragma once

#include <string>
#include <vector>

namespace devservice {

class Server;

// The service's log-folder upload: the credentials request, the storage end that takes the archive by
// PUT, and the report of a finished upload. What each received is in the server's request record under
// the paths below.
struct LogUploadOptions {
  int errNo = 0;
  std::string errstr = "success";
  // The header texts handed to the uploader; the first is the storage's request line.
  std::vector<std::string> header = {"PUT /loginfo/storage HTTP/1.1", "Content-Type: application/zip"};
  std::string uploadUrl;  // empty: this server's storage end
  std::string uploadQuery;  // added to this server's storage end after "?" (a pre-signed address's query)
  std::string fileName = "loginfo/archive.zip";
  // When set, a credentials request without this "LUMUSS" cookie is refused (errNo 401).
  std::string requiredCookie;
};

constexpr const char* kLogHeaderPath = "/tidal-bayhall/loginfo/getheader";
constexpr const char* kLogStoragePath = "/loginfo/storage";
constexpr const char* kLogReportPath = "/tidal-bayhall/loginfo/loguploadnew";

// Installs the three routes. Later routes on the same paths (a stall, an error status) take precedence.
void installLogUpload(Server& server, const LogUploadOptions& options = {});

}  // namespace devservice
