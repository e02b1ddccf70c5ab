// The request side of the client handler: navigation, storage quota, external protocols, certificate
// errors and the ends of plug-ins and render processes; the resource hooks go to the resource manager.
#include "browser/client_handler.h"

#include "browser/host_notifier.h"
#include "browser/notification_text.h"
#include "browsermessage.h"
#include "cef/ssl_info.h"
#include "resource/xresourcemanager.h"
#include "switchkeys.h"
#include "xcefsetting.h"

#include "platform/base64text.h"


namespace client {

namespace {

// This is 20 × 1024 × 1024 bytes, compared directly with the quota size the engine requests.
constexpr int64 kStorageQuotaLimit = 20971520;

// Reads the process-wide settings object, as opposed to the per-view switches read through the
// view context.
std::string processSwitch(const char* key) { return XCefSetting::IniStance()->GetSwitchValue(key); }

}  // namespace

void ClientHandler::InitResourceManager() {
  const BrowserViewContext& view = *viewContext_;
  // Replaces any earlier manager, and the old one is destroyed here.
  resourceManager_ = std::make_unique<XResourceManager>();
  // The view's filter comes first and the process-wide filter second.
  resourceManager_->InitRequestFilter(view.GetSwitchValue(switches::kRequestFilter),
                                      processSwitch(switches::kRequestFilter));
  // The order here differs from the filter: the process-wide file path and provider come first,
  // then the view's. Keep this order if the parameters change.
  resourceManager_->InitResourceProvider(
      processSwitch(switches::kFileResourcePath), processSwitch(switches::kResourceProvider),
      view.GetSwitchValue(switches::kFileResourcePath), view.GetSwitchValue(switches::kResourceProvider));
  // Request recording takes only a process-wide path; there is no per-view path.
  resourceManager_->InitRequestRecord(processSwitch(switches::kRequestRecordPath));
}

bool ClientHandler::OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>, bool, bool) {
  // Returning false lets every navigation proceed unchanged.
  return false;
}

bool ClientHandler::OnOpenURLFromTab(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                     cef_window_open_disposition_t, bool) {
  // Returning false leaves tab and window opens to the engine's own handling.
  return false;
}

cef_return_value_t ClientHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                       CefRefPtr<CefRequest> request,
                                                       CefRefPtr<CefRequestCallback> callback) {
  // Each of these hooks passes its arguments to the manager and returns the manager's answer
  // unchanged.
  return resourceManager_->OnBeforeResourceLoad(browser, frame, request, callback);
}

CefRefPtr<CefResourceHandler> ClientHandler::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                CefRefPtr<CefFrame> frame,
                                                                CefRefPtr<CefRequest> request) {
  return resourceManager_->GetResourceHandler(browser, frame, request);
}

bool ClientHandler::OnResourceResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response) {
  return resourceManager_->OnResourceResponse(browser, frame, request, response);
}

CefRefPtr<CefResponseFilter> ClientHandler::GetResourceResponseFilter(CefRefPtr<CefBrowser> browser,
                                                                      CefRefPtr<CefFrame> frame,
                                                                      CefRefPtr<CefRequest> request,
                                                                      CefRefPtr<CefResponse> response) {
  return resourceManager_->GetResourceResponseFilter(browser, frame, request, response);
}

void ClientHandler::OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response,
                                           cef_urlrequest_status_t status, int64 receivedContentLength) {
  resourceManager_->OnResourceLoadComplete(browser, frame, request, response, status, receivedContentLength);
}

bool ClientHandler::OnQuotaRequest(CefRefPtr<CefBrowser>, const CefString&, int64 newSize,
                                   CefRefPtr<CefRequestCallback> callback) {
  // A request for 10485760 bytes is granted, while one for 31457280 is refused. With a null
  // callback nothing is answered, yet the request still counts as handled.
  if (callback) callback->Continue(newSize <= kStorageQuotaLimit);
  return true;
}

