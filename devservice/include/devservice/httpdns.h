#pragma once

#include "devservice/server.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The HTTP-DNS end that namefinder asks: GET kHttpDnsPath?dn=<host>, with account_id, t and sign when the
// caller resolves with an account. It answers {"msg":"ok","data":{"<host>":{"ip":[...],"ttl":60}}} for a
// host it knows, {"msg":"ok","data":{}} for one it does not, and 403 {"msg":"SignatureMismatch"} when an
// account is required and the signature (md5 hex of "<host>-<secret key>-<t>") or the expiry is wrong.
namespace devservice {

inline constexpr const char* kHttpDnsPath = "/v3/resolve";

struct HttpDnsQuery {
  std::string host;
  std::string accountId;  // empty when the query came without an account
  bool signatureValid = false;
};

class HttpDns {
 public:
  // The addresses answered for the host (an empty text is answered as it is).
  void setAddresses(const std::string& host, const std::vector<std::string>& addresses);
  // From now on only queries signed with this account are answered.
  void requireAccount(const std::string& accountId, const std::string& secretKey);
  std::vector<HttpDnsQuery> queries() const;

  Response answer(const Request& request);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> addresses_;
  std::string accountId_;
  std::string secretKey_;
  std::vector<HttpDnsQuery> queries_;
};

// Routes the end on server; the returned object scripts it and keeps what it was asked.
std::shared_ptr<HttpDns> installHttpDns(Server& server);

}  // namespace devservice
