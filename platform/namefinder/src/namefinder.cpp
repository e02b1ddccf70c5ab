/*
 * Resolves a host through an HTTP-DNS endpoint for C callers. HttpDnsSetParam stores the account
 * under a mutex. HttpDnsTransform checks its arguments and calls resolve, which sends one GET
 * (signed for kind 1), caps and parses the JSON answer and joins the addresses. The addresses go
 * into a heap record that must go back through HttpDnsResultRelease.
 */
#include "namefinder/namefinder.h"

#include "platform/finalresponse.h"
#include "platform/sigpipe.h"
#include "platform/tlsclient.h"

#include <Poco/DigestEngine.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/MD5Engine.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/NumberParser.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

enum Failure { kOk = 0, kNoHost = 1, kNoEndpoint = 2, kHttpStatus = 3, kTransport = 4, kBadAnswer = 5, kNoAddress = 6 };

// Answers larger than this are no HTTP-DNS answers.
constexpr std::streamsize kMaxAnswerBytes = 64 * 1024;

// The mutex guards both strings; readers copy them under it, so a concurrent HttpDnsSetParam never
// shows a half-updated pair.
struct Account {
  std::mutex mutex;
  std::string id;
  std::string secretKey;
};

Account& account() {
  static Account value;
  return value;
}

std::string md5Hex(const std::string& text) {
  Poco::MD5Engine engine;
  engine.update(text.data(), text.size());
  return Poco::DigestEngine::digestToHex(engine.digest());
}

int timeoutMs() {
  int value = 3000;
  if (const char* text = std::getenv("NAMEFINDER_TIMEOUT_MS")) {
    int parsed = 0;
    if (Poco::NumberParser::tryParse(text, parsed) && parsed > 0) value = parsed;
  }
  return value;
}

int resolve(int kind, const std::string& host, std::string& addresses, int& ttl) {
  const char* endpoint = std::getenv("NAMEFINDER_URL");
  if (!endpoint || !*endpoint) return kNoEndpoint;
  try {
    Poco::URI uri(endpoint);
    uri.addQueryParameter("dn", host);
    // Kind 1 signs the query: host h, key k and expiry t (now plus 300 s) give a sign that is the
    // MD5 hex of "h-k-t"; an account never set sends an empty id.
    if (kind == 1) {
      std::string id;
      std::string secretKey;
      {
        std::lock_guard<std::mutex> lock(account().mutex);
        id = account().id;
        secretKey = account().secretKey;
      }
      const auto expiry = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count() + 300;
      uri.addQueryParameter("account_id", id);
      uri.addQueryParameter("t", std::to_string(expiry));
      uri.addQueryParameter("sign", md5Hex(host + "-" + secretKey + "-" + std::to_string(expiry)));
    }
    platform::SigpipeBlock sigpipe;
    const int timeout = timeoutMs();
    // The connect wait is rounded up to whole seconds (2500 ms gives 3 s); the receive wait below
    // keeps 2500 ms exactly, since the Timespan counts microseconds.
    std::unique_ptr<Poco::Net::HTTPClientSession> session = platform::openClientSession(uri, (timeout + 999) / 1000);
    if (!session) return kTransport;
    session->setTimeout(Poco::Timespan(static_cast<long>(timeout) * 1000));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, uri.getPathAndQuery(),
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    session->sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& in = platform::receiveFinalResponse(*session, response);
    std::string body;
    char buffer[4096];
    // Reading stops as soon as the body passes 64 KiB, before the status is even checked.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      body.append(buffer, static_cast<size_t>(in.gcount()));
      if (static_cast<std::streamsize>(body.size()) > kMaxAnswerBytes) return kBadAnswer;
    }
    if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_OK) return kHttpStatus;
    const Poco::Dynamic::Var parsed = Poco::JSON::Parser().parse(body);
    // Valid JSON that is not an object, such as an array, counts as a bad answer rather than an
    // exception.
    if (parsed.type() != typeid(Poco::JSON::Object::Ptr)) return kBadAnswer;
    const Poco::JSON::Object::Ptr answer = parsed.extract<Poco::JSON::Object::Ptr>();
    if (answer->optValue<std::string>("msg", "") != "ok") return kBadAnswer;
    const Poco::JSON::Object::Ptr data = answer->getObject("data");
    // A missing data object, or no entry under the exact host name asked for, means no address.
    const Poco::JSON::Object::Ptr entry = data ? data->getObject(host) : nullptr;
    if (!entry) return kNoAddress;
    const Poco::JSON::Array::Ptr list = entry->getArray("ip");
    if (!list) return kNoAddress;
    addresses.clear();
    for (size_t i = 0; i < list->size(); ++i) {
      if (i > 0) addresses += ";";
      addresses += list->getElement<std::string>(static_cast<unsigned>(i));
    }
    ttl = entry->optValue<int>("ttl", 0);
    return kOk;
  } catch (const Poco::Exception&) {
    return kTransport;
  } catch (const std::exception&) {
    return kBadAnswer;
  }
}

}  // namespace

extern "C" {

void HttpDnsSetParam(const char* accountId, const char* secretKey, const char*) {
  std::lock_guard<std::mutex> lock(account().mutex);
  account().id = accountId ? accountId : "";
  account().secretKey = secretKey ? secretKey : "";
}

int HttpDnsTransform(int kind, const char* host, void** result, int) {
  // A null result gets nothing written; otherwise it is cleared first, so every failure leaves it
  // null.
  if (!result) return kNoHost;
  *result = nullptr;
  if (!host || !*host) return kNoHost;
  std::string addresses;
  int ttl = 0;
  const int failure = resolve(kind, host, addresses, ttl);
  if (failure != kOk) return failure;
  // Both the record and its string come from new, so only HttpDnsResultRelease may free them.
  auto* record = new NameFinderResult{0, ttl, nullptr};
  record->addresses = new char[addresses.size() + 1];
  std::memcpy(record->addresses, addresses.c_str(), addresses.size() + 1);
  *result = record;
  return kOk;
}

void HttpDnsResultRelease(void** result) {
  // Clearing *result after the delete makes a second release of the same pointer a no-op.
  if (!result || !*result) return;
  auto* record = static_cast<NameFinderResult*>(*result);
  delete[] record->addresses;
  delete record;
  *result = nullptr;
}
}
