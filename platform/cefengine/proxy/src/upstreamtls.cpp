/*
 * Checks the servers' TLS certificates for the proxy's HTTPS sessions and turns what was recorded
 * into CEF error codes and SSL info. MakeUpstreamTlsContext builds a client context that trusts an
 * extra CA file plus the system's authorities, and installs recordingVerify, which stores the
 * chain the server sent and the first verify error in a per-thread PeerCertificates record.
 * VerifiedHttpsSession::connect resets that record, connects, completes the handshake within a
 * time-out, then checks the host name itself. Because the record is thread_local,
 * CertificateErrorOf and MakeSslInfo must read it on the thread that connected, to get status
 * bits, an error code and CEF certificate objects.
 */
#include "upstreamtls.h"

#include "platform/tlsclient.h"

#include <Poco/Net/IPAddress.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SecureStreamSocket.h>

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <ctime>

namespace cefproxy {

namespace {

constexpr int kErrCertCommonNameInvalid = -200;
constexpr int kErrCertDateInvalid = -201;
constexpr int kErrCertAuthorityInvalid = -202;
constexpr int kErrCertRevoked = -206;
constexpr int kErrCertInvalid = -207;

// With the output pointer null, i2d_X509 allocates the buffer itself, so it is copied and then
// released with OPENSSL_free. An encoding failure gives an empty string.
std::string derOf(X509* certificate) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  if (length <= 0) return std::string();
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

// Called by OpenSSL for each certificate of the chain as it verifies; keeps what the server sent and the
// first failure, and lets OpenSSL's verdict stand.
int recordingVerify(int ok, X509_STORE_CTX* store) {
  PeerCertificates& peer = LastPeerCertificates();
  // OpenSSL calls this once per certificate, so only the first call fills the chain; connect
  // cleared the record beforehand. The untrusted stack holds what the peer sent, and the leaf
  // alone is kept when that stack is absent or empty.
  if (peer.derChain.empty()) {
    STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(store);
    for (int i = 0; sent && i < sk_X509_num(sent); ++i) peer.derChain.push_back(derOf(sk_X509_value(sent, i)));
    if (peer.derChain.empty()) {
      if (X509* leaf = X509_STORE_CTX_get0_cert(store)) peer.derChain.push_back(derOf(leaf));
    }
  }
  // Only the first failure is kept, so later ones in the same chain do not overwrite it. Returning
  // ok unchanged under SSL_VERIFY_PEER means any failure aborts the handshake.
  if (!ok && peer.verifyError == 0) peer.verifyError = X509_STORE_CTX_get_error(store);
  return ok;
}

bool namesHost(const X509* certificate, const std::string& host) {
  X509* cert = const_cast<X509*>(certificate);
  Poco::Net::IPAddress address;
  if (Poco::Net::IPAddress::tryParse(host, address)) return X509_check_ip_asc(cert, host.c_str(), 0) == 1;
  return X509_check_host(cert, host.c_str(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
}

using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// d2i_X509 advances its own copy of the pointer and returns null on bad DER. The CertPtr frees the
// certificate when it goes out of scope.
CertPtr parse(const std::string& der) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(der.data());
  return CertPtr(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())), X509_free);
}

// Empty bytes give a null value rather than an empty binary, so callers see "absent".
CefRefPtr<CefBinaryValue> binary(const std::string& bytes) {
  return bytes.empty() ? nullptr : CefBinaryValue::Create(bytes.data(), bytes.size());
}

// Writes into a memory BIO and copies its contents out before the BIO is freed. Any failure gives
// an empty string.
std::string pemOf(X509* certificate) {
  BIO* memory = BIO_new(BIO_s_mem());
  if (!memory) return std::string();
  std::string text;
  if (PEM_write_bio_X509(memory, certificate) == 1) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(memory, &data);
    if (length > 0) text.assign(data, static_cast<size_t>(length));
  }
  BIO_free(memory);
  return text;
}

