/*
 * Checks a file against a detached Ed25519 signature with OpenSSL. verify loads the PEM public
 * key, requires an Ed25519 key and a signature file of exactly 64 bytes, then maps the file (or
 * reads it whole when mapping fails) and runs the one-shot EVP_DigestVerify over all of it. Each
 * failure returns through fail, which fills reason when one is given, and the unique_ptr deleters
 * free the key and context on every return.
 */
#include "updatesignature.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

constexpr qint64 kSignatureSize = 64;
constexpr qint64 kKeyFileLimit = 16 * 1024;

bool fail(QString* reason, const QString& why) {
  if (reason) *reason = why;
  return false;
}

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::unique_ptr<EVP_PKEY, KeyFree> readPublicKey(const QString& path) {
  QFile file(path);
  // A key file over 16 KiB is refused before readAll, so a wrong path to a large file is never
  // loaded.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kKeyFileLimit) return nullptr;
  const QByteArray pem = file.readAll();
  BIO* in = BIO_new_mem_buf(pem.constData(), pem.size());
  if (!in) return nullptr;
  std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(in, nullptr, nullptr, nullptr));
  BIO_free(in);
  // Keys of any other type are dropped, so verify reports a missing Ed25519 key instead of
  // checking with another algorithm.
  if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) key.reset();
  return key;
}

}  // namespace

bool UpdateSignatureCheck::verify(const QString& filePath, const QString& signaturePath, const QString& publicKeyPath,
                                  QString* reason) {
  const auto key = readPublicKey(publicKeyPath);
  if (!key) return fail(reason, QStringLiteral("no Ed25519 public key in ") + publicKeyPath);

  QFile signatureFile(signaturePath);
  if (!signatureFile.open(QIODevice::ReadOnly)) return fail(reason, QStringLiteral("no signature file"));
  if (signatureFile.size() != kSignatureSize) return fail(reason, QStringLiteral("the signature is not 64 bytes"));
  const QByteArray signature = signatureFile.readAll();

  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return fail(reason, QStringLiteral("cannot read the file"));
  if (file.size() == 0) return fail(reason, QStringLiteral("the file is empty"));
  // Ed25519 signs the whole message at once; the mapping spares a copy of a large installer.
  const uchar* bytes = file.map(0, file.size());
  QByteArray copy;
  // copy must outlive the verify call because bytes then points into it; a short read fails rather
  // than verifying a truncated message.
  if (!bytes) {
    copy = file.readAll();
    if (copy.size() != file.size()) return fail(reason, QStringLiteral("cannot read the file"));
    bytes = reinterpret_cast<const uchar*>(copy.constData());
  }

  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  // Ed25519 takes no separate digest, hence the null digest type and the one-shot call; the &&
  // chain also turns a failed context allocation or init into false.
  const bool valid = context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                     EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                      static_cast<size_t>(signature.size()), bytes,
                                      static_cast<size_t>(file.size())) == 1;
  if (!valid) return fail(reason, QStringLiteral("the signature does not verify"));
  return true;
}
