/*
 * Gets the time from one HTTPS host. It connects with the shared client TLS context, sends GET /
 * and converts the Date header of whatever answer comes with fileTimeFromHttpDate. Each failure is
 * written to stderr with the host. It is followed by an "Error N has occurred." line on stdout,
 * where N is the exception's code, -1 or 0.
 */
#include "httpsdateprobe.h"

#include "platform/finalresponse.h"
#include "platform/stepdeadline.h"
#include "platform/tlsclient.h"
#include "platform/printabletext.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>

#include <cstdio>
#include <iostream>

namespace clockfix {
namespace {

const char kUserAgent[] = "Example UserAgent/1.0";

void printError(int code) { std::printf("Error %d has occurred.\n", code); }

}  // namespace

bool HttpsDateProbe::probe(const Endpoint& host, FileTime& time) {
  Poco::Net::Context::Ptr tls = platform::clientTlsContext();
  // Without a TLS context no connection is tried; the three setup lines and error -1 are printed
  // instead.
  if (!tls) {
    std::printf("session handle failed\n");
    std::printf("connect handle failed\n");
    std::printf("request handle failed\n");
    printError(-1);
    return false;
  }
  try {
    // Milliseconds to Poco's microseconds: 10000 ms gives 10,000,000.
    const Poco::Timespan timeout(static_cast<Poco::Timespan::TimeDiff>(m_timeoutMs) * 1000);
    platform::ClientHttpsSession session(host.host, host.port, tls);
    session.setTimeout(timeout);
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/", Poco::Net::HTTPMessage::HTTP_1_1);
    request.set("User-Agent", kUserAgent);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    // The answer's header as a whole: a host that sends a byte now and then would hold a wait bounded for
    // each read alone for as long as it goes on.
    platform::runWithin(session.socket(), timeout, "no whole answer header in time",
                        [&] { platform::receiveFinalResponse(session, response); });
    const std::string date = response.get("Date", "");
    // Only the header is needed, so the connection is closed before any body is read.
    session.reset();
    if (date.empty()) {
      std::cerr << "clockfix: " << host.host << ":" << host.port << " sent no Date header\n";
      printError(0);
      return false;
    }
    if (!fileTimeFromHttpDate(date, time)) {
      std::cerr << "clockfix: " << host.host << ":" << host.port << " sent no valid date: " << platform::printableText(date) << "\n";
      printError(0);
      return false;
    }
    return true;
  } catch (const Poco::Exception& error) {
    std::cerr << "clockfix: " << host.host << ":" << host.port << ": " << platform::printableText(error.displayText()) << "\n";
    printError(error.code());
  } catch (const std::exception& error) {
    std::cerr << "clockfix: " << host.host << ":" << host.port << ": " << platform::printableText(error.what()) << "\n";
    printError(-1);
  }
  return false;
}

}  // namespace clockfix