// A missing or unparsable time leaves CefTime at its defaults. struct tm counts months from 0, so
// tm_mon 0 becomes month 1.
CefTime timeOf(const ASN1_TIME* time) {
  CefTime result;
  struct tm parts {};
  if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return result;
  result.year = parts.tm_year + 1900;
  result.month = parts.tm_mon + 1;
  result.day_of_week = parts.tm_wday;
  result.day_of_month = parts.tm_mday;
  result.hour = parts.tm_hour;
  result.minute = parts.tm_min;
  result.second = parts.tm_sec;
  return result;
}

// The principal's common name, else its first organisation, else its first organisational unit.
class Principal : public CefX509CertPrincipal {
 public:
  // ASN1_STRING_to_UTF8 allocates the text, which is freed whether or not it was used. An empty or
  // failed entry moves on to the next kind.
  explicit Principal(const X509_NAME* name) {
    for (int nid : {NID_commonName, NID_organizationName, NID_organizationalUnitName}) {
      const int index = X509_NAME_get_index_by_NID(name, nid, -1);
      if (index < 0) continue;
      ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
      unsigned char* utf8 = nullptr;
      const int length = ASN1_STRING_to_UTF8(&utf8, value);
      if (length > 0) displayName_.assign(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
      OPENSSL_free(utf8);
      if (!displayName_.empty()) break;
    }
  }
  CefString GetDisplayName() override { return displayName_; }

 private:
  std::string displayName_;
  IMPLEMENT_REFCOUNTING(Principal);
};

class Certificate : public CefX509Certificate {
 public:
  // Entries that fail to parse are skipped. The first one that parses is the leaf, which supplies
  // subject, issuer, serial and dates; every later one counts as the issuer chain. The serial is
  // kept as the integer's raw content bytes.
  explicit Certificate(const std::vector<std::string>& derChain) {
    for (const std::string& der : derChain) {
      CertPtr parsed = parse(der);
      if (!parsed) continue;
      if (!subject_) {
        subject_ = new Principal(X509_get_subject_name(parsed.get()));
        issuer_ = new Principal(X509_get_issuer_name(parsed.get()));
        const ASN1_INTEGER* serial = X509_get0_serialNumber(parsed.get());
        serial_.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)),
                       static_cast<size_t>(ASN1_STRING_length(serial)));
        validStart_ = timeOf(X509_get0_notBefore(parsed.get()));
        validExpiry_ = timeOf(X509_get0_notAfter(parsed.get()));
      }
      der_.push_back(der);
      pem_.push_back(pemOf(parsed.get()));
    }
  }

  CefRefPtr<CefX509CertPrincipal> GetSubject() override { return subject_; }
  CefRefPtr<CefX509CertPrincipal> GetIssuer() override { return issuer_; }
  CefRefPtr<CefBinaryValue> GetSerialNumber() override { return binary(serial_); }
  CefTime GetValidStart() override { return validStart_; }
  CefTime GetValidExpiry() override { return validExpiry_; }
  CefRefPtr<CefBinaryValue> GetDEREncoded() override { return der_.empty() ? nullptr : binary(der_[0]); }
  CefRefPtr<CefBinaryValue> GetPEMEncoded() override { return pem_.empty() ? nullptr : binary(pem_[0]); }
  // The leaf is not counted, so a chain of 3 certificates reports 2.
  size_t GetIssuerChainSize() override { return der_.empty() ? 0 : der_.size() - 1; }
  void GetDEREncodedIssuerChain(IssuerChainBinaryList& chain) override {
    for (size_t i = 1; i < der_.size(); ++i) chain.push_back(binary(der_[i]));
  }
  void GetPEMEncodedIssuerChain(IssuerChainBinaryList& chain) override {
    for (size_t i = 1; i < pem_.size(); ++i) chain.push_back(binary(pem_[i]));
  }

  bool empty() const { return der_.empty(); }

 private:
  CefRefPtr<Principal> subject_;
  CefRefPtr<Principal> issuer_;
  std::string serial_;
  CefTime validStart_;
  CefTime validExpiry_;
  std::vector<std::string> der_;
  std::vector<std::string> pem_;
  IMPLEMENT_REFCOUNTING(Certificate);
};

