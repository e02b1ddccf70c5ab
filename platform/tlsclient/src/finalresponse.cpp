/*
 * Reads replies until one is not interim and returns that final reply's body.
 */
#include "platform/finalresponse.h"

#include <string>

namespace platform {

POCO_IMPLEMENT_EXCEPTION(EndlessInterimRepliesException, Poco::Net::MessageException, "Endless interim replies")

std::istream& receiveFinalResponse(Poco::Net::HTTPClientSession& session, Poco::Net::HTTPResponse& response) {
  for (int interim = 0;; ++interim) {
    std::istream& body = session.receiveResponse(response);
    if (!isInterimStatus(response.getStatus())) return body;
    // interim counts the interim replies before this one, so the 33rd interim reply in a row
    // throws.
    if (interim == kMaxInterimReplies) {
      throw EndlessInterimRepliesException("more than " + std::to_string(kMaxInterimReplies) + " before the answer");
    }
  }
}

}  // namespace platform
