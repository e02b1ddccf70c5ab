#pragma once

#include "cef/values.h"

#include <optional>
#include <string>
#include <vector>

// The JSON texts of the host notifications: an engine dictionary filled key by key and written by the
// engine's writer with default options (compact, keys in byte order).
namespace browserview {

// WM_BROWSER_COOKIE
std::string CookieNotifyText(const std::string& cookieName, const std::string& cookieValue);

// WM_BROWSER_LOAD_ERROR: a failed main-frame load (a negative network error) or a certificate error.
std::string LoadErrorNotifyText(int errorCode, const std::string& errorText, const std::string& failedUrl);

// WM_BROWSER_DOWNLOAD_PROGRESS
std::string DownloadProgressNotifyText(const std::string& url, double receivedBytes, double totalBytes);

// WM_BROWSER_CALL_METHOD: "arguments" only with a dictionary, "callback" only when the page passed one.
std::string CallMethodNotifyText(const std::string& method, CefRefPtr<CefDictionaryValue> arguments,
                                 const std::optional<std::string>& callback);

// WM_BROWSER_INVOKE_METHOD: "arguments" is always present, a dictionary or a list.
std::string InvokeMethodNotifyText(const std::string& method, CefRefPtr<CefValue> arguments);

// WM_BROWSER_JS_EXCEPTION
struct JsExceptionReport {
  std::string jsLocalPath;  // local file that served the script; empty when none
  std::string jsUrl;
  std::string frameUrl;
  std::string errMsg;
  int line = 0;
  int startColumn = 0;
  int endColumn = 0;
  int startPos = 0;
  int endPos = 0;
};
std::string JsExceptionNotifyText(const JsExceptionReport& report);

// WM_BROWSER_RENDER_TERMINATED
std::string RenderTerminatedNotifyText(const std::string& startUrl);

// WM_BROWSER_PLUGIN_CRASHED
std::string PluginCrashedNotifyText(const std::string& pluginPath);

// WM_BROWSER_FILE_DIALOG: mode "open" or "save", the paths in the dialog's order.
std::string FileDialogNotifyText(const std::string& mode, const std::vector<std::string>& filePaths);

}  // namespace browserview