class SslInfo : public CefSSLInfo {
 public:
  // Pairs the status bits with the certificate, which may be null, as CEF's SSL info.
  SslInfo(cef_cert_status_t status, CefRefPtr<CefX509Certificate> certificate)
      : status_(status), certificate_(certificate) {}
  cef_cert_status_t GetCertStatus() override { return status_; }
  CefRefPtr<CefX509Certificate> GetX509Certificate() override { return certificate_; }

 private:
  const cef_cert_status_t status_;
  CefRefPtr<CefX509Certificate> certificate_;
  IMPLEMENT_REFCOUNTING(SslInfo);
};

}  // namespace

PeerCertificates& LastPeerCertificates() {
  // Each thread has its own record, filled by the verify callback that runs during that thread's
  // handshake.
  thread_local PeerCertificates peer;
  return peer;
}

UpstreamTrust ReadUpstreamTrust() {
  // An unset or empty variable falls back to the default. The system paths use the same variables
  // and defaults that OpenSSL itself reads.
  const auto variable = [](const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return std::string(value && *value ? value : fallback);
  };
  UpstreamTrust trust;
  trust.extraCaFile = variable(platform::kExtraCaFileVariable, "");
  trust.systemFile = variable(X509_get_default_cert_file_env(), X509_get_default_cert_file());
  trust.systemFolder = variable(X509_get_default_cert_dir_env(), X509_get_default_cert_dir());
  return trust;
}

Poco::Net::Context::Ptr MakeUpstreamTlsContext(const UpstreamTrust& trust) {
  const auto make = [](const std::string& caFile) {
    // Strict peer verification with chain depth 9 and no default authorities; the system's are
    // loaded below. If the extra CA file cannot be loaded, the context is made without it; if that
    // also fails, there is no context.
    return new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", "", caFile, Poco::Net::Context::VERIFY_STRICT,
                                  9, false);
  };
  Poco::Net::Context::Ptr context;
  try {
    context = make(trust.extraCaFile);
  } catch (const Poco::Exception&) {
    try {
      context = make("");
    } catch (const Poco::Exception&) {
      return nullptr;
    }
  }
  // The system's authorities as OpenSSL's default paths name them; a missing file or folder adds none.
  if (!trust.systemFile.empty()) SSL_CTX_load_verify_file(context->sslContext(), trust.systemFile.c_str());
  if (!trust.systemFolder.empty()) SSL_CTX_load_verify_dir(context->sslContext(), trust.systemFolder.c_str());
  // Failed loads leave entries on OpenSSL's error queue, which a later unrelated call could pick
  // up and report.
  ERR_clear_error();
  // The host name is checked by the session itself (Poco's own check would accept any name that resolves
  // to the same address).
  context->enableExtendedCertificateVerification(false);
  // Replaces the context's own verify callback, so every handshake records its chain and first
  // error.
  SSL_CTX_set_verify(context->sslContext(), SSL_VERIFY_PEER, recordingVerify);
  return context;
}

VerifiedHttpsSession::VerifiedHttpsSession(const std::string& host, Poco::UInt16 port, Poco::Net::Context::Ptr context,
                                           const std::string& verifyName, Poco::Timespan handshakeTimeout)
    : platform::DeferredHandshakeSession(host, port, context),
      verifyName_(verifyName),
      handshakeTimeout_(handshakeTimeout) {}

// reconnect forces the connect below to run now rather than at the first request.
void VerifiedHttpsSession::Open() { reconnect(); }

