/*
 * Acts as a view's request hub: it builds resource providers and request filters from rule
 * documents and handles CEF's request hooks. Before a load it runs filters, resets local-source
 * entries when a frame loads a new document, notes the first URL and stamps a begin time, then
 * hands the request to CefResourceManager. For requests registered for saving, the response
 * streams into a private temporary copy that is committed only after a complete 200 response. At
 * completion one JSON line per request goes into a numbered record file. Request identifiers key
 * the timing and save maps, and mutexes guard the browser URL and local sources.
 */
#include "resource/xresourcemanager.h"

#include "cef/json.h"
#include "cef/logging.h"
#include "platform/paths.h"
#include "platform/secretmask.h"
#include "resource/xresourceprovider.h"
#include "resource/xsaveresponsefilter.h"
#include "resource/xrulename.h"
#include "xcefsetting.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The static files worth a second try, compared exactly.
const char* const kStaticExtensions[] = {".js",  ".css", ".mp3", ".mp4",  ".png",   ".jpg", ".jpeg",
                                         ".svg", ".gif", ".eot", ".woff2", ".woff", ".ttf"};

// Comparison includes the leading dot and is case-sensitive, so ".JS" or "js" do not match.
bool isStaticExtension(const std::string& extension) {
  for (const char* known : kStaticExtensions) {
    if (extension == known) return true;
  }
  return false;
}

CefRefPtr<CefDictionaryValue> maskedRule(CefRefPtr<CefDictionaryValue> rule);

// The texts of a rule's list, with the secrets they hold masked.
CefRefPtr<CefListValue> maskedRuleList(CefRefPtr<CefListValue> list) {
  // Works on a copy so the rule keeps its real values. Nested dictionaries and lists are masked
  // recursively; other types are kept.
  CefRefPtr<CefListValue> copy = list->Copy();
  for (size_t i = 0; i < copy->GetSize(); ++i) {
    if (copy->GetType(i) == VTYPE_STRING) {
      copy->SetString(i, platform::maskSecretsInText(copy->GetString(i).ToString()));
    } else if (copy->GetType(i) == VTYPE_DICTIONARY) {
      copy->SetDictionary(i, maskedRule(copy->GetDictionary(i)));
    } else if (copy->GetType(i) == VTYPE_LIST) {
      copy->SetList(i, maskedRuleList(copy->GetList(i)));
    }
  }
  return copy;
}

// A rule as the log may show it. Rules carry secrets where a page's requests do: in a header a filter
// sets ("key" names the header, "value" holds it), in signed addresses and cookie texts. "key" itself
// names, it holds no secret.
CefRefPtr<CefDictionaryValue> maskedRule(CefRefPtr<CefDictionaryValue> rule) {
  // The copy keeps empty children. "value" is masked whole when isSecretName accepts the rule's
  // own "key". Any other field except "key" is masked whole when its own name is accepted. Every
  // other string has only the secrets inside its text masked.
  CefRefPtr<CefDictionaryValue> copy = rule->Copy(false);
  const bool secretHeader = copy->GetType("key") == VTYPE_STRING && platform::isSecretName(copy->GetString("key"));
  CefDictionaryValue::KeyList keys;
  copy->GetKeys(keys);
  for (const CefString& key : keys) {
    const std::string name = key.ToString();
    switch (copy->GetType(key)) {
      case VTYPE_STRING: {
        const std::string text = copy->GetString(key).ToString();
        const bool secret = (name == "value" && secretHeader) || (name != "key" && platform::isSecretName(name));
        copy->SetString(key, secret ? platform::maskSecret(text) : platform::maskSecretsInText(text));
        break;
      }
      case VTYPE_DICTIONARY:
        copy->SetDictionary(key, maskedRule(copy->GetDictionary(key)));
        break;
      case VTYPE_LIST:
        copy->SetList(key, maskedRuleList(copy->GetList(key)));
        break;
      default:
        break;
    }
  }
  return copy;
}

std::string ruleForLog(CefRefPtr<CefDictionaryValue> rule) { return RuleJsonText(maskedRule(rule)); }

using HttpDnsSetParamExport = void (*)(const char* accountId, const char* secretKey, const char* extra);
using HttpDnsTransformExport = int (*)(int kind, const char* host, void** result, int reserved);
using HttpDnsResultReleaseExport = void (*)(void** result);

// Numbers the record files of the process's views.
std::atomic<int> recordCounter{0};

}  // namespace

