/*
 * Runs the download and upload handlers. httpDownload and httpUpload fill a transfer parameter
 * (upload also adds cookies and headers from an options JSON) and hand it to the core, which then
 * calls the task hooks. Each hook builds a JSON event text through the taskevents builders and
 * passes it on through deliverTaskEvent, which turns any throw while building into errNo -1 and a
 * fixed text.
 */
#include "httpagent/lumhttphandler.h"

#include "jsontext.h"
#include "taskevents.h"

#include <Poco/Exception.h>

#include <functional>

namespace {

// Delivers one task event; a text that cannot be built becomes (-1, the callback's fixed text).
void deliverTaskEvent(IXHttpNetworkEvent* event, int handlerId, const std::function<std::string()>& build,
                      const char* failureText) {
  if (!event) return;
  std::string text;
  int errNo = 0;
  try {
    // build runs inside the try so that an exception from a taskevents builder never leaves a core
    // callback.
    text = build();
  } catch (...) {
    errNo = -1;
    text = failureText;
  }
  event->onHttpResponse(handlerId, errNo, text);
}

// The members of an options member ("cookie", "header"): an object, or a string holding one.
template <class Map>
void addMembers(const Poco::JSON::Object& options, const std::string& member, Map& into) {
  const Poco::Dynamic::Var value = options.get(member);
  // get yields an empty value both for a missing member and for a null one, so has tells them
  // apart: a missing member adds nothing, while a member that is present but null is not skipped.
  if (value.isEmpty() && !options.has(member)) return;
  // A string member is parsed as JSON text, so "{\"a\":\"1\"}" works like the object itself; any
  // other kind is taken as an object pointer.
  const Poco::JSON::Object::Ptr object = value.isString() ? httpagent::parseJsonObject(value.extract<std::string>())
                                                          : value.extract<Poco::JSON::Object::Ptr>();
  if (!object) throw Poco::InvalidAccessException("Can not convert empty value.");
  // Values go through jsonValueText, so a number 5 becomes "5" and a string keeps no quotes; a
  // name already in the map is overwritten.
  for (const auto& pair : *object) into[pair.first] = httpagent::jsonValueText(pair.second);
}

}  // namespace

LumHttpDownloadHandler::LumHttpDownloadHandler(int id, const std::string& name) : LumHttpHandler(id, name) {}
LumHttpDownloadHandler::~LumHttpDownloadHandler() = default;

int LumHttpDownloadHandler::httpDownload(IXHttpNetworkEvent* event, const std::string& url,
                                         const std::string& saveDir, const std::string& fileName,
                                         const std::string&) {
  setEvent(event);
  if (!event) return 0;  // the task events need somewhere to go
  XHttpDownloadParam param;
  param.url = url;
  param.saveDir = saveDir;
  param.fileName = fileName;
  // sendDownload marks the hand-over before the core call, so from here the core owns this handler
  // and its result is the export's return.
  return sendDownload(param);
}

void LumHttpDownloadHandler::onDownloadStart(int taskId) {
  // The start hooks of both handlers share startedEvent and both finish hooks share finishedEvent;
  // only the progress builders differ.
  deliverTaskEvent(event(), id(), [&] { return httpagent::startedEvent(taskId); }, "onDownloadStart: create json failed.");
}

void LumHttpDownloadHandler::onProgress(int taskId, int64_t received, int64_t total) {
  deliverTaskEvent(event(), id(), [&] { return httpagent::downloadProgressEvent(taskId, received, total); },
                   "onProgress: create json failed.");
}

void LumHttpDownloadHandler::onDownloadFinished(int taskId, const NetKernel::XHttpDownloadResult& result) {
  deliverTaskEvent(event(), id(),
                   [&] { return httpagent::finishedEvent(taskId, result.success, result.errNo, result.errMsg); },
                   "onDownloadFinished: create json failed.");
}

LumHttpUploadHandler::LumHttpUploadHandler(int id, const std::string& name) : LumHttpHandler(id, name) {}
LumHttpUploadHandler::~LumHttpUploadHandler() = default;

int LumHttpUploadHandler::httpUpload(IXHttpNetworkEvent* event, const std::string& url,
                                     const std::string& filePath, const std::string& optionsJson) {
  setEvent(event);
  if (!event) return 0;
  XHttpUploadParam param;
  try {
    if (!optionsJson.empty()) {  // no text: no options
      const Poco::JSON::Object::Ptr options = httpagent::parseJsonObject(optionsJson);
      addMembers(*options, "cookie", param.options.cookies);
      addMembers(*options, "header", param.options.headers);
    }
  } catch (const Poco::Exception&) {
    // On bad options nothing is sent and 0 is returned, as for a missing event, so the export
    // frees the handler; only this log line tells why.
    event->HttpLogging(0, "%s upload options parse json error", name().c_str());
    return 0;
  }
  param.url = url;
  param.filePath = filePath;
  // Without an options text, or with neither member present, the upload goes out with empty cookie
  // and header maps.
  return sendUpload(param);
}

void LumHttpUploadHandler::onUploadStart(int taskId) {
  deliverTaskEvent(event(), id(), [&] { return httpagent::startedEvent(taskId); }, "onUploadStart: create json failed.");
}

void LumHttpUploadHandler::onProgress(int taskId, int64_t sent, int64_t total) {
  deliverTaskEvent(event(), id(), [&] { return httpagent::uploadProgressEvent(taskId, sent, total); },
                   "onProgress: create json failed.");
}

void LumHttpUploadHandler::onUploadFinished(int taskId, const NetKernel::XHttpUploadResult& result) {
  deliverTaskEvent(event(), id(),
                   [&] { return httpagent::finishedEvent(taskId, result.success, result.errNo, result.errMsg); },
                   "onUploadFinished: create json failed.");
}
