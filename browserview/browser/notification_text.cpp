/*
 * Builds the JSON bodies of the host notifications. Each function fills a fresh engine dictionary
 * under fixed key names, and written serialises it. The key names are what the host reads, so
 * renaming one changes the notification the host receives.
 */
#include "browser/notification_text.h"

#include "cef/json.h"

namespace browserview {

namespace {

// CefWriteJSON takes a value rather than a dictionary, so the dictionary is first set into a fresh
// CefValue.
std::string written(CefRefPtr<CefDictionaryValue> dict) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetDictionary(dict);
  return CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString();
}

}  // namespace

std::string CookieNotifyText(const std::string& cookieName, const std::string& cookieValue) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("method", "cookie");
  dict->SetString("cookieName", cookieName);
  dict->SetString("cookieValue", cookieValue);
  return written(dict);
}

std::string LoadErrorNotifyText(int errorCode, const std::string& errorText, const std::string& failedUrl) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("method", "LoadError");
  dict->SetInt("errorCode", errorCode);
  dict->SetString("errorText", errorText);
  dict->SetString("failedUrl", failedUrl);
  return written(dict);
}

// Byte counts are written as doubles, so sizes beyond the 32-bit range of SetInt still fit; the
// i-prefixed key names stay as the host expects them.
std::string DownloadProgressNotifyText(const std::string& url, double receivedBytes, double totalBytes) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("method", "DownloadProgress");
  dict->SetString("strUrl", url);
  dict->SetDouble("iReceiveBytes", receivedBytes);
  dict->SetDouble("iAllBytes", totalBytes);
  return written(dict);
}

std::string CallMethodNotifyText(const std::string& method, CefRefPtr<CefDictionaryValue> arguments,
                                 const std::optional<std::string>& callback) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("method", method);
  // A null dictionary leaves the key out rather than writing a null.
  if (arguments) dict->SetDictionary("arguments", arguments);
  // A present but empty callback is still written; only an absent optional drops the key.
  if (callback) dict->SetString("callback", *callback);
  return written(dict);
}

std::string InvokeMethodNotifyText(const std::string& method, CefRefPtr<CefValue> arguments) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("method", method);
  // A dictionary or a list is passed through as it is; anything else falls to the empty list
  // below.
  if (arguments && arguments->GetType() == VTYPE_DICTIONARY) {
    dict->SetDictionary("arguments", arguments->GetDictionary());
  } else if (arguments && arguments->GetType() == VTYPE_LIST) {
    dict->SetList("arguments", arguments->GetList());
  } else {
    // A null argument, or e.g. a string or a number, gives "arguments":[], so the host always
    // finds the key.
    dict->SetList("arguments", CefListValue::Create());
  }
  return written(dict);
}

// Unlike the call notifications there is no "method" key; the message type alone tells the host
// what the text is.
std::string JsExceptionNotifyText(const JsExceptionReport& report) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("jsLocalPath", report.jsLocalPath);
  dict->SetString("jsUrl", report.jsUrl);
  dict->SetString("frameUrl", report.frameUrl);
  dict->SetString("errMsg", report.errMsg);
  dict->SetInt("line", report.line);
  dict->SetInt("startColumn", report.startColumn);
  dict->SetInt("endColumn", report.endColumn);
  dict->SetInt("startPos", report.startPos);
  dict->SetInt("endPos", report.endPos);
  return written(dict);
}

std::string RenderTerminatedNotifyText(const std::string& startUrl) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("startUrl", startUrl);
  return written(dict);
}

std::string PluginCrashedNotifyText(const std::string& pluginPath) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("pluginPath", pluginPath);
  return written(dict);
}

std::string FileDialogNotifyText(const std::string& mode, const std::vector<std::string>& filePaths) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("mode", mode);
  CefRefPtr<CefListValue> paths = CefListValue::Create();
  // Indices follow the vector's order, so an empty vector writes "file_paths":[].
  for (size_t i = 0; i < filePaths.size(); ++i) paths->SetString(i, filePaths[i]);
  dict->SetList("file_paths", paths);
  return written(dict);
}

}  // namespace browserview