XResourceManager::XResourceManager() : resourceManager(new CefResourceManager()) {}

// The record file is closed and renamed before anything else is released.
XResourceManager::~XResourceManager() {
  CloseRequestRecord();
  filters.clear();
  saveRegistrations.clear();
  // The view goes while it still saves: copies whose loads never ended are not kept.
  for (auto& [identifier, save] : saveFilters) FinishSave(save, false, nullptr);
  saveFilters.clear();
  timings.clear();
  resourceManager = nullptr;
}

// View rules are read before global ones, and every provider shares order 100, so the view's
// providers are added ahead of the global ones. A view without its own folder resolves its rules
// against the global folder. Invalid rules are dropped inside CreateProviders, and release hands
// each kept provider to CefResourceManager.
void XResourceManager::InitResourceProvider(const std::string& globalFolder, const std::string& globalRules,
                                            const std::string& viewFolder, const std::string& viewRules) {
  const std::string viewBase = viewFolder.empty() ? globalFolder : viewFolder;
  const std::pair<const std::string*, const std::string*> documents[] = {{&viewRules, &viewBase},
                                                                        {&globalRules, &globalFolder}};
  for (const auto& [text, folder] : documents) {
    CefRefPtr<CefListValue> rules =
        CompleteProviderRules(ReadRuleDocument(*text, RuleDocumentKind::kProvider), *folder);
    for (std::unique_ptr<XCefResourceProvider>& provider : CreateProviders(rules)) {
      resourceManager->AddProvider(provider.release(), 100, std::string());
    }
  }
}

cef_return_value_t XResourceManager::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                          CefRefPtr<CefRequest> request,
                                                          CefRefPtr<CefRequestCallback> callback) {
  if (!request) return RV_CONTINUE;
  // Filters run before the URL is read. A filter that rewrites the URL therefore changes what the
  // frame check, the first URL and the resource manager see.
  RunRequestFilters(browser, frame, request);
  const std::string url = request->GetURL().ToString();
  if (browser && frame && frame->GetURL().ToString() == url) {
    // A frame loading its own document: what served its earlier documents no longer applies.
    CefRefPtr<CefFrame> mainFrame = browser->GetMainFrame();
    const int64 frameId = frame->GetIdentifier();
    // A null frame id clears the whole browser's entries when the main frame loads a document; a
    // subframe clears only its own entries.
    ClearLocalSources(browser->GetIdentifier(), mainFrame && mainFrame->GetIdentifier() == frameId ? nullptr : &frameId);
  }
  // Only the first URL ever seen is kept. WriteRequestRecord and CloseRequestRecord both rely on
  // it.
  SetBrowserUrlOnce(url);
  // The timing wrapper stays in timings until OnResourceLoadComplete takes it out. A request that
  // never completes stays there until the manager is destroyed.
  scoped_refptr<XRequestWrapper> timing = new XRequestWrapper(request, browser, frame);
  timing->SetValue("request_begin_time", RequestTimeStamp());
  timings.emplace(request->GetIdentifier(), timing);
  return resourceManager->OnBeforeResourceLoad(browser, frame, request, callback);
}

CefRefPtr<CefResourceHandler> XResourceManager::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                   CefRefPtr<CefFrame> frame,
                                                                   CefRefPtr<CefRequest> request) {
  return resourceManager->GetResourceHandler(browser, frame, request);
}

