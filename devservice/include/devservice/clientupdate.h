#pragma once

#include "devservice/server.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

// The service's client installers: each is served by GET at "/client/<name>" beside its detached
// signature "/client/<name>.sig" (the raw 64-byte Ed25519 signature of the file), signed with the
// service's own key pair, made at construction. How an installer is signed is scripted per installer, so
// tests see a good signature, one by another key, a file changed after signing and none at all.
namespace devservice {

enum class InstallerSignature {
  Good,         // signed with the service's key
  OtherKey,     // signed with a key nobody was given
  ByteChanged,  // signed, then one byte of the served file changed
  Missing,      // no signature: "<name>.sig" answers 404
};

class ClientUpdate {
 public:
  ClientUpdate();
  ~ClientUpdate();
  ClientUpdate(const ClientUpdate&) = delete;
  ClientUpdate& operator=(const ClientUpdate&) = delete;

  // The public key that verifies the good signatures (PEM, SubjectPublicKeyInfo).
  std::string publicKeyPem() const;
  // Another key's public half, for a client that trusts someone else.
  std::string otherPublicKeyPem() const;

  // Serves the installer bytes under the name ("/client/<name>") signed as told; returns the path.
  std::string addInstaller(const std::string& name, std::string bytes, InstallerSignature signature);

  // The "data" of the update answer offering the installer: {"needUpgrade":1,"isForce":isForce,
  // "clientName":name,"clientUrl":baseUrl+"/client/"+name,"versionDesc":description}.
  static std::string upgradeData(const std::string& baseUrl, const std::string& name, int isForce,
                                 const std::string& description);

  // Ed25519 signature of the bytes with the service's key (64 bytes).
  std::string sign(const std::string& bytes) const;

  // Used by the route.
  Response answer(const std::string& path) const;

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;  // path -> bytes (signatures under "<path>.sig")
};

class ClassroomApi;

std::shared_ptr<ClientUpdate> installClientUpdate(Server& server);

// Controls for driving the update by hand or from a script:
//   POST /devservice/upgrade {"name","bytes" (Base64 of the installer),"isForce","versionDesc",
//        "signature":"good"|"otherKey"|"byteChanged"|"missing"}: serves the installer and makes the
//        update answer ("/tidal-bayhall/basic/upgrade") offer it; answers {"errNo":0}
//   GET  /devservice/updatekey: the public key (PEM) that verifies the good signatures
void installClientUpdateControls(Server& server, const std::shared_ptr<ClientUpdate>& update,
                                 const std::shared_ptr<ClassroomApi>& api);

}  // namespace devservice
