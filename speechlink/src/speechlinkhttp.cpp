/*
 * Runs one chunked HTTP PUT per recording over a SpeechSession. The constructor builds the session
 * for the URL and installs it with replaceCurrent. recordStart opens an exchange on the current
 * session and keeps its id and session. sendChunk writes body chunks into it. recordStop or
 * recordCancel take the exchange back, finish it and abort its connection. Each network step runs
 * inside guarded, which turns an exception into log lines and a single code-1 report.
 */
#include "speechlinkhttp.h"

#include "speechlinklog.h"
#include "speechlinksession.h"
#include "speechreply.h"
#include "platform/printabletext.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

namespace {

// The request target: the URL's path (or "/") followed by "?" and the query when the URL has one.
std::string requestTarget(const Poco::URI& uri) {
  std::string target = uri.getPathAndQuery();
  if (target.empty() || target[0] == '?') target.insert(0, "/");
  return target;
}

// Closes an exchange's connection when the scope ends, however it ends.
class ExchangeEnd {
 public:
  ExchangeEnd(SpeechSession& session, uint64_t exchange) : m_session(session), m_exchange(exchange) {}
  // abort runs on every exit, including a throw from finish or readBody, so a failed read does not
  // leave the connection open.
  ~ExchangeEnd() { m_session.abort(m_exchange); }
  ExchangeEnd(const ExchangeEnd&) = delete;
  ExchangeEnd& operator=(const ExchangeEnd&) = delete;

 private:
  SpeechSession& m_session;
  uint64_t m_exchange;
};

}  // namespace

speechlinkHttp::speechlinkHttp(const std::string& serverAPI)
    : m_request(Poco::Net::HTTPRequest::HTTP_PUT, "/", Poco::Net::HTTPMessage::HTTP_1_1) {
  Poco::URI uri(serverAPI);
  auto session = std::make_shared<SpeechSession>(uri);
  m_request.setURI(requestTarget(uri));
  SpeechSession::replaceCurrent(std::move(session));
  logLine("speechlinkHttp::speechlinkHttp serverAPI=" + serverAPI);
}

speechlinkHttp::~speechlinkHttp() { dropExchange(); }

template <class Operation>
bool speechlinkHttp::guarded(const char* name, Operation operation) {
  // The prefix names the step in the log, for example "speechlinkHttp::recordStop".
  const std::string prefix = std::string("speechlinkHttp::") + name;
  try {
    operation();
    return true;
  } catch (const Poco::Exception& e) {
    logLine(prefix + " " + platform::printableText(e.displayText()));
    logLine(prefix + " ERROR! errorCode=" + std::to_string(e.code()));
  } catch (const std::exception& e) {
    logLine(prefix + " " + platform::printableText(e.what()));
    logLine(prefix + " ERROR! catch(...)");
  } catch (...) {
    logLine(prefix + " ERROR! catch(...)");
  }
  // This line is reached only from a catch. Each failure therefore gives exactly one code-1
  // report, made after its log lines.
  report(1, "poco catch error!");
  return false;
}

void speechlinkHttp::deliver(ResultCallback callback, int code, const std::string& text) {
  if (!callback) return;
  // The callback takes a non-const reference, so it receives a copy and cannot alter the caller's
  // text. An exception the callback throws is logged and dropped.
  std::string copy = text;
  try {
    callback(code, copy);
  } catch (...) {
    logLine("speechlink result callback raised an exception");
  }
}

void speechlinkHttp::report(int code, const std::string& text) { deliver(m_callback, code, text); }

std::shared_ptr<SpeechSession> speechlinkHttp::takeExchange(uint64_t& exchange) {
  // The members are cleared as the exchange is taken, so a later drop or stop finds nothing to
  // abort a second time.
  exchange = m_exchange;
  m_exchange = 0;
  return std::move(m_exchangeSession);
}

void speechlinkHttp::dropExchange() {
  uint64_t exchange = 0;
  if (auto session = takeExchange(exchange)) session->abort(exchange);
}

void speechlinkHttp::setLogFile(const std::string& path) {
  if (speechlinkLog::instance().createLogFile(path)) logLine("speechlinkLog::createLogFile path=" + path);
  logLine("speechlinkHttp::setLogFile path=" + path);
}