CefRefPtr<CefResponseFilter> XResourceManager::GetResourceResponseFilter(CefRefPtr<CefBrowser> browser,
                                                                         CefRefPtr<CefFrame> frame,
                                                                         CefRefPtr<CefRequest> request,
                                                                         CefRefPtr<CefResponse> response) {
  (void)response;
  if (!request) return nullptr;
  const uint64 identifier = request->GetIdentifier();
  XCefResourceProvider* provider = GetSaveRegistration(identifier);
  // A save needs a registration for this identifier made earlier through RegisterSave. A second
  // call for a request that is already saving returns no filter.
  if (!provider || saveFilters.count(identifier)) return nullptr;
  const std::string savePath = provider->GetProvider()->GetSavePath(new XRequestWrapper(request, browser, frame));
  if (savePath.empty()) return nullptr;
  // Example: "/cache/img/a.png" creates "/cache/img" first. A path without "/" is refused, and one
  // whose only "/" is its first character skips folder creation.
  const size_t slash = savePath.rfind('/');
  if (slash == std::string::npos) return nullptr;
  if (slash > 0) CreateFolders(savePath.substr(0, slash));
  for (const auto& [other, save] : saveFilters) {
    if (save.savePath != savePath) continue;
    // Another request of this view is saving the same file: this response passes unsaved.
    UnregisterSave(identifier);
    return nullptr;
  }
  // A copy of this request's own, so that another view saving the same file at the same time writes
  // elsewhere: the cache file only ever changes by a rename of a whole copy over it.
  SaveInProgress save{savePath, savePath + ".XXXXXX", provider->GetProvider(), new XSaveResponseFilter()};
  // mkostemp rewrites the trailing "XXXXXX" inside the string itself, hence the pointer into
  // copyPath. The descriptor is closed at once and the file is reopened through CefStreamWriter.
  const int descriptor = mkostemp(&save.copyPath[0], O_CLOEXEC);
  // Without a copy the filter is still recorded in saveFilters. Later requests for the same file
  // then still pass unsaved, and FinishSave finds nothing to do.
  if (descriptor < 0) {
    save.copyPath.clear();
  } else {
    ::close(descriptor);
    CefRefPtr<CefStreamWriter> writer = CefStreamWriter::CreateForFile(save.copyPath);
    if (!writer) {
      std::remove(save.copyPath.c_str());
      save.copyPath.clear();
    }
    save.filter->SetWriter(writer);
  }
  CefRefPtr<XSaveResponseFilter> filter = save.filter;
  saveFilters.emplace(identifier, std::move(save));
  // saveFilters holds its own reference to the filter, so the raw pointer returned here refers to
  // a live object.
  return filter.get();
}

// The filter lets go of its writer before the copy is committed or removed. A copy is committed
// only when keep holds, writing did not fail, the file has at least one byte and a wrapper is
// given; otherwise it is deleted. An empty copyPath means no copy was made.
void XResourceManager::FinishSave(SaveInProgress& save, bool keep, scoped_refptr<XRequestWrapper> wrapper) {
  save.filter->SetWriter(nullptr);
  if (save.copyPath.empty()) return;
  if (keep && !save.filter->WriteFailed() && GetFileSize(save.copyPath) > 0 && wrapper) {
    save.provider->CommitSave(wrapper, save.copyPath);
  } else {
    std::remove(save.copyPath.c_str());
  }
}

void XResourceManager::OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                              CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response,
                                              cef_urlrequest_status_t status, int64 receivedContentLength) {
  (void)receivedContentLength;
  if (!request) return;
  const uint64 identifier = request->GetIdentifier();
  // Only this request's own copy is decided here: a request that got none leaves the files alone, since
  // another request may be writing a copy of the same file.
  UnregisterSave(identifier);
  // The entry is moved out and erased before FinishSave, so the map never holds a finished save.
  const auto saving = saveFilters.find(identifier);
  if (saving != saveFilters.end()) {
    SaveInProgress save = std::move(saving->second);
    saveFilters.erase(saving);
    // Only an exact 200 counts. A 206 or 304 response, a cancel or a failure discards the copy.
    const bool complete = status == UR_SUCCESS && response && response->GetStatus() == 200;
    FinishSave(save, complete, new XRequestWrapper(request, browser, frame));
  }
  const auto timing = timings.find(identifier);
  // Requests without a timing entry, such as ones that never passed OnBeforeResourceLoad, write no
  // record line.
  if (timing == timings.end()) return;
  scoped_refptr<XRequestWrapper> wrapper = timing->second;
  timings.erase(timing);
  wrapper->SetValue("request_end_time", RequestTimeStamp());
  WriteRequestRecord(wrapper, response);
}

std::string XResourceManager::GetBrowserUrl() const {
  std::lock_guard<std::mutex> lock(browserUrlMutex);
  return browserUrl;
}

void XResourceManager::SetBrowserUrlOnce(const std::string& url) {
  std::lock_guard<std::mutex> lock(browserUrlMutex);
  if (browserUrl.empty()) browserUrl = url;
}

void XResourceManager::ClearLocalSources(int64 browserId, const int64* frameId) {
  std::lock_guard<std::mutex> lock(localSourcesMutex);
  if (!frameId) {
    localSources.erase(browserId);
    return;
  }
  const auto browser = localSources.find(browserId);
  if (browser != localSources.end()) browser->second.erase(*frameId);
}

