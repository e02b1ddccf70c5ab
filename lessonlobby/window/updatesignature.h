#pragma once

#include <QString>

// Checks a downloaded client installer against its detached signature: the raw 64-byte Ed25519
// signature over the whole file, verified with the public key (PEM) the launcher trusts. Only a
// signature that verifies accepts the file.
class UpdateSignatureCheck {
 public:
  // True when the signature file holds a valid signature of the file made with the key's private half.
  // On false, reason (when given) says why, for the log.
  static bool verify(const QString& filePath, const QString& signaturePath, const QString& publicKeyPath,
                     QString* reason = nullptr);
};
