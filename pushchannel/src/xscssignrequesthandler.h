#pragma once

#include "netkernel/asynchttp.h"

#include <string>

class XScsManagerEvent;

// The events of one sign request, handed to the network core (which deletes it after the last
// callback). It reads the reply on the core's thread and posts the outcome to the manager.
class XScsSignRequestHandler : public IXAsyncHttpEvent {
 public:
  XScsSignRequestHandler(XScsManagerEvent* manager, std::string product)
      : m_pManager(manager), m_product(std::move(product)) {}

  void onHttpFailed(int code, const std::string& message) override;
  int onHttpSuccess(const std::string& url, const std::string& body, uint64_t bodyLength,
                    const std::string& contentType) override;
  void onHttpLog(const std::string& text) override;

 private:
  XScsManagerEvent* m_pManager;
  std::string m_product;
};