void VerifiedHttpsSession::connect(const Poco::Net::SocketAddress& address) {
  PeerCertificates& peer = LastPeerCertificates();
  // Reset so a chain or error left by an earlier connection on this thread cannot be reported for
  // this one.
  peer = PeerCertificates();
  try {
    // The handshake is put off and done below, within the connect time-out, straight or through the
    // upstream proxy's tunnel. Begun within POCO's connect, one that outlasted that time-out was left half
    // done there, and the name check below found no certificate: a slow server was refused as one certified
    // for another name. Through a proxy POCO did all of it there, each wait twice the receive time-out.
    const platform::ConnectionWatch watch = Watch();
    connectBeforeHandshake(address, handshakeTimeout_, verifyName_, nullptr, watch);
    watch(socket());
    // As a whole, however slowly the server sends; the socket keeps the session's time-outs afterwards.
    Poco::Net::SecureStreamSocket secure(socket());
    platform::completeHandshakeWithin(secure, handshakeTimeout_);
  } catch (const Poco::Net::SSLException& error) {
    // A handshake failure that had a recorded verify error becomes a certificate refusal; any
    // other TLS failure passes through unchanged.
    if (peer.verifyError != 0) throw Poco::Net::CertificateValidationException("certificate refused", verifyName_);
    throw;
  }
  bool named = false;
  try {
    // If the peer certificate cannot be read, named stays false and the connection is refused as a
    // mismatch. A chain is recorded here when none was, so there is a certificate to show.
    const Poco::Net::X509Certificate certificate = Poco::Net::SecureStreamSocket(socket()).peerCertificate();
    named = namesHost(certificate.certificate(), verifyName_);
    if (!named && peer.derChain.empty()) peer.derChain.push_back(derOf(const_cast<X509*>(certificate.certificate())));
  } catch (const Poco::Exception&) {
  }
  if (!named) {
    peer.nameMismatch = true;
    // Closed before throwing, so the session does not stay connected to a peer whose name was not
    // confirmed.
    close();
    throw Poco::Net::CertificateValidationException("certificate does not name the host", verifyName_);
  }
}

int CertificateErrorOf(const PeerCertificates& peer, cef_cert_status_t* status) {
  int error = kErrCertInvalid;
  cef_cert_status_t bits = CERT_STATUS_INVALID;
  // A name mismatch counts only when the chain itself verified; otherwise the verify error
  // decides. Any code not listed gives the generic invalid certificate.
  if (peer.verifyError == 0 && peer.nameMismatch) {
    error = kErrCertCommonNameInvalid;
    bits = CERT_STATUS_COMMON_NAME_INVALID;
  } else {
    switch (peer.verifyError) {
      // For example, an expired certificate gives the date error and CERT_STATUS_DATE_INVALID.
      case X509_V_ERR_CERT_NOT_YET_VALID:
      case X509_V_ERR_CERT_HAS_EXPIRED:
        error = kErrCertDateInvalid;
        bits = CERT_STATUS_DATE_INVALID;
        break;
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      case X509_V_ERR_CERT_UNTRUSTED:
      case X509_V_ERR_INVALID_CA:
        error = kErrCertAuthorityInvalid;
        bits = CERT_STATUS_AUTHORITY_INVALID;
        break;
      case X509_V_ERR_CERT_REVOKED:
        error = kErrCertRevoked;
        bits = CERT_STATUS_REVOKED;
        break;
      case X509_V_ERR_HOSTNAME_MISMATCH:
      case X509_V_ERR_IP_ADDRESS_MISMATCH:
        error = kErrCertCommonNameInvalid;
        bits = CERT_STATUS_COMMON_NAME_INVALID;
        break;
      default:
        break;
    }
  }
  if (status) *status = bits;
  return error;
}

CefRefPtr<CefSSLInfo> MakeSslInfo(cef_cert_status_t status, const std::vector<std::string>& derChain) {
  CefRefPtr<Certificate> certificate = new Certificate(derChain);
  // If the chain is empty or no entry parsed, the info carries a null certificate.
  return new SslInfo(status, certificate->empty() ? nullptr : certificate.get());
}

}  // namespace cefproxy
