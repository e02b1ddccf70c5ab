#include "netkernel/scsconnection.h"
#include "netkernel/netkernel.h"
#include "scsregistry.h"
#include "scssession.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace netkernel {
namespace {

struct SharedSettings {
  std::mutex mutex;
  NetKernel::XScsSettings settings;
};

// Read by connection threads until the process ends, so never destroyed.
SharedSettings& sharedSettings() {
  static auto* shared = new SharedSettings;
  return *shared;
}

// Every connection made, so that an uninitialise, and the end of the process, close the ones still open
// before what their receivers use goes away.
class ScsRegistry {
 public:
  void add(const std::shared_ptr<ScsSession>& session) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(),
                                   [](const std::weak_ptr<ScsSession>& s) { return s.expired(); }),
                    sessions_.end());
    sessions_.push_back(session);
  }

  void closeAll() {
    std::vector<std::weak_ptr<ScsSession>> sessions;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sessions.swap(sessions_);
    }
    for (const auto& weak : sessions) {
      if (auto session = weak.lock()) session->close();
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<ScsSession>> sessions_;
};

ScsRegistry& registry() {
  static ScsRegistry* made = [] {
    // The HTTP half (with OpenSSL and the TLS manager) is made first, so it ends after the connections
    // have been closed at exit.
    GetAsyncHttpNetwork();
    auto* registry = new ScsRegistry;
    std::atexit([] { netkernel::closeScsSessions(); });
    return registry;
  }();
  return *made;
}

}  // namespace

void closeScsSessions() { registry().closeAll(); }

}  // namespace netkernel

XScsConnection::XScsConnection(const std::string& product, const std::string& config, IXScsEvent* events,
                               uint64_t context, int connectTimeoutSeconds)
    : session_(std::make_shared<netkernel::ScsSession>(product, config, events, context,
                                                       std::clamp(connectTimeoutSeconds, 1, 3600) * 1000)) {
  netkernel::registry().add(session_);
}

XScsConnection::~XScsConnection() { session_->close(); }

void XScsConnection::setPingInterval(int ms) { session_->setPingInterval(ms); }

void XScsConnection::start() { session_->start(); }

unsigned long XScsConnection::sendMessage(const std::string& text) { return session_->send(text); }

namespace NetKernel {

void SetScsSettings(const XScsSettings& settings) {
  auto& shared = netkernel::sharedSettings();
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.settings = settings;
}

XScsSettings GetScsSettings() {
  auto& shared = netkernel::sharedSettings();
  std::lock_guard<std::mutex> lock(shared.mutex);
  return shared.settings;
}

bool IsUsableScsConfig(const std::string& config, std::string& why) {
  netkernel::ScsEndpoint endpoint;
  return netkernel::readScsEndpoint(config, endpoint, why);
}

int scsQualityLevel(int64_t roundTripMs) {
  if (roundTripMs < 200) return 1;
  if (roundTripMs < 500) return 2;
  if (roundTripMs < 1000) return 3;
  return 4;
}

}  // namespace NetKernel
