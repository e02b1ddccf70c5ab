#include "speechlinksession.h"

#include "platform/finalresponse.h"
#include "platform/stepdeadline.h"
#include "platform/tlsclient.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/NumberFormatter.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>

#include <atomic>
#include <mutex>

namespace {

struct NetworkSettings {
  int timeoutMilliseconds = 0;  // 0: the HTTP library's defaults
  std::string caFile;
};

NetworkSettings& settings() {
  static NetworkSettings* values = new NetworkSettings;
  return *values;
}

// Never destroyed: the session lives until the process ends, and closing a TLS connection during static
// destruction could run after the TLS library has been cleaned up.
std::shared_ptr<SpeechSession>& currentSlot() {
  static auto* slot = new std::shared_ptr<SpeechSession>;
  return *slot;
}

std::atomic<uint64_t> nextExchange{1};


}  // namespace

SpeechSession::SpeechSession(const Poco::URI& uri) {
  if (uri.getScheme() == "https") {
    m_session = std::make_unique<platform::ClientHttpsSession>(uri.getHost(), uri.getPort(),
                                                               platform::clientTlsContext(settings().caFile));
  } else {
    m_session = std::make_unique<platform::ClientHttpSession>(uri.getHost(), uri.getPort());
  }
  applyTimeout();
}

SpeechSession::~SpeechSession() = default;

std::shared_ptr<SpeechSession> SpeechSession::current() { return currentSlot(); }

void SpeechSession::replaceCurrent(std::shared_ptr<SpeechSession> session) {
  std::shared_ptr<SpeechSession>& slot = currentSlot();
  if (slot) slot->close();
  slot = std::move(session);
}

void SpeechSession::setTimeoutMilliseconds(int milliseconds) {
  settings().timeoutMilliseconds = milliseconds > 0 ? milliseconds : 0;
  if (currentSlot()) currentSlot()->applyTimeout();
}

void SpeechSession::setTrustedCaFile(const std::string& path) { settings().caFile = path; }

void SpeechSession::applyTimeout() {
  // Without a setting: the HTTP library's own defaults.
  Poco::Timespan connectTimeout(30, 0);
  Poco::Timespan ioTimeout(60, 0);
  if (const int milliseconds = settings().timeoutMilliseconds; milliseconds > 0) {
    connectTimeout = ioTimeout = Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(milliseconds) * 1000);
  }
  m_session->setTimeout(connectTimeout, ioTimeout, ioTimeout);
  m_replyTimeout = ioTimeout;
  // The connection already open takes the new value too (the session's own apply at the next connect).
  if (m_session->connected()) platform::boundSocketWaits(m_session->socket(), ioTimeout, ioTimeout);
}

uint64_t SpeechSession::open(Poco::Net::HTTPRequest& request) {
  // Another exchange on this connection is dropped, not ended: its recording was not finished, so the
  // service must not take the audio so far for a whole one.
  close();
  m_session->sendRequest(request);
  m_exchange = nextExchange++;
  return m_exchange;
}

void SpeechSession::writeChunk(uint64_t exchange, const unsigned char* data, size_t size) {
  if (!isOpen(exchange)) throw Poco::Net::ConnectionAbortedException("the recording's connection was replaced");
  std::string frame;
  frame.reserve(size + 16);
  Poco::NumberFormatter::appendHex(frame, static_cast<Poco::UInt64>(size));
  frame.append("\r\n");
  frame.append(reinterpret_cast<const char*>(data), size);
  frame.append("\r\n");
  // Written straight to the socket so that one buffer is one chunk whatever its size (the session's body
  // stream would cut large buffers at its own buffer size and hold small ones back).
  Poco::Net::StreamSocket& socket = m_session->socket();
  size_t sent = 0;
  while (sent < frame.size()) {
    int n = socket.sendBytes(frame.data() + sent, static_cast<int>(frame.size() - sent));
    if (n <= 0) throw Poco::Net::ConnectionAbortedException("the connection accepts no more data");
    sent += static_cast<size_t>(n);
  }
}

std::istream& SpeechSession::finish(uint64_t exchange, Poco::Net::HTTPResponse& response) {
  if (!isOpen(exchange)) throw Poco::Net::ConnectionAbortedException("the recording's connection was replaced");
  // The reply's head as a whole within the time-out: a service that sends a byte now and then would hold
  // a wait bounded for each read alone for as long as it goes on. Interim replies before it are read past:
  // the answer is the final one.
  std::istream* body = platform::runWithin(m_session->socket(), m_replyTimeout, "no whole reply head in time",
                                           [&] { return &platform::receiveFinalResponse(*m_session, response); });
  return *body;
}

std::string SpeechSession::readBody(std::istream& body, size_t limit) {
  // The body read as a whole within the time-out, as the head is.
  return platform::runWithin(m_session->socket(), m_replyTimeout, "no whole reply body in time", [&] {
    std::string reply(limit, '\0');
    body.read(&reply[0], static_cast<std::streamsize>(limit));
    reply.resize(static_cast<size_t>(body.gcount()));
    // The reply streams report a failed or timed-out read as a bad stream; the session keeps the cause.
    if (body.bad()) {
      if (const Poco::Exception* cause = m_session->networkException()) cause->rethrow();
      throw Poco::Net::NetException("reply body not read");
    }
    // What follows the limit stays unread: the connection goes with the exchange.
    return reply;
  });
}

void SpeechSession::abort(uint64_t exchange) {
  if (isOpen(exchange)) close();
}

void SpeechSession::close() {
  m_exchange = 0;
  m_session->reset();
}
