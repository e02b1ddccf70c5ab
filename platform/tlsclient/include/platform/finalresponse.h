#pragma once

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>

#include <istream>

namespace platform {

// Interim replies (1xx) a client reads past before it takes a peer for one that never answers.
inline constexpr int kMaxInterimReplies = 32;

// True for the status of an interim reply (1xx but "101 Switching Protocols", which is final).
inline bool isInterimStatus(int status) {
  return status >= 100 && status < 200 && status != Poco::Net::HTTPResponse::HTTP_SWITCHING_PROTOCOLS;
}

// A peer that sent more than kMaxInterimReplies interim replies in a row.
POCO_DECLARE_EXCEPTION(, EndlessInterimRepliesException, Poco::Net::MessageException)

// Receives the final reply to the request the session sent, as HTTP/1.1 has a client do: every interim
// reply (1xx, such as "103 Early Hints" or "102 Processing") is read past, and the one after it taken.
// POCO's session reads past "100 Continue" alone and hands out any other 1xx as if it were the answer. A
// "101 Switching Protocols" is final (the connection then speaks the protocol asked for). Interim replies
// carry no body. Each further reply is read by the session's receiveResponse, so its time-outs bound every
// wait, and a caller's deadline on the whole head bounds them all; more than kMaxInterimReplies throw
// EndlessInterimRepliesException. Returns the final reply's body stream.
std::istream& receiveFinalResponse(Poco::Net::HTTPClientSession& session, Poco::Net::HTTPResponse& response);

}  // namespace platform
