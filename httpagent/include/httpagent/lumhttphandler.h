#pragma once

#include "httpagent/export.h"
#include "httpagent/ixhttpnetworkevent.h"
#include "netkernel/asynchttp.h"

#include <cstdint>
#include <string>
#include <unordered_map>

// The handler classes: one handler is made per request (LumHandlerFactory::createHandler), builds the
// network core's call and is handed to the core as the request's event object, through which the answer
// flows back to the caller's IXHttpNetworkEvent.
//
// Ownership: from the hand-over on, the core owns the handler and deletes it after the request's final
// callback; a handler whose request was not sent stays with whoever made it (httpagent's exports free
// those). Handlers hand themselves over only through the protected send operations below.
class HTTPAGENT_API LumHttpHandler : public IXAsyncHttpEvent {
 public:
  LumHttpHandler(int id, const std::string& name);
  LumHttpHandler(const LumHttpHandler&) = default;
  LumHttpHandler& operator=(const LumHttpHandler&) = default;
  ~LumHttpHandler() override;

  /* IXAsyncHttpEvent */
  // A transport failure or a reply status outside 2xx: -4 with the user text.
  void onHttpFailed(int code, const std::string& message) override;
  // A 2xx reply, shaped into (errNo, data) by the answer table.
  int onHttpSuccess(const std::string& url, const std::string& body, uint64_t bodyLength,
                    const std::string& contentType) override;
  void onHttpLog(const std::string& text) override;
  bool isEventAlive() override;

  // Stores the event; the base class sends nothing.
  virtual void request(IXHttpNetworkEvent* event, const std::string& url, const std::string& params,
                       const std::unordered_map<std::string, std::string>& cookies, bool flag);
  // Store the event and return 0 (no task) in the base class.
  virtual int httpDownload(IXHttpNetworkEvent* event, const std::string& url, const std::string& saveDir,
                           const std::string& fileName, const std::string& extraJson);
  virtual int httpUpload(IXHttpNetworkEvent* event, const std::string& url, const std::string& filePath,
                         const std::string& optionsJson);
  // Hooks for subclasses: the params text before a GET or POST is built, the data text before a request
  // result is delivered. Both return the text unchanged here.
  virtual std::string processInputContext(const std::string& text);
  virtual std::string processOutputContext(const std::string& text, int& errNo);

  int id() const { return m_id; }
  const std::string& name() const { return m_name; }
  IXHttpNetworkEvent* event() const { return m_event; }
  int64_t startMs() const { return m_startMs; }

 protected:
  void setEvent(IXHttpNetworkEvent* event) { m_event = event; }
  // Hand this handler to the network core; it must not be touched by the caller afterwards.
  int sendGet(const std::string& url, const XHttpRequestOptions& options);
  int sendPost(const std::string& url, const std::string& body, const XHttpRequestOptions& options);
  int sendDownload(const XHttpDownloadParam& param);
  int sendUpload(const XHttpUploadParam& param);
  // One answer to the caller: onHttpResponse(id, errNo, data) when an event object is set.
  void respond(int errNo, const std::string& data);

 private:
  static int64_t getCurrentTime();

  int m_id;
  std::string m_name;
  IXHttpNetworkEvent* m_event = nullptr;
  int64_t m_startMs;
};

// POST of the params text, sent unchanged (the callers send JSON); flag true sends mode 1, false mode 2.
class HTTPAGENT_API LumHttpPostHandler : public LumHttpHandler {
 public:
  LumHttpPostHandler(int id, const std::string& name);
  LumHttpPostHandler(const LumHttpPostHandler&) = default;
  LumHttpPostHandler& operator=(const LumHttpPostHandler&) = default;
  ~LumHttpPostHandler() override;

  void request(IXHttpNetworkEvent* event, const std::string& url, const std::string& params,
               const std::unordered_map<std::string, std::string>& cookies, bool flag) override;
};

// GET with the params JSON object as the query: members in byte order of their names, names and values
// percent-encoded, joined to the URL with '?' or, when it already has a query, '&'. Params that are not
// an object, or a member that is null, send nothing and log "<name> get request parse json error".
class HTTPAGENT_API LumHttpGetHandler : public LumHttpHandler {
 public:
  LumHttpGetHandler(int id, const std::string& name);
  LumHttpGetHandler(const LumHttpGetHandler&) = default;
  LumHttpGetHandler& operator=(const LumHttpGetHandler&) = default;
  ~LumHttpGetHandler() override;

  void request(IXHttpNetworkEvent* event, const std::string& url, const std::string& params,
               const std::unordered_map<std::string, std::string>& cookies, bool flag) override;
};

// Does nothing at all, not even keeping the event.
class HTTPAGENT_API LumHttpOpenUrlHandler : public LumHttpHandler {
 public:
  LumHttpOpenUrlHandler(int id, const std::string& name);
  LumHttpOpenUrlHandler(const LumHttpOpenUrlHandler&) = default;
  LumHttpOpenUrlHandler& operator=(const LumHttpOpenUrlHandler&) = default;
  ~LumHttpOpenUrlHandler() override;

  void request(IXHttpNetworkEvent* event, const std::string& url, const std::string& params,
               const std::unordered_map<std::string, std::string>& cookies, bool flag) override;
};

// A file download task; its start, progress and finish reach the caller as JSON task events.
class HTTPAGENT_API LumHttpDownloadHandler : public LumHttpHandler {
 public:
  LumHttpDownloadHandler(int id, const std::string& name);
  LumHttpDownloadHandler(const LumHttpDownloadHandler&) = default;
  LumHttpDownloadHandler& operator=(const LumHttpDownloadHandler&) = default;
  ~LumHttpDownloadHandler() override;

  // extraJson is not used. Without an event object nothing starts (0).
  int httpDownload(IXHttpNetworkEvent* event, const std::string& url, const std::string& saveDir,
                   const std::string& fileName, const std::string& extraJson) override;

  /* IXAsyncHttpEvent */
  void onDownloadStart(int taskId) override;
  void onDownloadFinished(int taskId, const NetKernel::XHttpDownloadResult& result) override;
  void onProgress(int taskId, int64_t received, int64_t total) override;
};

// A file upload task (multipart); optionsJson's "cookie" and "header" objects become its cookies and
// headers.
class HTTPAGENT_API LumHttpUploadHandler : public LumHttpHandler {
 public:
  LumHttpUploadHandler(int id, const std::string& name);
  LumHttpUploadHandler(const LumHttpUploadHandler&) = default;
  LumHttpUploadHandler& operator=(const LumHttpUploadHandler&) = default;
  ~LumHttpUploadHandler() override;

  // Options that are not a JSON object (or whose "cookie" or "header" is none) log
  // "<name> upload options parse json error" and start nothing (0); so does a missing event object.
  int httpUpload(IXHttpNetworkEvent* event, const std::string& url, const std::string& filePath,
                 const std::string& optionsJson) override;

  /* IXAsyncHttpEvent */
  void onUploadStart(int taskId) override;
  void onUploadFinished(int taskId, const NetKernel::XHttpUploadResult& result) override;
  void onProgress(int taskId, int64_t sent, int64_t total) override;
};
