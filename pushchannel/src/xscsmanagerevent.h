#pragma once

#include "platform/postedmessage.h"

#include <QObject>

#include <string>

// Sign results come on the network core's threads; they are posted to a receiver that lives on the
// thread that made the manager, and handled there.
inline constexpr unsigned int WM_SCS_SIGN_SUCCESS = 0x0400 + 10001;
inline constexpr unsigned int WM_SCS_SIGN_FAILED = 0x0400 + 10002;

// A posted sign result; it belongs to the receiver once posted.
struct ScsSignResult {
  std::string product;
  std::string error;  // set on failure
  std::string data;   // the connection configuration on success
};

class XScsManagerEvent;

// The receiver of posted sign results; the manager of each message is its wParam.
class XScsManagerEventWindow : public QObject {
 public:
  bool event(QEvent* event) override;
};

class XScsManagerEvent {
 public:
  // Makes the receiver on the calling thread.
  XScsManagerEvent();
  virtual ~XScsManagerEvent();
  XScsManagerEvent(const XScsManagerEvent&) = delete;
  XScsManagerEvent& operator=(const XScsManagerEvent&) = delete;

  virtual void onSignSuccess(const std::string& product, const std::string& data) = 0;
  virtual void onSignFailed(const std::string& product, const std::string& error) = 0;

  // Any thread. A result that cannot be posted (no receiver any more) is dropped.
  void postSignSuccess(const std::string& product, const std::string& data);
  void postSignFailed(const std::string& product, int errNo, const std::string& error);

 protected:
  platform::MessageWindow m_hWnd = 0;

 private:
  void post(unsigned int message, ScsSignResult* result);

  XScsManagerEventWindow* m_pWindow = nullptr;
};
