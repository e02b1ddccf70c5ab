#include "httpagent/lumhttphandler.h"

#include "handover.h"
#include "netkernel/netkernel.h"
#include "platform/printabletext.h"
#include "platform/secretmask.h"
#include "replyshaping.h"
#include "sysutil.h"

#include <chrono>

LumHttpHandler::LumHttpHandler(int id, const std::string& name)
    : m_id(id), m_name(name), m_startMs(getCurrentTime()) {}

LumHttpHandler::~LumHttpHandler() = default;

int64_t LumHttpHandler::getCurrentTime() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void LumHttpHandler::respond(int errNo, const std::string& data) {
  if (m_event) m_event->onHttpResponse(m_id, errNo, data);
}

int LumHttpHandler::onHttpSuccess(const std::string& url, const std::string& body, uint64_t,
                                  const std::string& contentType) {
  if (!m_event) return 0;
  const int64_t elapsed = getCurrentTime() - m_startMs;
  const std::string elapsedText = std::to_string(elapsed);
  // Replies carry RTC tokens, keys and signs, and a URL may carry a sign or a password: each is masked on
  // its own before the line is put together, so a body cut inside a secret's string masks only itself and
  // the line keeps its own parts. The caller logs the line as it is given.
  m_event->HttpLogging(0, "%s url:%s, ret:%s, times:%s\n", m_name.c_str(), platform::maskSecretsInText(url).c_str(),
                       platform::maskSecretsInText(body).c_str(), elapsedText.c_str());

  httpagent::ShapedReply reply = httpagent::shapeReply(url, body, contentType, elapsed);
  switch (reply.note) {
    case httpagent::ShapedReply::Note::NotJson:
      m_event->HttpLogging(0, "%s not found json\n", m_name.c_str());
      break;
    case httpagent::ShapedReply::Note::SyntaxError:
      m_event->HttpLogging(0, "%s json error 2\n", m_name.c_str());
      break;
    case httpagent::ShapedReply::Note::OtherError:
      m_event->HttpLogging(0, "%s json error 3\n", m_name.c_str());
      break;
    case httpagent::ShapedReply::Note::None:
      break;
  }
  const std::string data = processOutputContext(reply.data, reply.errNo);
  m_event->onHttpResponse(m_id, reply.errNo, data);
  return reply.errNo;
}

void LumHttpHandler::onHttpFailed(int code, const std::string& message) {
  if (!m_event) return;
  const std::string text = message == "Timeout" ? httpagent::kTextTimeout : httpagent::kTextCheckNetwork;
  // The core's message may carry a peer's text (a status reason, a field of the reply): its secrets are
  // masked, then its control characters and bad bytes are shown as "?", and a long one only in part (masked
  // whole first, since a secret the cut fell inside would no longer be found).
  const std::string shown = platform::printableText(platform::maskSecretsInText(message));
  const std::string line = text + " (" + std::to_string(code) + ", " + sysutil::ansiToUtf8(shown) + ")";
  m_event->HttpLogging(0, "%s %s", m_name.c_str(), line.c_str());
  m_event->onHttpResponse(m_id, -4, text);
}

// The core's own lines name what a peer sent (a redirect's target, with its user information or sign).
void LumHttpHandler::onHttpLog(const std::string& text) {
  if (m_event) m_event->HttpLogging(0, "%s %s", m_name.c_str(), platform::maskSecretsInText(text).c_str());
}

bool LumHttpHandler::isEventAlive() { return true; }

void LumHttpHandler::request(IXHttpNetworkEvent* event, const std::string&, const std::string&,
                             const std::unordered_map<std::string, std::string>&, bool) {
  setEvent(event);
}

int LumHttpHandler::httpDownload(IXHttpNetworkEvent* event, const std::string&, const std::string&,
                                 const std::string&, const std::string&) {
  setEvent(event);
  return 0;
}

int LumHttpHandler::httpUpload(IXHttpNetworkEvent* event, const std::string&, const std::string&,
                               const std::string&) {
  setEvent(event);
  return 0;
}

std::string LumHttpHandler::processInputContext(const std::string& text) { return text; }

std::string LumHttpHandler::processOutputContext(const std::string& text, int&) { return text; }

int LumHttpHandler::sendGet(const std::string& url, const XHttpRequestOptions& options) {
  httpagent::HandOverScope::markHandedOver();
  return GetAsyncHttpNetwork()->get(url, this, options);
}

int LumHttpHandler::sendPost(const std::string& url, const std::string& body, const XHttpRequestOptions& options) {
  httpagent::HandOverScope::markHandedOver();
  return GetAsyncHttpNetwork()->post(url, body, this, options);
}

int LumHttpHandler::sendDownload(const XHttpDownloadParam& param) {
  httpagent::HandOverScope::markHandedOver();
  return GetAsyncHttpNetwork()->download(param, this);
}

int LumHttpHandler::sendUpload(const XHttpUploadParam& param) {
  httpagent::HandOverScope::markHandedOver();
  return GetAsyncHttpNetwork()->upload(param, this);
}
