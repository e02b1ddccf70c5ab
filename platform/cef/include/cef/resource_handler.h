#pragma once

#include "cef/basetypes.h"
#include "cef/cefstring.h"
#include "cef/refcount.h"
#include "cef/request.h"
#include "cef/response.h"
#include "cef/stream.h"

// A handler that answers a request in place of the network, and the callback through which a handler
// that waits tells the engine to go on.
class CefCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue() = 0;
  virtual void Cancel() = 0;
};

class CefResourceHandler : public virtual CefBaseRefCounted {
 public:
  // True to handle the request: at once when the callback is continued (or when the handler is ready
  // already, as a stream handler is).
  virtual bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) = 0;
  // Status, MIME type and headers; the length, or -1 when it is not known.
  virtual void GetResponseHeaders(CefRefPtr<CefResponse> response, int64& responseLength,
                                  CefString& redirectUrl) = 0;
  // False at the end of the body.
  virtual bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead, CefRefPtr<CefCallback> callback) = 0;
  virtual void Cancel() = 0;
};

// Answers with status 200 (or the status given), the MIME type and the bytes of a stream.
class CefStreamResourceHandler : public CefResourceHandler {
 public:
  CefStreamResourceHandler(const CefString& mimeType, CefRefPtr<CefStreamReader> stream);
  CefStreamResourceHandler(int statusCode, const CefString& statusText, const CefString& mimeType,
                           CefResponse::HeaderMap headerMap, CefRefPtr<CefStreamReader> stream);

  bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64& responseLength, CefString& redirectUrl) override;
  bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead, CefRefPtr<CefCallback> callback) override;
  void Cancel() override {}

  CefString GetMimeType() const { return mimeType_; }
  CefRefPtr<CefStreamReader> GetStream() const { return stream_; }

 private:
  ~CefStreamResourceHandler() override = default;

  int statusCode_;
  CefString statusText_;
  CefString mimeType_;
  CefResponse::HeaderMap headerMap_;
  CefRefPtr<CefStreamReader> stream_;

  IMPLEMENT_REFCOUNTING(CefStreamResourceHandler);
};
