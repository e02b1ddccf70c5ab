/*
 * Wraps one of two ends, picked by whether a script is given, and forwards port and waitForClient
 * to whichever was built.
 */
#include "devservice/holdingend.h"

namespace devservice {

HoldingEnd::HoldingEnd(const std::optional<TricklingEnd::Script>& script) {
  if (script) {
    trickling_.emplace(*script);
  } else {
    unanswered_.emplace();
  }
}

uint16_t HoldingEnd::port() const { return trickling_ ? trickling_->port() : unanswered_->port(); }

bool HoldingEnd::waitForClient(std::chrono::milliseconds timeout) const {
  // A client counts once the trickling end has sent heads once, or once one connect waits
  // unanswered.
  return trickling_ ? trickling_->waitHeadsSent(1, timeout) : unanswered_->waitForConnecting(1, timeout);
}

}  // namespace devservice
