#pragma once

#include "netkernel/export.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

// The asynchronous HTTP half of the network core: requests, downloads and uploads run on the core's
// worker threads and report through an IXAsyncHttpEvent.
//
// Ownership: the core takes the event object handed to get, post, download or upload, calls it for that
// one task only, and deletes it right after the task's final callback. Every task ends in exactly one
// final callback: onHttpSuccess or onHttpFailed for a request, onDownloadFinished for a download,
// onUploadFinished for an upload (also when the task was stopped or the core uninitialised). Callbacks
// come on the core's threads; receivers marshal to their own thread.

// Transport failure codes of onHttpFailed and of the transfer results' errNo. A reply with a status
// outside 2xx reports the status itself (100 to 599) instead.
enum XHttpError {
  XHttpErrorNone = 0,
  XHttpErrorConnect = 1,         // name not resolved, connection refused or unreachable
  XHttpErrorTimeout = 2,  // a connect, receive or send wait, or a request's whole time, ran out; the message
                          // is "Timeout"
  XHttpErrorTls = 3,             // handshake failed or the certificate was not trusted
  XHttpErrorCancelled = 4,       // stopped, or the core was uninitialised; the message is "Cancelled"
  XHttpErrorBadRequest = 5,      // malformed URL, unsupported scheme, header with a line break
  XHttpErrorFile = 6,            // a download's file could not be written or an upload's file read
  XHttpErrorProtocol = 7,        // malformed reply, too many redirects, reply too large
  XHttpErrorConnectionLost = 8,  // the connection ended before the whole reply arrived
};

// Per-request options. The defaults are what callers get without changing anything.
struct NETKERNEL_API XHttpRequestOptions {
  std::unordered_map<std::string, std::string> cookies;  // sent as one Cookie header
  int mode = 1;  // 1 or 2: carried into the core's log lines; both are sent alike
  std::map<std::string, std::string> headers;  // extra request headers
  std::string userAgent;    // empty: the core's own
  std::string contentType;  // of a POST body; empty: "application/json"
  std::string referer;      // empty: no Referer header
  int connectRetries = 0;      // further attempts after a failed connect (nothing sent yet)
  int followRedirects = 1;     // 1: a GET follows up to five redirects; 0: a redirect is a failed reply
  int receiveTimeoutMs = 10000;  // longest wait for any read or write once connected
  int connectTimeoutMs = 2000;   // longest wait for the connection (and the TLS handshake)
};

struct NETKERNEL_API XHttpDownloadParam {
  XHttpRequestOptions options;
  std::string url;
  std::string reserved;  // not used by this core
  std::string saveDir;
  std::string fileName;
  std::string partialSuffix;  // name ending of the file while it is written; empty: ".part"
  int createDirectory = 1;    // 1: make saveDir when it is missing
};

struct NETKERNEL_API XHttpUploadParam {
  XHttpRequestOptions options;
  std::string url;
  std::string filePath;  // sent as the multipart/form-data part "file"
};

namespace NetKernel {

struct NETKERNEL_API XHttpDownloadResult {
  bool success = false;
  int errNo = 0;          // 0, an XHttpError code or the reply's status
  std::string errMsg;     // empty on success
  int statusCode = 0;     // status of the last reply, 0 when none came
  std::string filePath;   // the saved file on success
  int64_t bytes = 0;      // bytes received
};

struct NETKERNEL_API XHttpUploadResult {
  bool success = false;
  int errNo = 0;
  std::string errMsg;
  int statusCode = 0;
  std::string response;  // the reply body
  int64_t bytes = 0;     // file bytes sent
};

}  // namespace NetKernel

// The events of one task. The default bodies do nothing.
class NETKERNEL_API IXAsyncHttpEvent {
 public:
  // Deleted by the core (through this interface) after the task's final callback.
  virtual ~IXAsyncHttpEvent();

  // A request failed: an XHttpError code with its message, or a reply status outside 2xx with its
  // reason phrase.
  virtual void onHttpFailed(int code, const std::string& message);
  // A request got a 2xx reply: the URL as requested, the whole body, the body's length, and the
  // reply's Content-Type. The result is not used by the core.
  virtual int onHttpSuccess(const std::string& url, const std::string& body, uint64_t bodyLength,
                            const std::string& contentType);
  // A line of the core's own about this task (redirects).
  virtual void onHttpLog(const std::string& text);
  virtual void onDownloadStart(int taskId);
  virtual void onDownloadFinished(int taskId, const NetKernel::XHttpDownloadResult& result);
  virtual void onUploadStart(int taskId);
  virtual void onUploadFinished(int taskId, const NetKernel::XHttpUploadResult& result);
  // Never called by this core.
  virtual void onHttpUnusedEvent(int a, int b, int64_t c, const std::string& d);
  // Transfer progress: bytes done and the total (0 when the total is not known).
  virtual void onProgress(int taskId, int64_t done, int64_t total);
  // The core skips the callbacks of an event that answers false (it still deletes it at the end).
  virtual bool isEventAlive();
};

// A log sink for the core's own lines: level 0 information, 1 error.
using XNetLogHook = void (*)(int level, const char* text, void* context);

class NETKERNEL_API IXAsyncHttpNetwork {
 public:
  // The one process-wide object is never deleted by its users.
  virtual ~IXAsyncHttpNetwork();

  // Sends later requests through an HTTP proxy; an empty host sends them directly. Returns 0.
  virtual int setProxy(const std::string& host, int port) = 0;
  // Worker threads at most (at least 1). Returns 0, or -1 for a value below 1.
  virtual int setMaxThreads(int count) = 0;
  // Upper limits in milliseconds for every task's connect and receive waits (0: no limit), whatever its
  // options say. Return 0, or -1 for a negative value.
  virtual int setMaxConnectTimeout(int ms) = 0;
  virtual int setMaxReceiveTimeout(int ms) = 0;

  // Each returns the task id (positive, unique for the life of the process) and takes the event.
  virtual int get(const std::string& url, IXAsyncHttpEvent* event, XHttpRequestOptions options) = 0;
  virtual int post(const std::string& url, const std::string& body, IXAsyncHttpEvent* event,
                   XHttpRequestOptions options) = 0;
  // Writes the reply to saveDir/fileName + partialSuffix and renames it to saveDir/fileName when the
  // whole reply arrived; the partial file is removed on every failure, and an existing file of that
  // name stays untouched until then. A later download of the same file takes both names over: an earlier
  // one still running (stopped or not) then removes and renames nothing there, and ends failed (a file
  // error unless it was stopped).
  virtual int download(XHttpDownloadParam param, IXAsyncHttpEvent* event) = 0;
  virtual int upload(XHttpUploadParam param, IXAsyncHttpEvent* event) = 0;

  // Stops a task: it ends soon with its final callback reporting XHttpErrorCancelled. Returns 0 when the
  // task was still running or queued, -1 when the id is unknown or the task has already ended.
  virtual int stop(int taskId) = 0;

  // Sends the core's own log lines of at least minLevel to hook (null: none). flags is reserved (0).
  // Returns 0.
  virtual int setLogHook(XNetLogHook hook, void* context, int minLevel, int flags) = 0;
};
