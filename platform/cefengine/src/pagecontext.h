#pragma once

#include "cef/v8.h"

#include <string>

class CefBrowser;
class CefFrame;

namespace cefstandin {

class QtBrowser;

// The script context of one document of one frame, as the page reported it. Valid until the document
// goes (a new document in its frame, the frame removed, the page's process gone, the browser closed).
class PageContext : public CefV8Context {
 public:
  PageContext(QtBrowser* browser, CefRefPtr<CefFrame> frame, long long pageNumber, const std::string& document);

  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefFrame> GetFrame() override { return frame_; }
  // None once the document has gone.
  CefRefPtr<CefV8Value> GetGlobal() override { return global_; }
  bool IsValid() override { return browser_ != nullptr; }
  bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }
  bool SendToPage(CefRefPtr<CefDictionaryValue> message) override;

  long long pageNumber() const { return pageNumber_; }
  const std::string& document() const { return document_; }
  // The document went: what the render side set on its window goes with it (which breaks the cycles of
  // functions whose handlers hold their context).
  void Invalidate() {
    browser_ = nullptr;
    global_ = nullptr;
  }

 private:
  QtBrowser* browser_;  // cleared when the document goes, before the browser can
  CefRefPtr<CefFrame> frame_;
  const long long pageNumber_;
  const std::string document_;
  CefRefPtr<CefV8Value> global_;

  IMPLEMENT_REFCOUNTING(PageContext);
};

}  // namespace cefstandin
