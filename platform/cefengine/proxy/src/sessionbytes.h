#pragma once

#include <Poco/Net/HTTPSession.h>

#include <ios>

namespace cefproxy {

// An HTTP session's own reads and buffer, beneath the streams it hands out: a body is read through them
// to see where the connection ended and to pass on what one read brought, and a session that holds bytes
// beyond its answer is known by them. They are protected members of every HTTP session; a pointer to
// them formed here reaches any session.
class SessionBytes : public Poco::Net::HTTPSession {
 public:
  // The next byte, from the buffer or one read of the connection; eof at the connection's end.
  static int Get(Poco::Net::HTTPSession& session) {
    int (Poco::Net::HTTPSession::*get)() = &SessionBytes::get;
    return (session.*get)();
  }
  // Up to length bytes: what the buffer holds, or else what one read of the connection brings.
  static int Read(Poco::Net::HTTPSession& session, char* buffer, std::streamsize length) {
    int (Poco::Net::HTTPSession::*read)(char*, std::streamsize) = &SessionBytes::read;
    return (session.*read)(buffer, length);
  }
  // The bytes read from the connection and not yet taken.
  static int Buffered(const Poco::Net::HTTPSession& session) {
    int (Poco::Net::HTTPSession::*buffered)() const = &SessionBytes::buffered;
    return (session.*buffered)();
  }
};

}  // namespace cefproxy
