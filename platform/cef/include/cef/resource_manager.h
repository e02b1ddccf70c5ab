#pragma once

#include "cef/browser.h"
#include "cef/refcount.h"
#include "cef/request.h"
#include "cef/request_handler.h"
#include "cef/resource_handler.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The engine's provider chain for one browser: providers are asked in turn whether they answer a request.
// A provider answers through the request object: Continue with a handler serves the request from it,
// Continue without one asks the next provider, Stop asks no further provider and lets the network answer.
class CefResourceManager : public virtual CefBaseRefCounted {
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

  CefResourceManager() = default;

  // The manager owns the provider from now on.
  void AddProvider(Provider* provider, int order, const std::string& identifier);
  void RemoveProviders(const std::string& identifier);
  void RemoveAllProviders();

  // Asks the providers about the request; the handler one supplies waits for GetResourceHandler.
  cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback);
  // The handler the providers supplied for the request (once), or none: the network answers.
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request);

 private:
  ~CefResourceManager() override;

  struct Entry {
    int order;
    std::string identifier;
    std::unique_ptr<Provider> provider;
  };
  std::mutex mutex_;
  std::vector<Entry> providers_;
  std::map<uint64, CefRefPtr<CefResourceHandler>> pending_;

  IMPLEMENT_REFCOUNTING(CefResourceManager);
};
