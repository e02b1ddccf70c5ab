#include "logshipper.h"

#include "platform/jsonobject.h"
#include "platform/paths.h"
#include "platform/registrykey.h"
#include "platform/sigpipe.h"
#include "platform/textconv.h"
#include "platform/tlsclient.h"

#include <Poco/JSON/Object.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

constexpr int kTimeoutSeconds = 10;

// The folder out of ` "<folder>"`: blanks around it and one pair of quotes go.
std::string folderOf(const std::wstring& commandLine) {
  std::string text = platform::wideToUtf8(commandLine);
  size_t start = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  if (start == std::string::npos) return std::string();
  text = text.substr(start, end - start + 1);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

// Batch files are named by a GUID in braces; partial files and anything else stay.
bool isBatchFileName(const std::string& name) {
  if (name.size() != 38 || name.front() != '{' || name.back() != '}') return false;
  return std::all_of(name.begin() + 1, name.end() - 1,
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == '-'; });
}

bool readFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool accepted(int status, const std::string& body) {
  if (status != 200) return false;
  try {
    const auto reply = platform::parseJsonObject(body);
    return reply && reply->has("errNo") && reply->getValue<int>("errNo") == 0;
  } catch (...) {
    return false;
  }
}

bool upload(const std::string& host, const std::string& fileName, const std::string& body) {
  platform::SigpipeBlock writesMayFail;  // a service that closes early fails a write, not the host program
  try {
    Poco::URI uri(host);
    uri.setPath(uri.getPath() + kBatchUploadPath);
    uri.addQueryParameter("file", fileName);
    auto session = platform::openClientSession(uri, kTimeoutSeconds);
    if (!session) return false;
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, uri.getPathAndQuery(),
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    request.setContentType("application/json");
    request.setContentLength64(static_cast<Poco::Int64>(body.size()));
    session->sendRequest(request) << body;
    Poco::Net::HTTPResponse response;
    std::string reply;
    Poco::StreamCopier::copyToString(session->receiveResponse(response), reply);
    return accepted(response.getStatus(), reply);
  } catch (...) {
    return false;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int EntryPoint(void*, void*, const wchar_t* commandLine, int) {
  try {
    const std::string folder = folderOf(commandLine ? commandLine : L"");
    std::string host;
    if (!platform::readRegistryText("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass", "apphost", host) || host.empty()) {
      return 2;
    }
    while (!host.empty() && host.back() == '/') host.pop_back();
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      std::error_code ignored;
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file(ignored) && isBatchFileName(name)) names.push_back(name);
    }
    if (error || folder.empty()) return 3;
    std::sort(names.begin(), names.end());
    int failures = 0;
    for (const auto& name : names) {
      const std::string path = platform::joinPath(folder, name);
      std::string body;
      if (readFile(path, body) && upload(host, name, body)) {
        std::filesystem::remove(path, error);
      } else {
        ++failures;
      }
    }
    return failures ? 1 : 0;
  } catch (...) {
    return 3;
  }
}
