#pragma once

#include "cef/ssl_info.h"
#include "platform/tlsclient.h"
#include "upstreamsession.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPSClientSession.h>

#include <memory>
#include <string>
#include <vector>

// Secure connections from the proxy to the servers. Chromium trusts the proxy's own key, so it never sees
// a server's certificate: the proxy verifies each one as strictly as Chromium would (the system's
// authorities plus the extra CA file of platform/tlsclient.h, the host name) and refuses what fails.
namespace cefproxy {

// What the last handshake on this thread presented and what was wrong with it.
struct PeerCertificates {
  int verifyError = 0;                // OpenSSL's X509_V_ERR_* of the first failure, 0 when the chain verified
  bool nameMismatch = false;          // the chain verified but does not name the host
  std::vector<std::string> derChain;  // the server's certificate first, then what it sent with it

  bool failed() const { return verifyError != 0 || nameMismatch; }
};
PeerCertificates& LastPeerCertificates();

// Where the servers' authorities are: the extra CA file of platform/tlsclient.h, and the system's file and
// folder (OpenSSL's defaults unless SSL_CERT_FILE and SSL_CERT_DIR name others). Read from the environment
// by the caller, so that the context can be made on another thread while the program still changes its
// environment (a read there could meet the variables' list as it is replaced).
struct UpstreamTrust {
  std::string extraCaFile;
  std::string systemFile;
  std::string systemFolder;
};
UpstreamTrust ReadUpstreamTrust();

// A client context that verifies chains against those authorities and records them for
// LastPeerCertificates(); reads no environment. An unreadable extra CA file is left out. Null when none
// can be had.
Poco::Net::Context::Ptr MakeUpstreamTlsContext(const UpstreamTrust& trust);

// An HTTPS session that checks the server's certificate names verifyName after every handshake (also
// after a reconnection of its own), before any request byte leaves. A refused certificate throws
// Poco::Net::CertificateValidationException. The handshake ends within handshakeTimeout as a whole however
// slowly the server sends (else Poco::TimeoutException), also through the upstream proxy, which is reached
// within handshakeTimeout and has handshakeTimeout for its whole answer to CONNECT, and every later read
// and write waits for the server at most the session's time-outs (platform::boundSocketWaits). The
// connections it makes (to the server, or to the upstream proxy for the tunnel) go to the switch it
// watches them with before they connect.
class VerifiedHttpsSession : public platform::DeferredHandshakeSession, public UpstreamConnectionWatch {
 public:
  VerifiedHttpsSession(const std::string& host, Poco::UInt16 port, Poco::Net::Context::Ptr context,
                       const std::string& verifyName, Poco::Timespan handshakeTimeout);
  // Connects now (for a connection that is not used for HTTP requests afterwards).
  void Open();

 protected:
  void connect(const Poco::Net::SocketAddress& address) override;

 private:
  std::string verifyName_;
  Poco::Timespan handshakeTimeout_;
};

// Chromium's error number (ERR_CERT_*) and status bits of a refused certificate.
int CertificateErrorOf(const PeerCertificates& peer, cef_cert_status_t* status);

// The certificate information the certificate-error hook reads.
CefRefPtr<CefSSLInfo> MakeSslInfo(cef_cert_status_t status, const std::vector<std::string>& derChain);

}  // namespace cefproxy
