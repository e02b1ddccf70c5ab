#pragma once

#include <Poco/Net/Context.h>

#include <memory>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace cefproxy {

// The key the proxy answers secure pages with. It is made once per install and kept in a file only its
// user may read; Chromium trusts it by the hash of its public key, so the certificate around it is made
// afresh at each start and names no host.
class ProxyKey {
 public:
  ~ProxyKey();
  ProxyKey(const ProxyKey&) = delete;
  ProxyKey& operator=(const ProxyKey&) = delete;

  // The key of the file, or a new one written there (mode 0600, folder made when missing) when the file
  // is missing, holds no key, is not a plain file of this user, or could have been read by others. Null
  // with the reason in error when no key can be had.
  static std::unique_ptr<ProxyKey> LoadOrCreate(const std::string& path, std::string* error);

  // Base64 of the SHA-256 of the public key's DER SubjectPublicKeyInfo, as
  // "ignore-certificate-errors-spki-list" takes it.
  const std::string& spkiHash() const { return spkiHash_; }

  // A server context presenting the certificate with this key (TLS 1.2 and later).
  Poco::Net::Context::Ptr ServerContext() const;

 private:
  ProxyKey(EVP_PKEY* key, X509* certificate);
  EVP_PKEY* key_;
  X509* certificate_;
  std::string spkiHash_;
};

}  // namespace cefproxy
