#include "platform/finalresponse.h"

#include <string>

namespace platform {

POCO_IMPLEMENT_EXCEPTION(EndlessInterimRepliesException, Poco::Net::MessageException, "Endless interim replies")

namespace {

bool interimStatus(int status) {
  return status >= 100 && status < 200 && status != Poco::Net::HTTPResponse::HTTP_SWITCHING_PROTOCOLS;
}

}  // namespace

std::istream& receiveFinalResponse(Poco::Net::HTTPClientSession& session, Poco::Net::HTTPResponse& response) {
  for (int interim = 0;; ++interim) {
    std::istream& body = session.receiveResponse(response);
    if (!interimStatus(response.getStatus())) return body;
    if (interim == kMaxInterimReplies) {
      throw EndlessInterimRepliesException("more than " + std::to_string(kMaxInterimReplies) + " before the answer");
    }
  }
}

}  // namespace platform
