#include "httpsdateprobe.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/RejectCertificateHandler.h>
#include <Poco/Net/SSLManager.h>

#include <cstdio>
#include <iostream>

namespace clockfix {
namespace {

const char kUserAgent[] = "Example UserAgent/1.0";

void printError(int code) { std::printf("Error %d has occurred.\n", code); }

}  // namespace

HttpsDateProbe::HttpsDateProbe(const std::string& caFile, int timeoutMs) : m_caFile(caFile), m_timeoutMs(timeoutMs) {}

Poco::Net::Context::Ptr HttpsDateProbe::context() {
  if (m_context || m_contextFailed) return m_context;
  try {
    // The system's authorities plus the configured ones; the peer must present a valid chain for the host.
    m_context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", "", m_caFile,
                                       Poco::Net::Context::VERIFY_RELAXED, 9, true);
    Poco::SharedPtr<Poco::Net::InvalidCertificateHandler> reject = new Poco::Net::RejectCertificateHandler(false);
    Poco::Net::SSLManager::instance().initializeClient(nullptr, reject, m_context);
  } catch (const Poco::Exception& error) {
    std::cerr << "clockfix: TLS set-up failed: " << error.displayText() << "\n";
    m_context.reset();
    m_contextFailed = true;
  }
  return m_context;
}

bool HttpsDateProbe::probe(const Endpoint& host, FileTime& time) {
  Poco::Net::Context::Ptr tls = context();
  if (!tls) {
    std::printf("session handle failed\n");
    std::printf("connect handle failed\n");
    std::printf("request handle failed\n");
    printError(-1);
    return false;
  }
  try {
    Poco::Net::HTTPSClientSession session(host.host, host.port, tls);
    session.setTimeout(Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(m_timeoutMs) * 1000));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/", Poco::Net::HTTPMessage::HTTP_1_1);
    request.set("User-Agent", kUserAgent);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    session.receiveResponse(response);
    const std::string date = response.get("Date", "");
    session.reset();
    if (date.empty()) {
      std::cerr << "clockfix: " << host.host << ":" << host.port << " sent no Date header\n";
      printError(0);
      return false;
    }
    if (!fileTimeFromHttpDate(date, time)) {
      std::cerr << "clockfix: " << host.host << ":" << host.port << " sent no valid date: " << date << "\n";
      printError(0);
      return false;
    }
    return true;
  } catch (const Poco::Exception& error) {
    std::cerr << "clockfix: " << host.host << ":" << host.port << ": " << error.displayText() << "\n";
    printError(error.code());
  } catch (const std::exception& error) {
    std::cerr << "clockfix: " << host.host << ":" << host.port << ": " << error.what() << "\n";
    printError(-1);
  }
  return false;
}

}  // namespace clockfix
