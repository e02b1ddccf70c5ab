/*
 * Each library export is wrapped around the manager singleton. Any exception becomes that export's
 * refusal value, false or 0, so no exception crosses the C interface.
 */
#include "pushchannel.h"
#include "pushchannel/pushchannel.h"

// Nothing may leave the library as an exception.

bool ScsConnect(const std::string& product, const std::string& extra, const std::string& cookie, int protocolVersion,
                IXScsEvent* events, uint64_t, const std::string& signUrl) {
  // The unnamed uint64_t argument is accepted but not passed on.
  try {
    return PushChannel::instance().connect(product, extra, cookie, protocolVersion, events, signUrl);
  } catch (...) {
    return false;
  }
}

bool ScsDisconnect(const std::string& product) {
  try {
    return PushChannel::instance().disconnect(product);
  } catch (...) {
    return false;
  }
}

unsigned long ScsSendMessage(const std::string& product, const std::string& message) {
  try {
    return PushChannel::instance().sendMessage(product, message);
  } catch (...) {
    return 0;
  }
}
