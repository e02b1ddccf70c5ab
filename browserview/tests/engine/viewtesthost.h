#pragma once

#include "devservice/certificates.h"

#include <string>

namespace viewtest {

// A host name the engine is told cannot be resolved.
inline constexpr char kUnknownHost[] = "nosuch.lum.test";
std::string logFile();

// Server certificates for HTTPS pages, made before the engine starts: the authorities of "trusted" (for
// 127.0.0.1) and "otherName" (for another host) are in the file LUM_CA_FILE names; that of "unknown" is not.
struct Certificates {
  devservice::LocalCertificates trusted;
  devservice::LocalCertificates otherName;
  devservice::LocalCertificates unknown;
};
const Certificates& certificates();

}  // namespace viewtest
