/*
 * Keeps one private key per install in a file and wraps it in a new self-signed certificate each
 * time it is loaded. LoadOrCreate first tries readKey, which accepts only a regular file owned by
 * the effective user, with no group or other permission bits and at most 64 KiB. Otherwise it
 * generates a P-256 key and has writeKey store it under a temporary name and rename it into place.
 * makeCertificate then signs a certificate with that same key, and the constructor computes the
 * SPKI hash. A ProxyKey owns both OpenSSL objects and frees them when destroyed; ServerContext
 * lends them to a Poco server context.
 */
#include "proxykey.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <Poco/Base64Encoder.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cefproxy {

namespace {

// Makes every missing folder of the path, each only for this user.
void makeFolders(const std::string& filePath) {
  // The search starts at index 1 so the leading slash of an absolute path never yields an empty
  // prefix: "/a/b/key" makes "/a" then "/a/b". Failures such as EEXIST are ignored, and mkstemp in
  // writeKey reports a folder that really could not be made.
  for (size_t slash = filePath.find('/', 1); slash != std::string::npos; slash = filePath.find('/', slash + 1)) {
    ::mkdir(filePath.substr(0, slash).c_str(), 0700);
  }
}

// The key of the file when it is one this user alone can read; null otherwise.
EVP_PKEY* readKey(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link as the last component, and the checks below use fstat on
  // this descriptor, so the file checked is the file read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  // Any group or other bit rejects the file (0640 fails, 0600 passes); the null result makes
  // LoadOrCreate generate a key and replace the file.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0 ||
      info.st_size > 64 * 1024) {
    ::close(fd);
    return nullptr;
  }
  // Once fdopen succeeds, fclose also closes fd, so the descriptor is closed by hand only when
  // fdopen fails.
  FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return nullptr;
  }
  // No passphrase callback is given, so an encrypted or non-PEM file reads as null and is replaced
  // like a missing one.
  EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  return key;
}

// Writes the key under a new name and puts it in place in one step, so no other reader ever sees a part.
bool writeKey(const std::string& path, EVP_PKEY* key, std::string* error) {
  makeFolders(path);
  std::string temporary = path + ".XXXXXX";
  // mkstemp rewrites the trailing XXXXXX in place, so it needs this writable, NUL-terminated copy;
  // the chosen name is read back from it afterwards.
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());  // mode 0600
  if (fd < 0) {
    *error = std::string("cannot create the key file: ") + std::strerror(errno);
    return false;
  }
  temporary = name.data();
  ::fchmod(fd, 0600);
  FILE* file = ::fdopen(fd, "wb");
  // Each step short-circuits on failure, and fsync runs before the rename so the data is on disk
  // before the final name points at it.
  const bool written = file && PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                       std::fflush(file) == 0 && ::fsync(fd) == 0;
  if (file) {
    std::fclose(file);
  } else {
    ::close(fd);
  }
  // rename replaces any old file at path in one step; on any failure the temporary file is removed
  // and path is left as it was.
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    *error = "cannot write the key file";
    return false;
  }
  return true;
}

X509* makeCertificate(EVP_PKEY* key) {
  X509* certificate = X509_new();
  if (!certificate) return nullptr;
  // The value 2 selects X.509 version 3.
  X509_set_version(certificate, 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) == 1) {
    // Clearing the top bit keeps the DER serial positive. If RAND_bytes fails, the serial keeps
    // the value X509_new gave it.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    if (number) {
      BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
      BN_free(number);
    }
  }
  // Validity runs from one day before now to 300 days after, so a clock slightly behind the
  // issuing one still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 300L * 24 * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Browser request layer"),
                             -1, -1, 0);
  // Issuer equals subject and the signature uses the certificate's own key, which makes it
  // self-signed.
  X509_set_issuer_name(certificate, name);
  if (X509_sign(certificate, key, EVP_sha256()) <= 0) {
    X509_free(certificate);
    return nullptr;
  }
  return certificate;
}

// i2d_PUBKEY gives the DER SubjectPublicKeyInfo; its 32-byte SHA-256 encodes to 44 Base64
// characters. A line length of 0 keeps the encoder from inserting line breaks. The result is empty
// when encoding fails, and LoadOrCreate treats that as failure.
std::string spkiHashOf(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(key, &der);
  if (length <= 0) return std::string();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(der, static_cast<size_t>(length), digest);
  OPENSSL_free(der);
  std::ostringstream out;
  Poco::Base64Encoder encoder(out);
  encoder.rdbuf()->setLineLength(0);
  encoder.write(reinterpret_cast<const char*>(digest), sizeof digest);
  encoder.close();
  return out.str();
}

}  // namespace

ProxyKey::ProxyKey(EVP_PKEY* key, X509* certificate)
    : key_(key), certificate_(certificate), spkiHash_(spkiHashOf(key)) {}

ProxyKey::~ProxyKey() {
  X509_free(certificate_);
  EVP_PKEY_free(key_);
}

std::unique_ptr<ProxyKey> ProxyKey::LoadOrCreate(const std::string& path, std::string* error) {
  std::string ignored;
  // error is optional; messages go to a local string when the caller passes null.
  if (!error) error = &ignored;
  EVP_PKEY* key = readKey(path);
  if (!key) {
    key = EVP_EC_gen("P-256");
    if (!key) {
      *error = "cannot make a key";
      return nullptr;
    }
    if (!writeKey(path, key, error)) {
      EVP_PKEY_free(key);
      return nullptr;
    }
  }
  X509* certificate = makeCertificate(key);
  if (!certificate) {
    EVP_PKEY_free(key);
    *error = "cannot make the certificate";
    return nullptr;
  }
  // The constructor takes ownership of key and certificate, so on the empty-hash path below the
  // unique_ptr frees both.
  std::unique_ptr<ProxyKey> made(new ProxyKey(key, certificate));
  if (made->spkiHash_.empty()) {
    *error = "cannot hash the public key";
    return nullptr;
  }
  return made;
}

Poco::Net::Context::Ptr ProxyKey::ServerContext() const {
  Poco::Net::Context::Params params;
  // VERIFY_NONE means pages are never asked for client certificates.
  params.verificationMode = Poco::Net::Context::VERIFY_NONE;
  params.loadDefaultCAs = false;
  Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::SERVER_USE, params);
  context->disableProtocols(Poco::Net::Context::PROTO_SSLV2 | Poco::Net::Context::PROTO_SSLV3 |
                            Poco::Net::Context::PROTO_TLSV1 | Poco::Net::Context::PROTO_TLSV1_1);
  SSL_CTX* ssl = context->sslContext();
  // Failure returns null rather than throwing; Start treats a null context as having no key at
  // all.
  if (SSL_CTX_use_certificate(ssl, certificate_) != 1 || SSL_CTX_use_PrivateKey(ssl, key_) != 1) return nullptr;
  context->enableSessionCache(true, "lum-proxy");
  return context;
}

}  // namespace cefproxy