std::string speechlinkHttp::headerValue(const std::string& param) {
  std::string value;
  value.reserve(param.size());
  // CR, LF and NUL are removed so the value stays on a single header line; for example "a\r\nb"
  // becomes "ab".
  for (char c : param) {
    if (c != '\n' && c != '\r' && c != '\0') value += c;
  }
  return value;
}

void speechlinkHttp::AsrEngine_new(const std::string& param) {
  guarded("AsrEngine_new", [&] {
    // Both the chunked flag and an explicit Transfer-Encoding header are set. These settings stay
    // on m_request and apply to every later recording.
    m_request.setChunkedTransferEncoding(true);
    m_request.setContentType("audio/x-raw");
    m_request.set("Transfer-Encoding", "chunked");
    const std::string value = headerValue(param);
    m_request.set("param", value);
    logLine("speechlinkHttp::AsrEngine_new param=" + value);
  });
}

void speechlinkHttp::recordStart() {
  // A recording that is still open is aborted without its reply before the new one opens.
  dropExchange();
  guarded("recordStart", [&] {
    std::shared_ptr<SpeechSession> session = SpeechSession::current();
    if (!session) throw Poco::IllegalStateException("no network session");
    // If open throws, m_exchange stays 0 and m_exchangeSession stays empty. Later chunks are then
    // ignored, and recordStop reports code 1.
    m_exchange = session->open(m_request);
    // The exchange keeps its own shared_ptr to the session it was opened on, and later stops and
    // aborts use that pointer.
    m_exchangeSession = std::move(session);
    logLine("speechlinkHttp::recordStart");
  });
}

bool speechlinkHttp::sendChunk(const unsigned char* data, int len) {
  // An empty buffer sends nothing: a chunk of size zero would end the body.
  if (!m_exchangeSession || len <= 0 || !data) return true;
  bool sent = guarded("onRecordData", [&] {
    m_exchangeSession->writeChunk(m_exchange, data, static_cast<size_t>(len));
  });
  // The connection is unusable after a failed write: later buffers of this recording are dropped.
  if (!sent) dropExchange();
  return sent;
}

void speechlinkHttp::recordStop() {
  std::string reply;
  bool hasStatus = false;
  bool read = guarded("recordStop", [&] {
    uint64_t exchange = 0;
    // The exchange is taken before the reply is read, so a failure leaves no exchange behind for
    // the next recordStart to drop.
    std::shared_ptr<SpeechSession> session = takeExchange(exchange);
    if (!session) throw Poco::IllegalStateException("no recording is open");
    {
      // The connection goes with the exchange, read or not.
      ExchangeEnd end(*session, exchange);
      Poco::Net::HTTPResponse response;
      std::istream& body = session->finish(exchange, response);
      // The body read is capped at kReplyLimit.
      reply = session->readBody(body, kReplyLimit);
    }
    const SpeechReply read = readSpeechReply(reply);
    hasStatus = read.hasStatus;
    // Only a status of "0" is logged as a success here. Any reply that has a status, whatever its
    // value, is still reported as code 0 below.
    if (hasStatus && read.status == "0") logLine("speechlinkHttp::recordStop success: sResult=" + reply);
  });
  // guarded has already reported the failure, so returning here avoids a second report.
  if (!read) return;
  if (hasStatus) {
    report(0, reply);
    logLine("speechlinkHttp::recordStop sResult=" + reply);
  } else {
    report(1, reply);
    logLine("speechlinkHttp::recordStop ERROR! errorCode=ERRORCODE_NOSTATUS");
  }
}

void speechlinkHttp::recordCancel() {
  // With no current session, the call drops any open exchange without finishing it and reports
  // code 2.
  if (!SpeechSession::current()) {
    dropExchange();
    report(2, "!m_pgSession.operator->() ERROR! errorCode=ERRORCODE_SESSIONOP");
    return;
  }
  guarded("recordCancel", [&] {
    uint64_t exchange = 0;
    std::shared_ptr<SpeechSession> session = takeExchange(exchange);
    if (!session) throw Poco::IllegalStateException("no recording is open");
    // The reply is not read: the connection goes with it.
    ExchangeEnd end(*session, exchange);
    Poco::Net::HTTPResponse response;
    // The body stream that finish returns is ignored. The ExchangeEnd then aborts the connection
    // instead of reading the reply.
    session->finish(exchange, response);
    logLine("speechlinkHttp::recordCancel");
  });
}
