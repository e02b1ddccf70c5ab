#pragma once

#include "httpagent/ixhttpnetworkevent.h"

#include <mutex>
#include <string>

// What httpagent holds for a LumMessageAdapter while requests and transfers are on their way. The network
// core may answer on its threads at any time until a task's final callback (and httpagent gives no way to
// withdraw a POST), so the port is never freed: it forwards to its receiver until the receiver closes it,
// and drops what comes afterwards. One port per adapter stays for the life of the process.
class LumAnswerPort final : public IXHttpNetworkEvent {
 public:
  // A port that forwards to receiver.
  static LumAnswerPort* open(IXHttpNetworkEvent* receiver);

  // After this returns nothing reaches the receiver any more; an answer being forwarded on another thread
  // is waited for. Called by the receiver as it goes away.
  void close();

  /* IXHttpNetworkEvent */
  void onHttpResponse(int handlerId, int errNo, const std::string& data) override;
  void HttpLogging(int level, const char* format, ...) override __attribute__((format(printf, 3, 4)));

 private:
  explicit LumAnswerPort(IXHttpNetworkEvent* receiver) : m_receiver(receiver) {}

  // Recursive: a receiver that closes its port from inside an answer delivered on its own thread does not
  // wait for itself.
  std::recursive_mutex m_mutex;
  IXHttpNetworkEvent* m_receiver;
};
