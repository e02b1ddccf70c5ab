/*
 * Ties one page context to its browser, frame, page number and document token, and sends to the
 * page through the browser, addressed by that number and token.
 */
#include "pagecontext.h"

#include "qtbrowser.h"

namespace cefstandin {

PageContext::PageContext(QtBrowser* browser, CefRefPtr<CefFrame> frame, long long pageNumber,
                         const std::string& document)
    : browser_(browser),
      frame_(std::move(frame)),
      pageNumber_(pageNumber),
      document_(document),
      global_(CefV8Value::CreateObject()) {}

CefRefPtr<CefBrowser> PageContext::GetBrowser() { return browser_; }

bool PageContext::SendToPage(CefRefPtr<CefDictionaryValue> message) {
  // Fails once Invalidate has cleared the browser, or for an empty message.
  if (!browser_ || !message) return false;
  return browser_->DeliverToPage(pageNumber_, document_, message);
}

}  // namespace cefstandin
