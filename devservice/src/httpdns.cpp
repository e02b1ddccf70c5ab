/*
 * Imitates an HTTP DNS service at kHttpDnsPath. Tests set addresses per host and may require an
 * account; each query is logged with whether its signature held, and answer builds the JSON reply.
 * One mutex guards the addresses, the account and the log, which the route handler and test calls
 * share.
 */
#include "devservice/httpdns.h"
#include "devservice/zipwriter.h"

#include <Poco/DigestEngine.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/MD5Engine.h>
#include <Poco/NumberParser.h>

#include <chrono>
#include <sstream>

namespace devservice {
namespace {

int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string text(const Poco::JSON::Object& object) {
  std::ostringstream out;
  object.stringify(out);
  return out.str();
}

}  // namespace

void HttpDns::setAddresses(const std::string& host, const std::vector<std::string>& addresses) {
  std::lock_guard<std::mutex> lock(mutex_);
  addresses_[host] = addresses;
}

void HttpDns::requireAccount(const std::string& accountId, const std::string& secretKey) {
  std::lock_guard<std::mutex> lock(mutex_);
  accountId_ = accountId;
  secretKey_ = secretKey;
}

std::vector<HttpDnsQuery> HttpDns::queries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queries_;
}

// A signature holds only when account_id matches the required one, t parses as whole seconds not
// yet past, and sign equals md5Hex of host, secret and t joined by dashes. For dn a.com, secret k
// and t T, sign must be md5Hex("a.com-k-T"); a t of 100 is long past and fails. With no account
// required, every query is answered, though logged as unsigned.
Response HttpDns::answer(const Request& request) {
  HttpDnsQuery query;
  query.host = request.queryValue("dn");
  query.accountId = request.queryValue("account_id");
  const std::string expiry = request.queryValue("t");
  const std::string sign = request.queryValue("sign");
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t expires = 0;
  query.signatureValid = !query.accountId.empty() && query.accountId == accountId_ &&
                         Poco::NumberParser::tryParse64(expiry, expires) && expires >= nowSeconds() &&
                         sign == md5Hex(query.host + "-" + secretKey_ + "-" + expiry);
  // Logged before any refusal, so refused queries appear in queries() too.
  queries_.push_back(query);
  if (!accountId_.empty() && !query.signatureValid) {
    Poco::JSON::Object refusal;
    refusal.set("msg", "SignatureMismatch");
    return Response::json(text(refusal), 403);
  }
  Poco::JSON::Object data;
  // An unknown host still gets msg ok with an empty data object; a known one gets its addresses
  // with a ttl of 60.
  const auto known = addresses_.find(query.host);
  if (known != addresses_.end()) {
    Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
    for (const std::string& address : known->second) list->add(address);
    Poco::JSON::Object::Ptr entry = new Poco::JSON::Object;
    entry->set("ip", list);
    entry->set("ttl", 60);
    data.set(query.host, entry);
  }
  Poco::JSON::Object body;
  body.set("msg", "ok");
  body.set("data", data);
  return Response::json(text(body));
}

std::shared_ptr<HttpDns> installHttpDns(Server& server) {
  auto end = std::make_shared<HttpDns>();
  server.route("GET", kHttpDnsPath, [end](const Request& request) { return end->answer(request); });
  return end;
}

}  // namespace devservice
