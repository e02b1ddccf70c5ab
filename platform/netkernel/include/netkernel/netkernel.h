#pragma once

#include "netkernel/asynchttp.h"
#include "netkernel/export.h"

#include <string>

// The network core library: the process-wide asynchronous HTTP object and the core's start and stop.
// (The long connection joins this library beside the HTTP half.)

// Environment variable naming a PEM file of extra certificate authorities that HTTPS trusts besides the
// system store. Read when the core starts without explicit settings.
#define NETKERNEL_CA_FILE_ENV "LUM_NETKERNEL_CA_FILE"

namespace NetKernel {

struct NETKERNEL_API XNetKernelSettings {
  std::string caFile;  // extra trusted authorities (PEM); empty: the system store alone
  int maxThreads = 8;  // worker threads at most
};

// The settings the core takes when started without explicit ones: the CA file from the environment.
NETKERNEL_API XNetKernelSettings settingsFromEnvironment();

// Starts the core (again) with settingsFromEnvironment() or the given settings. The core also starts by
// itself on its first task, so calling this is optional; a second call applies the settings to later tasks.
NETKERNEL_API void Initialize();
NETKERNEL_API void Initialize(const XNetKernelSettings& settings);

// Stops every task (each gets its final callback, reporting XHttpErrorCancelled), waits for the
// callbacks and joins the worker threads. The core starts again on the next task or Initialize. Must not
// be called from inside a callback.
NETKERNEL_API void Uninitialize();

}  // namespace NetKernel

// The process-wide asynchronous HTTP object; never null and usable without Initialize().
NETKERNEL_API IXAsyncHttpNetwork* GetAsyncHttpNetwork();
