#pragma once

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/URI.h>

#include <memory>
#include <string>

// Client TLS for HTTPS through POCO. Servers are verified: their certificate chain against the system's
// trusted authorities (plus an extra CA file when the environment names one) and their name against
// the host asked for. A server that fails either check is refused; nothing asks a user.
namespace platform {

// Environment variable naming an extra trusted CA file (PEM); the tests' local authority goes here.
inline constexpr const char* kExtraCaFileVariable = "LUM_CA_FILE";

// A client context with these settings. Never throws: an unreadable extra CA file is left out.
Poco::Net::Context::Ptr clientTlsContext();

// The same with the extra CA file named by the caller (the environment's when caFile is empty). Throws
// Poco::Exception when a named file cannot be used, so a setting that points nowhere is noticed.
Poco::Net::Context::Ptr clientTlsContext(const std::string& caFile);

// A client session to the URI's host and port: HTTPS with clientTlsContext() for the scheme "https",
// plain HTTP for any other; every wait bounded by timeoutSeconds. Null when no TLS context can be had.
std::unique_ptr<Poco::Net::HTTPClientSession> openClientSession(const Poco::URI& uri, int timeoutSeconds);

}  // namespace platform
