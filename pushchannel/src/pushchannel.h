#pragma once

#include "netkernel/scsconnection.h"
#include "xscsmanagerevent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

// What the library holds for one product: its connection once signed, and the caller's events object.
struct ScsConnectionRecord {
  std::unique_ptr<XScsConnection> connection;
  IXScsEvent* events = nullptr;  // not owned
};

// The library's manager: the products' records, touched only on the thread that made it.
class PushChannel : public XScsManagerEvent {
 public:
  // Made by the first call, on the calling thread; it lives until the process ends.
  static PushChannel& instance();

  bool connect(const std::string& product, const std::string& extra, const std::string& cookie, int protocolVersion,
               IXScsEvent* events, const std::string& signUrl);
  bool disconnect(const std::string& product);
  unsigned long sendMessage(const std::string& product, const std::string& message);

  void onSignSuccess(const std::string& product, const std::string& data) override;
  void onSignFailed(const std::string& product, const std::string& error) override;

  // The sign URL used when the caller names none.
  static std::string builtInSignUrl();

 private:
  PushChannel() = default;

  std::unordered_map<std::string, std::unique_ptr<ScsConnectionRecord>> m_records;
};
