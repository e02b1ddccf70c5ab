#pragma once

#include "cef/basetypes.h"
#include "cef/browser.h"
#include "cef/cefstring.h"
#include "cef/refcount.h"
#include "cef/request.h"
#include "cef/resource_handler.h"
#include "cef/response.h"

#include <cstddef>

// What a before-load hook answers: cancel the request, go on at once, or go on once the callback says so.
enum cef_return_value_t { RV_CANCEL = 0, RV_CONTINUE, RV_CONTINUE_ASYNC };

// How a load ended, as the load-complete hook hears it.
enum cef_urlrequest_status_t { UR_UNKNOWN = 0, UR_SUCCESS, UR_IO_PENDING, UR_CANCELED, UR_FAILED };

enum cef_response_filter_status_t { RESPONSE_FILTER_NEED_MORE_DATA, RESPONSE_FILTER_DONE, RESPONSE_FILTER_ERROR };

enum cef_termination_status_t { TS_ABNORMAL_TERMINATION, TS_PROCESS_WAS_KILLED, TS_PROCESS_CRASHED, TS_PROCESS_OOM };

enum cef_window_open_disposition_t {
  WOD_UNKNOWN,
  WOD_CURRENT_TAB,
  WOD_SINGLETON_TAB,
  WOD_NEW_FOREGROUND_TAB,
  WOD_NEW_BACKGROUND_TAB,
  WOD_NEW_POPUP,
  WOD_NEW_WINDOW,
  WOD_SAVE_TO_DISK,
  WOD_OFF_THE_RECORD,
  WOD_IGNORE_ACTION
};

// The answer to a hook that may decide later (a before-load hook, a storage quota request).
class CefRequestCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(bool allow) = 0;
  virtual void Cancel() = 0;
};

// Sees the body of a response piece by piece before the page does, and may change it.
class CefResponseFilter : public virtual CefBaseRefCounted {
 public:
  virtual bool InitFilter() = 0;
  virtual cef_response_filter_status_t Filter(void* data_in, size_t data_in_size, size_t& data_in_read,
                                              void* data_out, size_t data_out_size, size_t& data_out_written) = 0;
};

class CefSSLInfo;

// The request hooks of one browser. The resource hooks run on the IO thread, the others on the UI thread.
class CefRequestHandler : public virtual CefBaseRefCounted {
 public:
  virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                              bool user_gesture, bool is_redirect) {
    (void)browser, (void)frame, (void)request, (void)user_gesture, (void)is_redirect;
    return false;
  }
  virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                                cef_window_open_disposition_t target_disposition, bool user_gesture) {
    (void)browser, (void)frame, (void)target_url, (void)target_disposition, (void)user_gesture;
    return false;
  }
  virtual cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                  CefRefPtr<CefRequest> request,
                                                  CefRefPtr<CefRequestCallback> callback) {
    (void)browser, (void)frame, (void)request, (void)callback;
    return RV_CONTINUE;
  }
  virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                           CefRefPtr<CefRequest> request) {
    (void)browser, (void)frame, (void)request;
    return nullptr;
  }
  virtual void OnResourceRedirect(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response, CefString& new_url) {
    (void)browser, (void)frame, (void)request, (void)response, (void)new_url;
  }
  // True when the hook changed the request and it must go out again.
  virtual bool OnResourceResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response) {
    (void)browser, (void)frame, (void)request, (void)response;
    return false;
  }
  virtual CefRefPtr<CefResponseFilter> GetResourceResponseFilter(CefRefPtr<CefBrowser> browser,
                                                                 CefRefPtr<CefFrame> frame,
                                                                 CefRefPtr<CefRequest> request,
                                                                 CefRefPtr<CefResponse> response) {
    (void)browser, (void)frame, (void)request, (void)response;
    return nullptr;
  }
  virtual void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response,
                                      cef_urlrequest_status_t status, int64 received_content_length) {
    (void)browser, (void)frame, (void)request, (void)response, (void)status, (void)received_content_length;
  }
  virtual bool OnQuotaRequest(CefRefPtr<CefBrowser> browser, const CefString& origin_url, int64 new_size,
                              CefRefPtr<CefRequestCallback> callback) {
    (void)browser, (void)origin_url, (void)new_size, (void)callback;
    return false;
  }
  virtual void OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url, bool& allow_os_execution) {
    (void)browser, (void)url, (void)allow_os_execution;
  }
  // True when the callback will decide; false cancels the request.
  virtual bool OnCertificateError(CefRefPtr<CefBrowser> browser, int cert_error, const CefString& request_url,
                                  CefRefPtr<CefSSLInfo> ssl_info, CefRefPtr<CefRequestCallback> callback) {
    (void)browser, (void)cert_error, (void)request_url, (void)ssl_info, (void)callback;
    return false;
  }
  virtual void OnPluginCrashed(CefRefPtr<CefBrowser> browser, const CefString& plugin_path) {
    (void)browser, (void)plugin_path;
  }
  virtual void OnRenderViewReady(CefRefPtr<CefBrowser> browser) { (void)browser; }
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) {
    (void)browser, (void)status;
  }
};
