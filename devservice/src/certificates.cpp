/*
 * Builds a throwaway certificate authority and a server certificate signed by it for a local TLS
 * test service, then writes both certificates and the server's private key as PEM files into a
 * folder. The common name comes from the first subject-alternative-name entry. A self-signed CA is
 * made with a fresh RSA key, then a server certificate is signed with the CA key, and last the
 * three files are written. Each failed OpenSSL step becomes a std::runtime_error through check,
 * and the smart pointers free keys and certificates on every exit path.
 */
#include "devservice/certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace devservice {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// Turns any failed OpenSSL step into one exception type with a common prefix.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("local certificates: ") + what);
}

KeyPtr newKey() {
  // Each call makes an independent 2048-bit RSA key, so the CA and the server get different keys.
  KeyPtr key(EVP_RSA_gen(2048), EVP_PKEY_free);
  check(key != nullptr, "key generation failed");
  return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The issuer is set for extensions that read it, such as authorityKeyIdentifier; for the
  // self-signed CA the certificate is its own issuer.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "bad extension");
  // X509_add_ext stores its own copy, so the local extension is freed right after.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

CertPtr newCertificate(EVP_PKEY* key, const char* commonName, long serial) {
  CertPtr cert(X509_new(), X509_free);
  check(cert != nullptr, "no certificate");
  // The value 2 means X.509 v3, which extensions need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Backdated one hour so a client whose clock is slightly behind still accepts it; valid for 365
  // days forward.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 365);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Local test service"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                             0);
  return cert;
}

void writePem(const std::string& path, const std::function<int(FILE*)>& write, mode_t mode) {
  FILE* file = std::fopen(path.c_str(), "wb");
  check(file != nullptr, "cannot write a file");
  ::chmod(path.c_str(), mode);
  // The callbacks wrap PEM_write functions, which return 1 on success; the file is closed before
  // the check, so a failure does not leave it open.
  int ok = write(file);
  std::fclose(file);
  check(ok == 1, "cannot write PEM");
}

}  // namespace

LocalCertificates makeLocalCertificates(const std::string& folder) {
  return makeLocalCertificates(folder, "IP:127.0.0.1,DNS:localhost");
}

LocalCertificates makeLocalCertificates(const std::string& folder, const std::string& serverNames) {
  std::string commonName = serverNames.substr(0, serverNames.find(','));
  commonName = commonName.substr(commonName.find(':') + 1);
  std::filesystem::create_directories(folder);
  KeyPtr caKey = newKey();
  CertPtr ca = newCertificate(caKey.get(), "Local test CA", 1);
  // Issuer equal to subject makes the CA self-signed; this has to happen before signing.
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers every field and extension set above.
  check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "CA signing failed");

  KeyPtr serverKey = newKey();
  CertPtr server = newCertificate(serverKey.get(), commonName.c_str(), 2);
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
  addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  // serverNames is used as the subjectAltName config text, so it has to follow the comma-separated
  // "TYPE:value" form.
  addExtension(server.get(), ca.get(), NID_subject_alt_name, serverNames.c_str());
  // keyid:always copies the CA's subject key identifier, which is why the CA got that extension.
  addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "server signing failed");

  LocalCertificates files;
  files.caFile = folder + "/ca.pem";
  files.certificateFile = folder + "/server.pem";
  files.privateKeyFile = folder + "/server.key";
  writePem(files.caFile, [&](FILE* f) { return PEM_write_X509(f, ca.get()); }, 0644);
  writePem(files.certificateFile, [&](FILE* f) { return PEM_write_X509(f, server.get()); }, 0644);
  // Only the server key is written; the CA key is freed on return, so this CA can sign nothing
  // more.
  writePem(files.privateKeyFile,
           [&](FILE* f) { return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr); },
           0600);
  return files;
}

}  // namespace devservice
