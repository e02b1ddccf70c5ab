/*
 * Carries sign outcomes from network threads to the thread that built the manager. post
 * heap-allocates an ScsSignResult and posts it to the receiver window, with the manager as wParam
 * and the result as lParam. The window's event handler takes ownership and calls the manager's
 * onSignSuccess or onSignFailed on its own thread.
 */
#include "xscsmanagerevent.h"

#include <memory>

namespace {

// Frees a result through the lParam it was posted with.
void dropResult(std::intptr_t lParam) { delete reinterpret_cast<ScsSignResult*>(lParam); }

}  // namespace

bool XScsManagerEventWindow::event(QEvent* event) {
  if (event->type() != platform::PostedMessageEvent::eventType()) return QObject::event(event);
  auto* message = static_cast<platform::PostedMessageEvent*>(event);
  if (message->message() != WM_SCS_SIGN_SUCCESS && message->message() != WM_SCS_SIGN_FAILED) {
    return QObject::event(event);
  }
  auto* manager = reinterpret_cast<XScsManagerEvent*>(message->wParam());
  // Ownership of the result is taken before any check, so it is freed on every path, including a
  // null manager or a throwing handler.
  std::unique_ptr<ScsSignResult> result(reinterpret_cast<ScsSignResult*>(message->lParam()));
  message->setResult(0);
  if (!manager || !result) return true;
  try {
    if (message->message() == WM_SCS_SIGN_SUCCESS) {
      manager->onSignSuccess(result->product, result->data);
    } else {
      manager->onSignFailed(result->product, result->error);
    }
  } catch (...) {
    // Nothing may leave into the event loop; the result is lost like an undelivered one.
  }
  return true;
}

XScsManagerEvent::XScsManagerEvent() : m_pWindow(new XScsManagerEventWindow) {
  m_pWindow->setObjectName("XScsManagerEventWindow");
  m_hWnd = platform::messageWindowOf(m_pWindow);
}

XScsManagerEvent::~XScsManagerEvent() { delete m_pWindow; }

void XScsManagerEvent::postSignSuccess(const std::string& product, const std::string& data) {
  post(WM_SCS_SIGN_SUCCESS, new ScsSignResult{product, std::string(), data});
}

void XScsManagerEvent::postSignFailed(const std::string& product, int, const std::string& error) {
  post(WM_SCS_SIGN_FAILED, new ScsSignResult{product, error, std::string()});
}

void XScsManagerEvent::post(unsigned int message, ScsSignResult* result) {
  if (!platform::postMessage(m_hWnd, message, reinterpret_cast<std::uintptr_t>(this),
                             reinterpret_cast<std::intptr_t>(result), dropResult)) {
    // A failed post leaves the result with this code, so it is freed here.
    delete result;
  }
}
