#pragma once

#include "netkernel/asynchttp.h"
#include "netkernel/export.h"
#include "netkernel/scsconnection.h"

#include <string>

// The network core library: the process-wide asynchronous HTTP object, the long connection
// (netkernel/scsconnection.h), and the core's start and stop.
//
// HTTPS verifies the server's chain and name with the tree's client TLS settings: the system's
// authorities plus the extra CA file named by the environment variable LUM_CA_FILE
// (platform::kExtraCaFileVariable), read when the core makes its TLS context, on its first HTTPS task
// after a start.

namespace NetKernel {

struct NETKERNEL_API XNetKernelSettings {
  int maxThreads = 8;  // worker threads at most, for GET and POST and as many for downloads and uploads
  int maxRequestTimeMs = 30000;  // longest whole time of a GET or POST once it runs (0: no limit)
  // Connections are kept alive between requests to the same scheme, host, port (and proxy), by
  // requests and transfers alike: at most this many wait per place, each closed after waiting this
  // long (and at Uninitialize). 0 connections: each request opens and closes its own.
  int maxIdleConnectionsPerHost = 8;
  int idleConnectionTimeoutMs = 4000;
};

// Starts the core (again) with default or the given settings. The core also starts by itself on its
// first task, so calling this is optional; a second call applies to later tasks and makes them take the
// TLS settings afresh.
NETKERNEL_API void Initialize();
NETKERNEL_API void Initialize(const XNetKernelSettings& settings);

// Stops every task (each gets its final callback, reporting XHttpErrorCancelled), waits for the
// callbacks and joins the worker threads; closes every kept-alive connection. Every long connection is closed as well, without further
// callbacks (its object stays with its owner and no longer connects). The core starts again on the next
// task or Initialize. Must not be called from inside a callback.
NETKERNEL_API void Uninitialize();

}  // namespace NetKernel

// The process-wide asynchronous HTTP object; never null and usable without Initialize().
NETKERNEL_API IXAsyncHttpNetwork* GetAsyncHttpNetwork();
