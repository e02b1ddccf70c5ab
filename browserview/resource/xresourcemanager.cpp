#include "resource/xresourcemanager.h"

#include "cef/json.h"
#include "cef/logging.h"
#include "platform/paths.h"
#include "platform/secretmask.h"
#include "resource/xresourceprovider.h"
#include "resource/xrulename.h"
#include "xcefsetting.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The static files worth a second try, compared exactly.
const char* const kStaticExtensions[] = {".js",  ".css", ".mp3", ".mp4",  ".png",   ".jpg", ".jpeg",
                                         ".svg", ".gif", ".eot", ".woff2", ".woff", ".ttf"};

bool isStaticExtension(const std::string& extension) {
  for (const char* known : kStaticExtensions) {
    if (extension == known) return true;
  }
  return false;
}

std::string ruleForLog(CefRefPtr<CefDictionaryValue> rule) { return RuleJsonText(rule); }

using HttpDnsSetParamExport = void (*)(const char* accountId, const char* secretKey, const char* extra);
using HttpDnsTransformExport = int (*)(int kind, const char* host, void** result, int reserved);
using HttpDnsResultReleaseExport = void (*)(void** result);

}  // namespace

XResourceManager::XResourceManager() = default;

XResourceManager::~XResourceManager() {
  filters.clear();
  saveRegistrations.clear();
}

void XResourceManager::InitRequestFilter(const std::string& viewRules, const std::string& globalRules) {
  for (const std::string* text : {&viewRules, &globalRules}) {
    CefRefPtr<CefListValue> rules = ReadRuleDocument(*text, RuleDocumentKind::kFilter);
    for (size_t i = 0; i < rules->GetSize(); ++i) {
      if (rules->GetType(i) != VTYPE_DICTIONARY) continue;
      CefRefPtr<CefDictionaryValue> rule = rules->GetDictionary(i);
      scoped_refptr<XRequestFilter> filter = new XRequestFilter(rule, this);
      const bool valid = filter->IsValid();
      LOG(INFO) << "XResourceManager::InitRequestFilter " << (valid ? "Create Filter Successed." : "Create Filter Error.")
                << "\"" << ruleForLog(rule) << "\"";
      if (valid) filters.push_back(filter);
    }
  }
}

void XResourceManager::RunRequestFilters(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefRequest> request) {
  for (const scoped_refptr<XRequestFilter>& filter : filters) {
    if (filter->Filter(new XRequestWrapper(request, browser, frame))) break;
  }
}

std::vector<std::unique_ptr<XCefResourceProvider>> XResourceManager::CreateProviders(CefRefPtr<CefListValue> rules) {
  std::vector<std::unique_ptr<XCefResourceProvider>> kept;
  for (size_t i = 0; rules && i < rules->GetSize(); ++i) {
    if (rules->GetType(i) != VTYPE_DICTIONARY) continue;
    CefRefPtr<CefDictionaryValue> rule = rules->GetDictionary(i);
    auto provider = std::make_unique<XCefResourceProvider>(rule, this);
    if (provider->GetProvider()->IsValid()) {
      LOG(INFO) << "XResourceManager::InitResourceProvider Create Provider Successed.\"" << ruleForLog(rule) << "\"";
      kept.push_back(std::move(provider));
    } else {
      LOG(INFO) << "XResourceManager::InitResourceProvider Create Provider Error.\"" << ruleForLog(rule) << "\"";
    }
  }
  return kept;
}

bool XResourceManager::OnResourceResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response) {
  if (!request || !response) return false;
  const std::string url = request->GetURL().ToString();
  const std::string fileName = GetFileNameFromUrl(url);
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || !isStaticExtension(fileName.substr(dot))) return false;
  if (response->GetStatus() / 100 == 2) return false;
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  if (headers.find("RetryCount") != headers.end()) return false;
  const std::string host = GetHostFromUrl(url);
  const std::string address = ResolveHostByHttpDns(host);
  if (address.empty()) return false;
  if (cef_get_min_log_level() <= 0) {
    LOG(INFO) << "browser[" << (browser ? browser->GetIdentifier() : -1) << "]->frame["
              << (frame ? frame->GetIdentifier() : int64{-1}) << "]: Retry request use " << address << "("
              << platform::maskSecretsInText(url) << ")";
  }
  SetHost(address, request);
  headers.emplace("Host", host);
  headers.emplace("RetryCount", "1");
  request->SetHeaderMap(headers);
  return true;
}

std::string XResourceManager::ResolveHostByHttpDns(const std::string& host) {
  XCefSetting* setting = XCefSetting::IniStance();
  const std::string type = setting->GetSwitchValue("http-dns-parse-type");
  if (type.empty()) return std::string();
  // The module beside the program, never one found elsewhere.
  const std::string modulePath =
      platform::joinPath(platform::executableDirectory(), platform::libraryFileName("namefinder.dll"));
  void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return std::string();
  const auto setParam = reinterpret_cast<HttpDnsSetParamExport>(dlsym(module, "HttpDnsSetParam"));
  const auto transform = reinterpret_cast<HttpDnsTransformExport>(dlsym(module, "HttpDnsTransform"));
  const auto release = reinterpret_cast<HttpDnsResultReleaseExport>(dlsym(module, "HttpDnsResultRelease"));
  if (!setParam || !transform || !release) return std::string();
  int kind = 0;
  if (type == "Baidu") {
    kind = 1;
    const std::string accountId = setting->GetSwitchValue("baidu-http-dns-id");
    const std::string secretKey = setting->GetSwitchValue("baidu-http-dns-secret-key");
    setParam(accountId.c_str(), secretKey.c_str(), "");
  }
  void* result = nullptr;
  if (transform(kind, host.c_str(), &result, 0) != 0) {
    release(&result);
    return std::string();
  }
  std::string addresses;
  if (result) {
    const char* text = nullptr;
    std::memcpy(&text, static_cast<const char*>(result) + 8, sizeof text);
    if (text) addresses = text;
  }
  release(&result);
  const std::vector<std::string> pieces = SplitString(addresses, ';', true);
  return pieces.empty() ? std::string() : pieces.front();
}

