/*
 * Interfaces with getters only, for the result of a certificate check. CefSSLInfo pairs the status
 * bits with the certificate. The certificate gives its subject and issuer as principals that carry
 * a display name. It also gives its serial number, its validity start and expiry, its own DER and
 * PEM bytes, and the same encodings for each certificate of its issuer chain. Every member is pure
 * virtual, so all values come from the implementing class.
 */
#pragma once

#include "cef/cefstring.h"
#include "cef/cookie.h"
#include "cef/refcount.h"
#include "cef/values.h"

#include <vector>

// The certificate of a failed secure connection as the certificate-error hook sees it. The request layer
// fills it from the certificate the server presented.

// Bits of the certificate status.
enum cef_cert_status_t {
  // NONE means no bit is set. Each other value is a single bit, so one status can carry several of
  // them and is tested with a bitwise AND.
  CERT_STATUS_NONE = 0,
  CERT_STATUS_COMMON_NAME_INVALID = 1 << 0,
  CERT_STATUS_DATE_INVALID = 1 << 1,
  CERT_STATUS_AUTHORITY_INVALID = 1 << 2,
  CERT_STATUS_NO_REVOCATION_MECHANISM = 1 << 4,
  CERT_STATUS_UNABLE_TO_CHECK_REVOCATION = 1 << 5,
  CERT_STATUS_REVOKED = 1 << 6,
  CERT_STATUS_INVALID = 1 << 7,
  CERT_STATUS_WEAK_SIGNATURE_ALGORITHM = 1 << 8,
  CERT_STATUS_NON_UNIQUE_NAME = 1 << 10,
  CERT_STATUS_WEAK_KEY = 1 << 11,
  CERT_STATUS_PINNED_KEY_MISSING = 1 << 13,
  CERT_STATUS_NAME_CONSTRAINT_VIOLATION = 1 << 14,
  CERT_STATUS_VALIDITY_TOO_LONG = 1 << 15,
  CERT_STATUS_IS_EV = 1 << 16,
  CERT_STATUS_REV_CHECKING_ENABLED = 1 << 17,
  CERT_STATUS_SHA1_SIGNATURE_PRESENT = 1 << 19,
  CERT_STATUS_CT_COMPLIANCE_FAILED = 1 << 20,
};

class CefX509CertPrincipal : public virtual CefBaseRefCounted {
 public:
  virtual CefString GetDisplayName() = 0;
};

class CefX509Certificate : public virtual CefBaseRefCounted {
 public:
  typedef std::vector<CefRefPtr<CefBinaryValue>> IssuerChainBinaryList;

  virtual CefRefPtr<CefX509CertPrincipal> GetSubject() = 0;
  virtual CefRefPtr<CefX509CertPrincipal> GetIssuer() = 0;
  virtual CefRefPtr<CefBinaryValue> GetSerialNumber() = 0;
  virtual CefTime GetValidStart() = 0;
  virtual CefTime GetValidExpiry() = 0;
  virtual CefRefPtr<CefBinaryValue> GetDEREncoded() = 0;
  virtual CefRefPtr<CefBinaryValue> GetPEMEncoded() = 0;
  virtual size_t GetIssuerChainSize() = 0;
  // The chain comes back through the caller's list, in DER here and in PEM from the next method.
  // GetIssuerChainSize gives its length.
  virtual void GetDEREncodedIssuerChain(IssuerChainBinaryList& chain) = 0;
  virtual void GetPEMEncodedIssuerChain(IssuerChainBinaryList& chain) = 0;
};

class CefSSLInfo : public virtual CefBaseRefCounted {
 public:
  virtual cef_cert_status_t GetCertStatus() = 0;
  virtual CefRefPtr<CefX509Certificate> GetX509Certificate() = 0;
};
