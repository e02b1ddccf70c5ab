/*
 * Builds the speech-evaluation login with OpenSSL and Poco: a plain text of the reference text and
 * time, its encryption as Base64, the JSON message carrying it, and a log copy with the token
 * masked. Each output fits the next: tokenPlainText always yields whole 16-byte blocks for
 * encryptToken, and loggableLogin masks the token inside loginMessage's text.
 */
#include "evaluationlogin.h"

#include "platform/pocojson.h"
#include "platform/secretmask.h"

#include <Poco/JSON/Object.h>
#include <openssl/evp.h>

#include <vector>

namespace evaluationlogin {

std::string tokenPlainText(const std::string& refText, long long unixSeconds) {
  std::string plain = refText + "@" + std::to_string(unixSeconds);
  // Example: refText "ab" with time 12345 gives "ab@12345", 8 bytes, plus 8 blanks to make 16.
  plain.append(16 - plain.size() % 16, ' ');
  return plain;
}

std::string encryptToken(const std::string& plainText, const std::string& key) {
  // Padding is switched off below, so the plain text must already be whole 16-byte blocks.
  if (key.size() != 16 || plainText.empty() || plainText.size() % 16 != 0) return "";
  // With padding off, the cipher text is as long as the plain text; the extra 16 bytes are the
  // room EVP_EncryptUpdate may need.
  std::vector<unsigned char> cipher(plainText.size() + 16);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  if (!context) return "";
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
  int length = 0;
  int tail = 0;
  const bool ok = EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, keyBytes, keyBytes) == 1 &&
                  EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
                  EVP_EncryptUpdate(context, cipher.data(), &length,
                                    reinterpret_cast<const unsigned char*>(plainText.data()),
                                    static_cast<int>(plainText.size())) == 1 &&
                  EVP_EncryptFinal_ex(context, cipher.data() + length, &tail) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!ok) return "";
  const int cipherBytes = length + tail;
  // Base64 takes 4 characters for each started group of 3 bytes, plus one for the zero
  // EVP_EncodeBlock writes: 32 cipher bytes need 44 characters and 45 bytes of room.
  std::string base64(static_cast<size_t>(4 * ((cipherBytes + 2) / 3)) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&base64[0]), cipher.data(), cipherBytes);
  // Cutting to the count written drops the terminating zero.
  base64.resize(static_cast<size_t>(written));
  return base64;
}

std::string loginMessage(const std::string& token, const std::string& refText, int speechType) {
  Poco::JSON::Object::Ptr login = new Poco::JSON::Object;
  login->set("ak", token);
  login->set("bb", "lum-speech");
  login->set("bd", "tidal-bayhall");
  login->set("fm", "mp3");
  login->set("fr", "tidal");
  login->set("rt", refText);
  login->set("st", speechType);
  login->set("uid", "99999999");
  return platform::indentedJson(login);
}

std::string loggableLogin(const std::string& message, const std::string& token) {
  std::string shown = message;
  // The token is searched for as indentedJsonString writes it, and the match is replaced by the
  // masked token in quotes. Only the first occurrence is masked, and an empty token leaves the
  // message unchanged.
  const std::string written = platform::indentedJsonString(token);
  const size_t at = shown.find(written);
  if (!token.empty() && at != std::string::npos) {
    shown.replace(at, written.size(), "\"" + platform::maskSecret(token) + "\"");
  }
  return shown;
}

}  // namespace evaluationlogin
