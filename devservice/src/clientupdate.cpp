/*
 * Simulates a client-update host: installer files are served under /client/ with detached Ed25519
 * signatures, and the classroom upgrade endpoint is made to announce them. Each ClientUpdate makes
 * two key pairs: own signs good installers and its public key is published, while other produces
 * signatures that do not match the published key. The control route decodes a Base64 installer,
 * stores it with the chosen signature variant through addInstaller, and replaces the
 * /tidal-bayhall/basic/upgrade reply so it points at the file. Stored files sit under a mutex
 * because control calls and downloads run on different connection threads.
 */
#include "devservice/clientupdate.h"

#include "devservice/classroomapi.h"
#include "platform/jsonobject.h"

#include <Poco/Base64Decoder.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace devservice {
namespace {

// A new Ed25519 key, the caller's to free.
EVP_PKEY* makeKey() {
  // key stays null unless keygen succeeds, and EVP_PKEY_free accepts null.
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  // Each step runs only if the previous one succeeded; the context is freed either way.
  const bool made = context && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &key) == 1;
  EVP_PKEY_CTX_free(context);
  if (!made) {
    EVP_PKEY_free(key);
    throw std::runtime_error("cannot make an Ed25519 key");
  }
  return key;
}

std::string publicPem(EVP_PKEY* key) {
  // A memory BIO collects the PEM text; the string copies it before the BIO, which owns the
  // buffer, is freed.
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(out, key);
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(out);
  return pem;
}

std::string signWith(EVP_PKEY* key, const std::string& bytes) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // An Ed25519 signature is 64 bytes, so the buffer is sized up front and then trimmed to the
  // reported length.
  std::string signature(64, '\0');
  size_t length = signature.size();
  // With no digest, Ed25519 signs the whole message in one EVP_DigestSign call.
  const bool signedOk = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(&signature[0]), &length,
                                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
  EVP_MD_CTX_free(context);
  if (!signedOk) throw std::runtime_error("cannot sign");
  signature.resize(length);
  return signature;
}

}  // namespace

// The deleter is the struct's own: a type of the file's anonymous namespace in a member of the class
// would give the class a field no other source could name.
struct ClientUpdate::Keys {
  struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  // Member order fixes creation order: own is made before other.
  std::unique_ptr<EVP_PKEY, Free> own{makeKey()};
  std::unique_ptr<EVP_PKEY, Free> other{makeKey()};
};

// Keys are made once per instance, so publicKeyPem is fixed for the instance's lifetime.
ClientUpdate::ClientUpdate() : keys_(new Keys) {}
ClientUpdate::~ClientUpdate() = default;

std::string ClientUpdate::publicKeyPem() const { return publicPem(keys_->own.get()); }
std::string ClientUpdate::otherPublicKeyPem() const { return publicPem(keys_->other.get()); }
std::string ClientUpdate::sign(const std::string& bytes) const { return signWith(keys_->own.get(), bytes); }

std::string ClientUpdate::addInstaller(const std::string& name, std::string bytes, InstallerSignature signature) {
  const std::string path = "/client/" + name;
  std::lock_guard<std::mutex> lock(mutex_);
  // The old signature is dropped first so that Missing leaves no stale .sig from an earlier
  // install under the same name.
  files_.erase(path + ".sig");
  switch (signature) {
    case InstallerSignature::Good:
      files_[path + ".sig"] = signWith(keys_->own.get(), bytes);
      break;
    case InstallerSignature::OtherKey:
      files_[path + ".sig"] = signWith(keys_->other.get(), bytes);
      break;
    // The signature covers the original bytes, then one bit of the middle byte is flipped so it no
    // longer matches: for "abcd", index 2 turns 'c' into 'b'. An empty installer first gets one
    // zero byte so there is a byte to flip.
    case InstallerSignature::ByteChanged:
      files_[path + ".sig"] = signWith(keys_->own.get(), bytes);
      if (bytes.empty()) bytes.push_back('\0');
      bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
      break;
    case InstallerSignature::Missing:
      break;
  }
  files_[path] = std::move(bytes);
  return path;
}

std::string ClientUpdate::upgradeData(const std::string& baseUrl, const std::string& name, int isForce,
                                      const std::string& description) {
  Poco::JSON::Object data;
  data.set("needUpgrade", 1);
  data.set("isForce", isForce);
  data.set("clientName", name);
  // The URL ends in the same path addInstaller returns, so it serves the stored bytes.
  data.set("clientUrl", baseUrl + "/client/" + name);
  data.set("versionDesc", description);
  std::ostringstream text;
  data.stringify(text);
  return text.str();
}

Response ClientUpdate::answer(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto file = files_.find(path);
  // Installers and their ".sig" files are both looked up by full request path.
  if (file == files_.end()) return Response::text("no such file", "text/plain", 404);
  return Response::text(file->second, "application/octet-stream");
}

std::shared_ptr<ClientUpdate> installClientUpdate(Server& server) {
  auto update = std::make_shared<ClientUpdate>();
  server.routePrefix("GET", "/client/", [update](const Request& request) { return update->answer(request.path); });
  return update;
}

void installClientUpdateControls(Server& server, const std::shared_ptr<ClientUpdate>& update,
                                 const std::shared_ptr<ClassroomApi>& api) {
  server.route("GET", "/devservice/updatekey",
               [update](const Request&) { return Response::text(update->publicKeyPem(), "application/x-pem-file"); });
  // server is captured by reference, so it must outlive its routes; baseUrl is read on each
  // request.
  server.route("POST", "/devservice/upgrade", [&server, update, api](const Request& request) {
    static const std::map<std::string, InstallerSignature> kinds = {{"good", InstallerSignature::Good},
                                                                   {"otherKey", InstallerSignature::OtherKey},
                                                                   {"byteChanged", InstallerSignature::ByteChanged},
                                                                   {"missing", InstallerSignature::Missing}};
    try {
      const auto body = platform::parseJsonObject(request.body);
      if (!body) return Response::json(R"({"errNo":1,"errstr":"the body is not a JSON object"})", 400);
      const std::string name = body->optValue<std::string>("name", "");
      // A missing signature field means good; an unknown value fails the lookup and is rejected
      // below.
      const auto kind = kinds.find(body->optValue<std::string>("signature", "good"));
      // A slash is refused so the stored path stays a single segment under /client/.
      if (name.empty() || name.find('/') != std::string::npos || kind == kinds.end()) {
        return Response::json(R"({"errNo":1,"errstr":"a plain \"name\" and a known \"signature\" are needed"})", 400);
      }
      std::istringstream encoded(body->optValue<std::string>("bytes", ""));
      Poco::Base64Decoder decoder(encoded);
      // A missing bytes field decodes to an empty installer.
      const std::string bytes((std::istreambuf_iterator<char>(decoder)), std::istreambuf_iterator<char>());
      update->addInstaller(name, bytes, kind->second);
      // Every successful call replaces the upgrade reply; isForce defaults to 1.
      api->setReply("/tidal-bayhall/basic/upgrade",
                    {0, "", ClientUpdate::upgradeData(server.baseUrl(), name, body->optValue<int>("isForce", 1),
                                                      body->optValue<std::string>("versionDesc", ""))});
      return Response::json(R"({"errNo":0})");
    } catch (const Poco::Exception&) {
      return Response::json(R"({"errNo":1,"errstr":"the body is not a JSON object"})", 400);
    }
  });
}

}  // namespace devservice