std::string XResourceManager::GetLocalSourcePath(scoped_refptr<XRequestWrapper> wrapper) {
  if (!wrapper || !wrapper->GetBrowser() || !wrapper->GetFrame() || !wrapper->GetRequest()) return std::string();
  const int64 browserId = wrapper->GetBrowser()->GetIdentifier();
  const int64 frameId = wrapper->GetFrame()->GetIdentifier();
  const std::string url = wrapper->GetRequest()->GetURL().ToString();
  std::lock_guard<std::mutex> lock(localSourcesMutex);
  const auto browser = localSources.find(browserId);
  if (browser == localSources.end()) return std::string();
  const auto frame = browser->second.find(frameId);
  if (frame == browser->second.end()) return std::string();
  const auto path = frame->second.find(url);
  return path == frame->second.end() ? std::string() : path->second;
}

void XResourceManager::SetLocalSourcePath(scoped_refptr<XRequestWrapper> wrapper, const std::string& path) {
  if (!wrapper || !wrapper->GetBrowser() || !wrapper->GetFrame() || !wrapper->GetRequest()) return;
  const int64 browserId = wrapper->GetBrowser()->GetIdentifier();
  const int64 frameId = wrapper->GetFrame()->GetIdentifier();
  const std::string url = wrapper->GetRequest()->GetURL().ToString();
  std::lock_guard<std::mutex> lock(localSourcesMutex);
  localSources[browserId][frameId][url] = path;
}

void XResourceManager::RegisterSave(uint64 identifier, XCefResourceProvider* provider) {
  saveRegistrations.emplace(identifier, provider);
}

void XResourceManager::UnregisterSave(uint64 identifier) { saveRegistrations.erase(identifier); }

XCefResourceProvider* XResourceManager::GetSaveRegistration(uint64 identifier) const {
  const auto found = saveRegistrations.find(identifier);
  return found == saveRegistrations.end() ? nullptr : found->second;
}

CefRefPtr<CefListValue> ReadRuleDocument(const std::string& text, RuleDocumentKind kind) {
  CefRefPtr<CefListValue> rules = CefListValue::Create();
  if (text.empty()) return rules;
  cef_json_parser_error_t code = JSON_NO_ERROR;
  CefString message;
  CefRefPtr<CefValue> value = CefParseJSONAndReturnError(text, JSON_PARSER_ALLOW_TRAILING_COMMAS, code, message);
  if (!value) {
    LOG(INFO) << (kind == RuleDocumentKind::kFilter ? "XResourceManager::InitRequestFilter Parser Json Error."
                                                    : "XResourceManager::InitResourceProvider Parser Json Error.")
              << "[" << static_cast<int>(code) << "]\"" << message.ToString() << "\"";
    return rules;
  }
  if (value->GetType() == VTYPE_LIST) return value->GetList();
  if (value->GetType() == VTYPE_DICTIONARY) rules->SetDictionary(0, value->GetDictionary());
  return rules;
}

CefRefPtr<CefListValue> CompleteProviderRules(CefRefPtr<CefListValue> rules, const std::string& baseFolder) {
  CefRefPtr<CefListValue> completed = CefListValue::Create();
  for (size_t i = 0; rules && i < rules->GetSize(); ++i) {
    if (rules->GetType(i) != VTYPE_DICTIONARY) continue;
    CefRefPtr<CefDictionaryValue> rule = rules->GetDictionary(i);
    if (!rule->HasKey("path")) {
      rule->SetString("path", baseFolder);
    } else if (rule->GetType("path") == VTYPE_STRING && !rule->GetString("path").empty()) {
      const std::vector<std::string> pieces = SplitString(rule->GetString("path").ToString(), ':', true);
      // Without a base folder "BASE:" names no folder at all, rather than one below the root.
      if (pieces.size() == 2 && pieces[0] == "BASE") {
        rule->SetString("path", baseFolder.empty() ? std::string() : NormalizeFolder(baseFolder) + pieces[1]);
      }
    }
    completed->SetDictionary(completed->GetSize(), rule);
  }
  return completed;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  size_t position = 0;
  while ((position = text.find(from, position)) != std::string::npos) {
    text.replace(position, from.size(), to);
    position += to.size();
  }
  return text;
}

std::string NormalizeFolder(const std::string& path) {
  if (path.empty()) return std::string();
  std::string folder = ReplaceAll(path, "\\", "/");
  if (folder.back() != '/') folder += '/';
  return folder;
}

int CreateFolders(const std::string& path) {
  if (path.empty()) return -1;
  const std::string folder = NormalizeFolder(path);
  if (folder.size() > 256) return -1;
  for (size_t i = 0; i < folder.size(); ++i) {
    if (folder[i] != '/' || i == 0) continue;
    const std::string prefix = folder.substr(0, i + 1);
    if (access(prefix.c_str(), F_OK) == 0) continue;
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  }
  return 0;
}

int64 GetFileSize(const std::string& path) {
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<int64>(info.st_size);
}
