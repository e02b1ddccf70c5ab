#pragma once

// What the network core's test programs share for HTTPS cases.
#include "devservice/certificates.h"
#include "devservice/server.h"
#include "netkernel/netkernel.h"
#include "platform/tlsclient.h"

#include <cstdlib>
#include <string>

// The local authority trusted by the core for a case, and the files of a server it certified.
class TrustedLocalAuthority {
 public:
  explicit TrustedLocalAuthority(const std::string& folder) : files_(devservice::makeLocalCertificates(folder)) {
    ::setenv(platform::kExtraCaFileVariable, files_.caFile.c_str(), 1);
    NetKernel::Initialize();
  }
  ~TrustedLocalAuthority() {
    ::unsetenv(platform::kExtraCaFileVariable);
    NetKernel::Initialize();
  }
  devservice::TlsFiles serverFiles() const { return {files_.certificateFile, files_.privateKeyFile}; }

 private:
  devservice::LocalCertificates files_;
};
