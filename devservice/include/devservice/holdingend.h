#pragma once

#include "devservice/fullbacklog.h"
#include "devservice/tricklingend.h"

#include <chrono>
#include <cstdint>
#include <optional>

// An end on 127.0.0.1 (port 0) that never lets its client finish, for the cases that show a stop waits for
// no peer whatever it does: one that trickles as its script says (TricklingEnd) or, without a script, one
// whose connects are never answered (FullBacklog).
namespace devservice {

class HoldingEnd {
 public:
  explicit HoldingEnd(const std::optional<TricklingEnd::Script>& script);
  HoldingEnd(const HoldingEnd&) = delete;
  HoldingEnd& operator=(const HoldingEnd&) = delete;

  uint16_t port() const;
  // Waits until a client is held: the head has gone out to one, or a connect to it is under way; false at
  // the time-out.
  bool waitForClient(std::chrono::milliseconds timeout) const;

 private:
  std::optional<TricklingEnd> trickling_;
  std::optional<FullBacklog> unanswered_;
};

}  // namespace devservice