void ClientHandler::OnProtocolExecution(CefRefPtr<CefBrowser>, const CefString& url, bool& allowOsExecution) {
  // The rfind at position 0 is a starts-with test. URLs with any other scheme leave
  // allowOsExecution as the engine passed it.
  if (url.ToString().rfind("dizovir:", 0) == 0) allowOsExecution = true;
}

std::string Base64CellText(CefRefPtr<CefBinaryValue> value) {
  // A null or empty value yields a non-breaking space so that the table cell still renders.
  if (!value || value->GetSize() == 0) return "&nbsp;";
  std::string bytes(value->GetSize(), '\0');
  // The buffer is trimmed to the number of bytes GetData actually copied.
  bytes.resize(value->GetData(&bytes[0], bytes.size(), 0));
  return platform::base64Text(bytes);
}

std::string CertTimeText(const CefTime& time) {
  const bool unset = time.year == 0 && time.month == 0 && time.day_of_month == 0 && time.hour == 0 &&
                     time.minute == 0 && time.second == 0;
  // All-zero time and midnight at the start of 1970 both read as "Unspecified".
  if (unset || (time.year == 1970 && time.month == 1 && time.day_of_month == 1 && time.hour == 0 &&
                time.minute == 0 && time.second == 0)) {
    return "Unspecified";
  }
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  // For example, 7 becomes "07" and 12 stays "12".
  auto twoDigits = [](int value) { return (value < 10 ? "0" : "") + std::to_string(value); };
  // A month outside 1 to 12 prints "Invalid". For example, month 3, day 5, hour 9, minute 4,
  // second 0 gives "March 5, ", then the year, then " 09:04:00".
  const std::string month = time.month >= 1 && time.month <= 12 ? kMonths[time.month - 1] : "Invalid";
  return month + " " + std::to_string(time.day_of_month) + ", " + std::to_string(time.year) + " " +
         twoDigits(time.hour) + ":" + twoDigits(time.minute) + ":" + twoDigits(time.second);
}

std::string CertStatusText(int status) {
  static const std::pair<int, const char*> kTexts[] = {
      {0x1, "CERT_STATUS_COMMON_NAME_INVALID"},
      {0x2, "CERT_STATUS_DATE_INVALID"},
      {0x4, "CERT_STATUS_AUTHORITY_INVALID"},
      {0x10, "CERT_STATUS_NO_REVOCATION_MECHANISM"},
      {0x20, "CERT_STATUS_UNABLE_TO_CHECK_REVOCATION"},
      {0x40, "CERT_STATUS_REVOKED"},
      {0x80, "CERT_STATUS_INVALID"},
      {0x100, "CERT_STATUS_WEAK_SIGNATURE_ALGORITHM"},
      {0x400, "CERT_STATUS_NON_UNIQUE_NAME"},
      {0x800, "CERT_STATUS_WEAK_KEY"},
      {0x2000, "CERT_STATUS_PINNED_KEY_MISSING"},
      {0x4000, "CERT_STATUS_NAME_CONSTRAINT_VIOLATION"},
      {0x8000, "CERT_STATUS_VALIDITY_TOO_LONG"},
      {0x10000, "CERT_STATUS_IS_EV"},
      {0x20000, "CERT_STATUS_REV_CHECKING_ENABLED"},
      {0x80000, "CERT_STATUS_SHA1_SIGNATURE_PRESENT"},
      {0x100000, "CERT_STATUS_CT_COMPLIANCE_FAILED"},
  };
  std::string text;
  // A status of 5 sets bits 0x1 and 0x4, giving the common-name and authority names, each followed
  // by "<br/>". A status of 0x8 matches no entry and gives "&nbsp;".
  for (const auto& [bit, name] : kTexts) {
    if (status & bit) text += std::string(name) + "<br/>";
  }
  return text.empty() ? "&nbsp;" : text;
}

