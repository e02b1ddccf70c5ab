#include "logshipper.h"

#include "platform/finalresponse.h"
#include "platform/jsonobject.h"
#include "platform/paths.h"
#include "platform/registrykey.h"
#include "platform/sigpipe.h"
#include "platform/textconv.h"
#include "platform/tlsclient.h"
#include "platform/watchedsession.h"

#include <Poco/JSON/Object.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <vector>

namespace {

constexpr int kTimeoutSeconds = 10;
// Each batch's exchange as a whole, from the moment its connection stands: every wait is bounded by
// kTimeoutSeconds, but a service that sends its answer a byte now and then (or takes the batch so) would
// hold the run, and the batches after it, for ever. LOGSHIPPER_BATCH_TIMEOUT_MS sets it.
constexpr int kBatchTimeoutMs = 60000;
const char kBatchTimeoutVariable[] = "LOGSHIPPER_BATCH_TIMEOUT_MS";
// The service answers a batch with a short JSON text; an answer longer than this accepts nothing and is not
// read on.
constexpr size_t kLargestAnswer = 64 * 1024;

Poco::Timespan batchTimeout() {
  const char* text = std::getenv(kBatchTimeoutVariable);
  char* end = nullptr;
  const long value = text ? std::strtol(text, &end, 10) : 0;
  const bool given = text && *text && end && *end == '\0' && value > 0 && value <= 24L * 3600 * 1000;
  return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(given ? value : kBatchTimeoutMs) * 1000);
}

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

// The answer's body, when it is no longer than kLargestAnswer.
bool readAnswer(std::istream& in, std::string& answer) {
  char piece[4096];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    answer.append(piece, static_cast<size_t>(in.gcount()));
    if (answer.size() > kLargestAnswer) return false;
  }
  return true;
}

// One batch on the session: true when the service accepted it within the session's whole time.
template <class Session>
bool exchangeBatch(platform::WatchedSession<Session>& session, const Poco::URI& uri, const std::string& body) {
  bool taken = false;
  try {
    session.setTimeout(Poco::Timespan(kTimeoutSeconds, 0));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, uri.getPathAndQuery(),
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    request.setContentType("application/json");
    request.setContentLength64(static_cast<Poco::Int64>(body.size()));
    session.sendRequest(request) << body;
    Poco::Net::HTTPResponse response;
    std::istream& in = platform::receiveFinalResponse(session, response);
    std::string answer;
    taken = readAnswer(in, answer) && accepted(response.getStatus(), answer);
  } catch (...) {
  }
  // An answer the whole time cut may look whole (a head or a body ended by the connection's end).
  if (session.endWholeTime()) return false;
  return taken;
}

bool upload(const std::string& host, const std::string& fileName, const std::string& body) {
  platform::SigpipeBlock writesMayFail;  // a service that closes early fails a write, not the host program
  try {
    Poco::URI uri(host);
    uri.setPath(uri.getPath() + kBatchUploadPath);
    uri.addQueryParameter("file", fileName);
    const Poco::Timespan wholeTime = batchTimeout();
    if (uri.getScheme() == "https") {
      auto context = platform::clientTlsContext();
      if (!context) return false;
      platform::WatchedSession<platform::ClientHttpsSession> session(wholeTime, nullptr, uri.getHost(), uri.getPort(),
                                                                     context);
      return exchangeBatch(session, uri, body);
    }
    platform::WatchedSession<platform::ClientHttpSession> session(wholeTime, nullptr, uri.getHost(), uri.getPort());
    return exchangeBatch(session, uri, body);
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