// Example: folder "D:\rec" becomes "D:/rec/", and the third record started in the process writes
// "D:/rec/3", truncating any older file of that name. An empty folder leaves recording off because
// recordStream never opens.
void XResourceManager::InitRequestRecord(const std::string& folder) {
  if (folder.empty()) return;
  recordFolder = NormalizeFolder(folder);
  CreateFolders(recordFolder);
  recordNumber = std::to_string(++recordCounter);
  recordStream.open(recordFolder + recordNumber, std::ios::binary | std::ios::out | std::ios::trunc);
}

void XResourceManager::WriteRequestRecord(scoped_refptr<XRequestWrapper> wrapper, CefRefPtr<CefResponse> response) {
  CefRefPtr<CefBrowser> browser = wrapper->GetBrowser();
  CefRefPtr<CefFrame> frame = wrapper->GetFrame();
  CefRefPtr<CefRequest> request = wrapper->GetRequest();
  const std::string requestUrl = wrapper->GetUrl("request");
  const std::string frameUrl = wrapper->GetUrl("frame");
  const std::string firstUrl = GetBrowserUrl();
  int64 frameId = frame ? frame->GetIdentifier() : 0;
  // An identifier of zero or below is recorded as 2 for the main frame and 0 otherwise. frame_id
  // and request_id keep only the low 32 bits of their identifiers.
  if (frameId <= 0) frameId = frame && frame->IsMain() ? 2 : 0;
  // is_browser_request compares against the first URL this view saw. GetUrl("frame") falls back to
  // the request URL when the frame has none, which also makes is_frame_request true.
  const bool isBrowserRequest = firstUrl == requestUrl;

  CefRefPtr<CefDictionaryValue> record = CefDictionaryValue::Create();
  record->SetInt("browser_id", browser ? browser->GetIdentifier() : 0);
  record->SetString("browser_url", firstUrl);
  record->SetInt("frame_id", static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(frameId))));
  record->SetString("frame_url", frameUrl);
  record->SetBool("is_browser_request", isBrowserRequest);
  record->SetBool("is_frame_request", isBrowserRequest || frameUrl == requestUrl);
  record->SetString("method", request ? request->GetMethod().ToString() : std::string());
  record->SetString("request_begin_time", wrapper->GetValue("request_begin_time"));
  record->SetString("request_end_time", wrapper->GetValue("request_end_time"));
  record->SetInt("request_id", static_cast<int>(static_cast<uint32_t>(request ? request->GetIdentifier() : 0)));
  record->SetString("request_url", requestUrl);
  record->SetString("source", GetLocalSourcePath(wrapper));
  record->SetInt("status", response ? response->GetStatus() : 0);
  record->SetString("status_text", response ? response->GetStatusText().ToString() : std::string());
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetDictionary(record);
  const std::string line = CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString();

  if (recordStream.good()) {
    // The file is read like the log: addresses keep their signatures and tokens masked there too.
    recordStream << platform::maskSecretsInText(line) << '\n';
    // Each line is flushed at once, so the file holds every finished request even before it is
    // closed.
    recordStream.flush();
  }
  const std::function<void(const std::string&)> action = XCefSetting::IniStance()->GetAction("request-record-action");
  if (action) action(line);
}

void XResourceManager::CloseRequestRecord() {
  const std::string firstUrl = GetBrowserUrl();
  if (recordFolder.empty() || firstUrl.empty()) return;
  recordStream.close();
  const std::string oldName = recordFolder + recordNumber;
  const std::string newName = oldName + "_" + ReplaceAll(GetPathFromUrl(firstUrl), "/", "_");
  std::remove(newName.c_str());
  std::rename(oldName.c_str(), newName.c_str());
}

// View rules come first, so their filters run ahead of the global ones. Rules that fail IsValid
// are logged in masked form and dropped.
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
  // Each filter gets a fresh wrapper, so values one filter stores are not seen by the next. The
  // first filter that returns true ends the run.
  for (const scoped_refptr<XRequestFilter>& filter : filters) {
    if (filter->Filter(new XRequestWrapper(request, browser, frame))) break;
  }
}

// A null list yields no providers, and entries that are not dictionaries are skipped without a log
// line.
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

// Without the "http-dns-parse-type" switch no lookup happens. The module is loaded by full path
// from the program's own folder. For one named type, kind 1 is used and the account id and secret
// key from the switches are passed first; any other type uses kind 0. A missing export or a
// nonzero transform result gives empty text.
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
  // The answer may list several addresses separated by ";". The first non-empty one is used.
  const std::vector<std::string> pieces = SplitString(addresses, ';', true);
  return pieces.empty() ? std::string() : pieces.front();
}

