#pragma once

#include <string>

// A local certificate authority and a server certificate it signed, for HTTPS on loopback: the server
// certificate names "127.0.0.1" and "localhost". Clients trust it by adding the CA file.
namespace devservice {

struct LocalCertificates {
  std::string caFile;           // the authority's certificate (PEM)
  std::string certificateFile;  // the server's certificate (PEM)
  std::string privateKeyFile;   // the server's key (PEM, mode 0600)
};

// Writes the three files into folder (created when missing). Throws std::runtime_error on failure.
LocalCertificates makeLocalCertificates(const std::string& folder);
// The same with the server certificate naming serverNames instead (subjectAltName text, e.g.
// "DNS:other.test"); its common name is the first of them.
LocalCertificates makeLocalCertificates(const std::string& folder, const std::string& serverNames);

}  // namespace devservice
