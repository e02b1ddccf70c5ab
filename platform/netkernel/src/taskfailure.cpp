#include "taskfailure.h"

#include "netkernel/asynchttp.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>

namespace netkernel {

TaskFailure TaskFailure::cancelled() { return TaskFailure(XHttpErrorCancelled, "Cancelled"); }

TaskFailure TaskFailure::timeout() { return TaskFailure(XHttpErrorTimeout, "Timeout"); }

TaskFailure currentFailure(bool stopped, bool connected) {
  if (stopped) return TaskFailure::cancelled();
  const int lost = connected ? XHttpErrorConnectionLost : XHttpErrorConnect;
  try {
    throw;
  } catch (const TaskFailure& failure) {
    return failure;
  } catch (const Poco::TimeoutException&) {
    return TaskFailure::timeout();
  } catch (const Poco::Net::SSLException& e) {
    return TaskFailure(XHttpErrorTls, e.displayText());
  } catch (const Poco::Net::ConnectionRefusedException& e) {
    return TaskFailure(XHttpErrorConnect, e.displayText());
  } catch (const Poco::Net::DNSException& e) {
    return TaskFailure(XHttpErrorConnect, e.displayText());
  } catch (const Poco::Net::NetException& e) {
    return TaskFailure(lost, e.displayText());
  } catch (const Poco::SyntaxException& e) {
    // A number of the reply's header that POCO's reader takes as none (its status code, its
    // Content-Length as the session frames the body): a malformed reply, not a lost connection.
    return TaskFailure(connected ? XHttpErrorProtocol : XHttpErrorConnect, e.displayText());
  } catch (const Poco::Exception& e) {
    return TaskFailure(lost, e.displayText());
  } catch (const std::exception& e) {
    return TaskFailure(lost, e.what());
  } catch (...) {
    return TaskFailure(lost, "unknown failure");
  }
}

}  // namespace netkernel