// Looked up by browser, frame and exact request URL, so a URL that differs only in its fragment or
// query order finds nothing. Any missing piece gives empty text.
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

// Creates the nested maps as needed and overwrites an earlier path for the same URL.
void XResourceManager::SetLocalSourcePath(scoped_refptr<XRequestWrapper> wrapper, const std::string& path) {
  if (!wrapper || !wrapper->GetBrowser() || !wrapper->GetFrame() || !wrapper->GetRequest()) return;
  const int64 browserId = wrapper->GetBrowser()->GetIdentifier();
  const int64 frameId = wrapper->GetFrame()->GetIdentifier();
  const std::string url = wrapper->GetRequest()->GetURL().ToString();
  std::lock_guard<std::mutex> lock(localSourcesMutex);
  localSources[browserId][frameId][url] = path;
}

// emplace keeps an existing registration, so a second registration for the same identifier is
// ignored.
void XResourceManager::RegisterSave(uint64 identifier, XCefResourceProvider* provider) {
  saveRegistrations.emplace(identifier, provider);
}

void XResourceManager::UnregisterSave(uint64 identifier) { saveRegistrations.erase(identifier); }

XCefResourceProvider* XResourceManager::GetSaveRegistration(uint64 identifier) const {
  const auto found = saveRegistrations.find(identifier);
  return found == saveRegistrations.end() ? nullptr : found->second;
}

// Example: a lone JSON object becomes a one-element list. A JSON string or number yields an empty
// list, as does a parse error, which is logged with its code.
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

// Example: with base "D:\res", a rule without "path" gets "D:\res" unchanged, while "BASE:img"
// becomes "D:/res/img". A path that does not split into exactly two pieces at ":", such as "BASE:"
// or "BASE:a:b", is kept as it is. Entries that are not dictionaries are left out of the result.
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

// Whole seconds since the epoch, as decimal text.
std::string RequestTimeStamp() { return std::to_string(static_cast<uint64_t>(std::time(nullptr))); }

// An empty from returns the text unchanged. Moving past each replacement keeps a to that contains
// from from being replaced again.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  size_t position = 0;
  while ((position = text.find(from, position)) != std::string::npos) {
    text.replace(position, from.size(), to);
    position += to.size();
  }
  return text;
}

// Example: "D:\res" becomes "D:/res/"; an empty path stays empty.
std::string NormalizeFolder(const std::string& path) {
  if (path.empty()) return std::string();
  std::string folder = ReplaceAll(path, "\\", "/");
  if (folder.back() != '/') folder += '/';
  return folder;
}

// Returns -1 for an empty path, one longer than 256 characters after normalizing, or a mkdir
// failure other than EEXIST; otherwise returns 0. Example: "/data/cache/img" creates "/data/",
// "/data/cache/" and "/data/cache/img/" as needed, skipping the "/" at index 0.
int CreateFolders(const std::string& path) {
  if (path.empty()) return -1;
  const std::string folder = NormalizeFolder(path);
  if (folder.size() > 256) return -1;
  for (size_t i = 0; i < folder.size(); ++i) {
    if (folder[i] != '/' || i == 0) continue;
    const std::string prefix = folder.substr(0, i + 1);
    if (access(prefix.c_str(), F_OK) == 0) continue;
    // EEXIST is tolerated because the folder may appear between the access check and mkdir.
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  }
  return 0;
}

// Example: "a.png.tmp.x1B2c3" matches; "a.png.tmp.x1-2c3" does not.
bool IsSaveCopyName(const std::string& path) {
  // ".tmp." and the six letters or digits mkstemp puts in place of "XXXXXX".
  static const char kMark[] = ".tmp.";
  constexpr size_t kMarkLength = sizeof kMark - 1;
  constexpr size_t kUnique = 6;
  if (path.size() < kMarkLength + kUnique) return false;
  const size_t mark = path.size() - kUnique - kMarkLength;
  if (path.compare(mark, kMarkLength, kMark) != 0) return false;
  for (size_t i = path.size() - kUnique; i < path.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(path[i]))) return false;
  }
  return true;
}

// A missing file, a folder or an empty path all give 0, the same as an empty file.
int64 GetFileSize(const std::string& path) {
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<int64>(info.st_size);
}