std::string CertificateReportText(CefRefPtr<CefSSLInfo> sslInfo) {
  // A null sslInfo leaves no certificate and a status of 0, so every cell below falls back to its
  // blank text.
  CefRefPtr<CefX509Certificate> certificate = sslInfo ? sslInfo->GetX509Certificate() : nullptr;
  const int status = sslInfo ? static_cast<int>(sslInfo->GetCertStatus()) : 0;
  auto principal = [](CefRefPtr<CefX509CertPrincipal> name) {
    const std::string text = name ? name->GetDisplayName().ToString() : std::string();
    return text.empty() ? std::string("&nbsp;") : text;
  };
  std::vector<CefRefPtr<CefBinaryValue>> der;
  std::vector<CefRefPtr<CefBinaryValue>> pem;
  // Both lists start with the certificate itself, followed by its issuer chain in the order the
  // engine gives.
  if (certificate) {
    der.push_back(certificate->GetDEREncoded());
    pem.push_back(certificate->GetPEMEncoded());
    CefX509Certificate::IssuerChainBinaryList chain;
    certificate->GetDEREncodedIssuerChain(chain);
    der.insert(der.end(), chain.begin(), chain.end());
    // Cleared so that the PEM list does not also receive the DER chain.
    chain.clear();
    certificate->GetPEMEncodedIssuerChain(chain);
    pem.insert(pem.end(), chain.begin(), chain.end());
  }
  std::string text = "X.509 Certificate Information:<table border=1><tr><th>Field</th><th>Value</th></tr>";
  text += "<tr><td>Subject</td><td>" + principal(certificate ? certificate->GetSubject() : nullptr);
  text += "</td></tr><tr><td>Issuer</td><td>" + principal(certificate ? certificate->GetIssuer() : nullptr);
  text += "</td></tr><tr><td>Serial #*</td><td>" +
          Base64CellText(certificate ? certificate->GetSerialNumber() : nullptr);
  text += "</td></tr><tr><td>Status</td><td>" + CertStatusText(status);
  text += "</td></tr><tr><td>Valid Start</td><td>" + CertTimeText(certificate ? certificate->GetValidStart() : CefTime());
  text += "</td></tr><tr><td>Valid Expiry</td><td>" +
          CertTimeText(certificate ? certificate->GetValidExpiry() : CefTime());
  text += "</td></tr>";
  // One DER row and one PEM row are written per DER entry. A missing PEM entry at the same index
  // shows as a blank cell.
  for (size_t i = 0; i < der.size(); ++i) {
    text += "<tr><td>DER Encoded*</td><td style=\"max-width:800px;overflow:scroll;\">" + Base64CellText(der[i]);
    text += "</td></tr><tr><td>PEM Encoded*</td><td style=\"max-width:800px;overflow:scroll;\">" +
            Base64CellText(i < pem.size() ? pem[i] : nullptr) + "</td></tr>";
  }
  text += "</table> * Displayed value is base64 encoded.";
  return text;
}

bool ClientHandler::OnCertificateError(CefRefPtr<CefBrowser>, int certError, const CefString& requestUrl,
                                       CefRefPtr<CefSSLInfo> sslInfo, CefRefPtr<CefRequestCallback>) {
  // The report goes out as a load-error notification together with the engine's error code and the
  // request URL.
  browserview::PostBrowserNotification(
      notifyWindow_, WM_BROWSER_LOAD_ERROR,
      browserview::LoadErrorNotifyText(certError, CertificateReportText(sslInfo), requestUrl.ToString()));
  // Returning false cancels the request at once; the callback is never used.
  return false;
}

void ClientHandler::OnPluginCrashed(CefRefPtr<CefBrowser>, const CefString& pluginPath) {
  browserview::PostBrowserNotification(notifyWindow_, WM_BROWSER_PLUGIN_CRASHED,
                                       browserview::PluginCrashedNotifyText(pluginPath.ToString()));
}

void ClientHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser>, cef_termination_status_t) {
  // The notification carries the startup URL, not the current one.
  browserview::PostBrowserNotification(notifyWindow_, WM_BROWSER_RENDER_TERMINATED,
                                       browserview::RenderTerminatedNotifyText(GetStartupUrl()));
}

}  // namespace client
