/*
 * Exposes one process-wide AsyncHttpNetwork behind the public NetKernel entry points and gives
 * every IXAsyncHttpEvent callback an empty default, so an event object overrides only the ones it
 * needs. Initialize without settings passes default-built XNetKernelSettings.
 */
#include "netkernel/netkernel.h"

#include "asynchttpnetwork.h"
#include "scsregistry.h"

namespace {

// A function-local static, built on the first call from any entry point; GetAsyncHttpNetwork hands
// out this same object.
netkernel::AsyncHttpNetwork& network() {
  static netkernel::AsyncHttpNetwork instance;
  return instance;
}

}  // namespace

IXAsyncHttpEvent::~IXAsyncHttpEvent() = default;
void IXAsyncHttpEvent::onHttpFailed(int, const std::string&) {}
int IXAsyncHttpEvent::onHttpSuccess(const std::string&, const std::string&, uint64_t, const std::string&) { return 0; }
void IXAsyncHttpEvent::onHttpLog(const std::string&) {}
void IXAsyncHttpEvent::onDownloadStart(int) {}
void IXAsyncHttpEvent::onDownloadFinished(int, const NetKernel::XHttpDownloadResult&) {}
void IXAsyncHttpEvent::onUploadStart(int) {}
void IXAsyncHttpEvent::onUploadFinished(int, const NetKernel::XHttpUploadResult&) {}
void IXAsyncHttpEvent::onHttpUnusedEvent(int, int, int64_t, const std::string&) {}
void IXAsyncHttpEvent::onProgress(int, int64_t, int64_t) {}
// An event that does not override this counts as alive, so TaskEvent::call never skips it.
bool IXAsyncHttpEvent::isEventAlive() { return true; }

IXAsyncHttpNetwork::~IXAsyncHttpNetwork() = default;

namespace NetKernel {

void Initialize() { network().initialize(XNetKernelSettings()); }

void Initialize(const XNetKernelSettings& settings) { network().initialize(settings); }

void Uninitialize() {
  // The scs sessions close first, while the network is still initialized.
  netkernel::closeScsSessions();
  network().uninitialize();
}

}  // namespace NetKernel

IXAsyncHttpNetwork* GetAsyncHttpNetwork() { return &network(); }
