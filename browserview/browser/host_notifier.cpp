/*
 * Hands browser notifications and paint frames to a host window as posted or sent window messages,
 * each with BROWSER_MSG_MAGIC as wParam. Text travels as a heap std::string whose address is the
 * lParam, and it passes to the receiver only when the message layer accepts the message.
 */
#include "browser/host_notifier.h"

namespace browserview {

namespace {

// The cleanup handed to the message layer, which frees the text of a posted message that never
// reaches its window.
void deleteText(std::intptr_t lParam) { delete reinterpret_cast<std::string*>(lParam); }

}  // namespace

bool PostBrowserNotification(platform::MessageWindow window, unsigned int message) {
  return platform::postMessage(window, message, BROWSER_MSG_MAGIC, 0);
}

bool PostBrowserNotification(platform::MessageWindow window, unsigned int message, std::string text) {
  auto* owned = new std::string(std::move(text));
  if (platform::postMessage(window, message, BROWSER_MSG_MAGIC, reinterpret_cast<std::intptr_t>(owned), deleteText)) {
    return true;
  }
  // The post failed, so nothing else holds the pointer.
  delete owned;
  return false;
}

bool SendBrowserPaint(platform::MessageWindow window, std::unique_ptr<BrowserPaintFrame> frame) {
  bool delivered = false;
  platform::sendMessage(window, WM_BROWSER_PAINT, BROWSER_MSG_MAGIC, reinterpret_cast<std::intptr_t>(frame.get()),
                        &delivered);
  if (delivered) (void)frame.release();  // the host has taken it over
  return delivered;
}

}  // namespace browserview
