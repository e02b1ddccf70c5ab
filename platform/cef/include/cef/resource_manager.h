#pragma once

#include "cef/browser.h"
#include "cef/refcount.h"
#include "cef/request.h"
#include "cef/resource_handler.h"

#include <mutex>
#include <string>

// The engine's provider chain for one browser: providers are asked in turn whether they answer a request.
// A provider answers through the request object: Continue with a handler serves the request from it,
// Continue without one asks the next provider, Stop asks no further provider and lets the network answer.
class CefResourceManager {
 public:
  class Request : public base::RefCountedThreadSafe<Request> {
   public:
    enum class Decision { kPending, kContinued, kStopped };

    Request(CefRefPtr<CefRequest> request, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);

    // The request's URL when the providers were asked.
    std::string url() const { return url_; }
    CefRefPtr<CefRequest> request() const { return request_; }
    CefRefPtr<CefBrowser> browser() const { return browser_; }
    CefRefPtr<CefFrame> frame() const { return frame_; }

    // The first decision counts; later calls are ignored.
    void Continue(CefRefPtr<CefResourceHandler> handler);
    void Stop();

    Decision decision() const;
    CefRefPtr<CefResourceHandler> handler() const;

   private:
    friend class base::RefCountedThreadSafe<Request>;
    ~Request() = default;

    const std::string url_;
    const CefRefPtr<CefRequest> request_;
    const CefRefPtr<CefBrowser> browser_;
    const CefRefPtr<CefFrame> frame_;
    mutable std::mutex mutex_;
    Decision decision_ = Decision::kPending;
    CefRefPtr<CefResourceHandler> handler_;
  };

  class Provider {
   public:
    virtual ~Provider() = default;
    // True when the provider took the request and decides through it.
    virtual bool OnRequest(scoped_refptr<Request> request) = 0;
    virtual void OnRequestCanceled(scoped_refptr<Request> request) {}
  };

  // The default MIME type resolver: the type of the URL path's extension, "text/html" when there is none.
  static std::string GetMimeType(const std::string& url);
};
