/*
 * Answers intercepted requests from local cache files or from a module loaded beside the program.
 * A rule's "type" picks a handler kind from the table below; each kind turns the request into a
 * path inside the rule's "path" folder (from the URL's file name, a hash of the URL, or a header
 * value) or, for a module, into a resource name. XResourceProvider owns one handler and forwards
 * every call to it, answering nothing when no handler could be made. XCefResourceProvider stands
 * in the engine's chain: it serves the stored data when there is some, else registers the request
 * with the manager for saving, then continues or stops the chain.
 */
#include "resource/xresourceprovider.h"

#include "cef/logging.h"
#include "platform/paths.h"
#include "platform/secretmask.h"
#include "resource/xresourcemanager.h"
#include "resource/xrulename.h"
#include "strutil.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace {

// Each call of the factory makes a new handler on the heap; XResourceProvider owns it and deletes
// it.
template <typename Handler>
std::function<XResourceProviderHandler*()> makeProvider() {
  return [] { return new Handler(); };
}

// Only the text is lowered, so the needle must be written in lower case. Example: "a%2Fb" with
// "%2f" matches at index 1.
bool containsIgnoringCase(const std::string& text, const char* needle) {
  const size_t length = std::char_traits<char>::length(needle);
  for (size_t i = 0; i + length <= text.size(); ++i) {
    size_t j = 0;
    while (j < length && std::tolower(static_cast<unsigned char>(text[i + j])) == needle[j]) ++j;
    if (j == length) return true;
  }
  return false;
}

// A name from a URL or a header may name a file below the folder, never one outside it: no absolute
// path, no "." or ".." segment, no backslash, and no encoded separator or dot that a later decoding could
// turn into one.
bool staysInFolder(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) return false;
  // Any encoded dot is refused, even a harmless one as in "a%2Ejs", not only the forms that spell
  // "..".
  if (containsIgnoringCase(name, "%2f") || containsIgnoringCase(name, "%5c") || containsIgnoringCase(name, "%2e")) {
    return false;
  }
  for (const std::string& segment : SplitString(name, '/', false)) {
    if (segment.empty() || segment == "." || segment == "..") return false;
  }
  return true;
}

// Symbolic links and ".." are resolved; a path that does not exist gives the empty string.
std::string realFolder(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// A cached file is a regular file: a folder under its name opens for reading too, and reads as nothing.
bool isCachedFile(const std::string& path) {
  // stat follows links, so a link to a regular file counts as cached.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

using HasResourceExport = bool (*)(const char* name);
using GetResourceDataExport = bool (*)(const char* name, size_t* size, const void** data);

}  // namespace

// Keys are matched exactly, case included; any other "type" leaves the provider without a handler.
const std::map<std::string, std::function<XResourceProviderHandler*()>> RESOURCE_PROVIDER_TYPES = {
    {"File", makeProvider<XFileResourceProviderHandler>()},
    {"Url", makeProvider<XUrlResourceProviderHandler>()},
    {"Header", makeProvider<XHeaderResourceProviderHandler>()},
    {"Binary", makeProvider<XBinaryResourceProviderHandler>()},
};

XResourceProviderHandler::~XResourceProviderHandler() {
  selecter = nullptr;
  config = nullptr;
}

// A missing or invalid rule leaves config null, so IsValid is false. A "selecter" that is not a
// dictionary is ignored, and then every request matches. The name is read after NameRuleIfUnnamed
// so it sees whatever that call set.
void XResourceProviderHandler::Init(CefRefPtr<CefDictionaryValue> rule) {
  if (!rule || !rule->IsValid()) return;
  config = rule;
  NameRuleIfUnnamed(config);
  if (config->GetType("selecter") == VTYPE_DICTIONARY) selecter = new XRequestSelecter(config->GetDictionary("selecter"));
  name = config->GetString("name").ToString();
}

// A rule without a selecter is valid here; a selecter that is present must be valid itself.
bool XResourceProviderHandler::IsValid() { return config && (!selecter || selecter->IsValid()); }

bool XResourceProviderHandler::Match(scoped_refptr<XRequestWrapper> wrapper) {
  return !selecter || selecter->Match(wrapper);
}

// The file is opened and closed only to prove it can be read ("e" asks for close-on-exec).
bool XResourceProviderHandler::HasResource(scoped_refptr<XRequestWrapper> wrapper) {
  const std::string path = GetResourcePath(wrapper);
  if (path.empty() || !isCachedFile(path)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// Example: cache path "/c/ab12_app.js" gives "/c/ab12_app.js.tmp". Empty when the request does not
// match, "save" is not a true boolean, or the kind gives no path.
std::string XResourceProviderHandler::GetSavePath(scoped_refptr<XRequestWrapper> wrapper) {
  if (!Match(wrapper) || !ConfigBool("save")) return std::string();
  const std::string path = GetResourcePath(wrapper);
  return path.empty() ? std::string() : path + ".tmp";
}

// The base kind names no file, so it serves and saves nothing.
std::string XResourceProviderHandler::GetResourcePath(scoped_refptr<XRequestWrapper>) { return std::string(); }

CefRefPtr<CefStreamReader> XResourceProviderHandler::GetResourceData(const std::string& path) {
  if (path.empty() || !isCachedFile(path)) return nullptr;
  CefRefPtr<CefStreamReader> reader = CefStreamReader::CreateForFile(path);
  if (!reader) return nullptr;
  // Null times set both access and modification time to now, so the file's times show its last
  // use; a failure is ignored.
  utimensat(AT_FDCWD, path.c_str(), nullptr, 0);  // now: the file was used
  return reader;
}

void XResourceProviderHandler::CommitSave(scoped_refptr<XRequestWrapper> wrapper, const std::string& copy) {
  if (copy.empty()) return;
  const std::string path = GetResourcePath(wrapper);
  // The whole copy replaces the cache file in one step, so a load meanwhile reads the old file or the new
  // one. Only an empty folder under the file's name is removed first, as it would have been before.
  const bool kept = !path.empty() && (std::rename(copy.c_str(), path.c_str()) == 0 ||
                                      (std::remove(path.c_str()) == 0 && std::rename(copy.c_str(), path.c_str()) == 0));
  // On failure the copy is deleted so that no stray copy is left beside the cache file.
  if (!kept) std::remove(copy.c_str());
}

// A missing key gives a new null value, so callers can ask its type without a null check.
CefRefPtr<CefValue> XResourceProviderHandler::GetConfigValue(const std::string& key) {
  if (config && config->IsValid() && config->HasKey(key)) return config->GetValue(key);
  return CefValue::Create();
}

// Only a real boolean true counts; the string "true" or the number 1 does not.
bool XResourceProviderHandler::ConfigBool(const char* key) {
  return config && config->GetType(key) == VTYPE_BOOL && config->GetBool(key);
}

std::string XResourceProviderHandler::ConfigString(const char* key) {
  return config ? config->GetString(key).ToString() : std::string();
}

std::string XResourceProviderHandler::RequestUrl(const scoped_refptr<XRequestWrapper>& wrapper) {
  CefRefPtr<CefRequest> request = wrapper ? wrapper->GetRequest() : nullptr;
  return request ? request->GetURL().ToString() : std::string();
}

// Example: "path" "C:\cache" and "app.js" give "C:/cache/app.js" after NormalizeFolder.
std::string XResourceProviderHandler::InFolder(const std::string& fileName) {
  const std::string folder = ConfigString("path");
  // A copy on its way to becoming a cache file (or left by a crash) is no cache file of any address.
  if (folder.empty() || !staysInFolder(fileName) || IsSaveCopyName(fileName)) return std::string();
  return NormalizeFolder(folder) + fileName;
}

bool XResourceProviderHandler::HasStringPath() {
  return config && config->GetType("path") == VTYPE_STRING && !config->GetString("path").empty();
}

// File.

bool XFileResourceProviderHandler::IsValid() { return XResourceProviderHandler::IsValid() && HasStringPath(); }

// The URL's file name, or its MD5 hex digest when "md5" is true, names the file in the folder.
std::string XFileResourceProviderHandler::GetResourcePath(scoped_refptr<XRequestWrapper> wrapper) {
  if (!Match(wrapper)) return std::string();
  const std::string fileName = GetFileNameFromUrl(RequestUrl(wrapper));
  if (fileName.empty()) return std::string();
  return InFolder(ConfigBool("md5") ? browserview::md5HexDigest(fileName) : fileName);
}

// Url.

bool XUrlResourceProviderHandler::IsValid() { return XResourceProviderHandler::IsValid() && HasStringPath(); }

// The name kept per "mode" is hashed; without "md5" the URL's file name is appended, e.g.
// "<digest>_app.js", so the digest alone is used only with "md5".
std::string XUrlResourceProviderHandler::GetResourcePath(scoped_refptr<XRequestWrapper> wrapper) {
  if (!Match(wrapper)) return std::string();
  const std::string url = RequestUrl(wrapper);
  const std::string cacheName = GetNameFromUrl(url, ConfigString("mode"));
  const std::string fileName = GetFileNameFromUrl(url);
  if (cacheName.empty() || fileName.empty()) return std::string();
  std::string name = browserview::md5HexDigest(cacheName);
  if (!ConfigBool("md5")) name += "_" + fileName;
  return InFolder(name);
}

// Header.

bool XHeaderResourceProviderHandler::IsValid() {
  // Besides a path, the rule needs a non-empty string "key", the header to read.
  return XResourceProviderHandler::IsValid() && config->GetType("key") == VTYPE_STRING &&
         !config->GetString("key").empty() && HasStringPath();
}

std::string XHeaderResourceProviderHandler::GetResourcePath(scoped_refptr<XRequestWrapper> wrapper) {
  if (!Match(wrapper)) return std::string();
  CefRefPtr<CefRequest> request = wrapper->GetRequest();
  if (!request) return std::string();
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  // The lookup uses the key's exact spelling; with a repeated header one of its values is taken.
  const auto found = headers.find(CefString(ConfigString("key")));
  const std::string value = found == headers.end() ? std::string() : found->second.ToString();
  if (value.empty()) return std::string();
  return InFolder(ConfigBool("md5") ? browserview::md5HexDigest(value) : value);
}

// Binary.

void XBinaryResourceProviderHandler::Init(CefRefPtr<CefDictionaryValue> rule) {
  // Only the last segment of "path" is used as the module name. Example: "res" loads from the
  // program folder; "plugins/res" is refused unless "plugins" resolves to the program folder;
  // "/res" compares "/".
  XResourceProviderHandler::Init(rule);
  if (!config || config->GetType("path") != VTYPE_STRING) return;
  const std::string path = ReplaceAll(config->GetString("path").ToString(), "\\", "/");
  const size_t slash = path.rfind('/');
  const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string programFolder = platform::executableDirectory();
  // Only a module beside the program is loaded, whatever folder the rule names.
  if (fileName.empty() || fileName == "." || fileName == "..") return;
  if (slash != std::string::npos) {
    const std::string folder = realFolder(slash == 0 ? "/" : path.substr(0, slash));
    if (folder.empty() || folder != realFolder(programFolder)) {
      LOG(INFO) << "XBinaryResourceProviderHandler refuses a module outside the program folder: " << path;
      return;
    }
  }
  const std::string modulePath = platform::joinPath(programFolder, platform::libraryFileName(fileName));
  // A module that fails to load leaves module null, which makes the handler invalid.
  module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
}

bool XBinaryResourceProviderHandler::IsValid() { return XResourceProviderHandler::IsValid() && module; }

bool XBinaryResourceProviderHandler::HasResource(scoped_refptr<XRequestWrapper> wrapper) {
  if (!module) return false;
  // The export is looked up on each call; a module without it has no resources.
  const auto hasResource = reinterpret_cast<HasResourceExport>(dlsym(module, "HasResource"));
  const std::string resourceName = GetResourcePath(wrapper);
  return hasResource && !resourceName.empty() && hasResource(resourceName.c_str());
}

// A module never saves, so OnRequest never registers a save for it.
std::string XBinaryResourceProviderHandler::GetSavePath(scoped_refptr<XRequestWrapper>) { return std::string(); }

// The result is a name passed to the module, not a file path.
std::string XBinaryResourceProviderHandler::GetResourcePath(scoped_refptr<XRequestWrapper> wrapper) {
  if (!Match(wrapper)) return std::string();
  return GetFileNameFromUrl(RequestUrl(wrapper));
}

CefRefPtr<CefStreamReader> XBinaryResourceProviderHandler::GetResourceData(const std::string& resourceName) {
  if (!module) return nullptr;
  const auto getData = reinterpret_cast<GetResourceDataExport>(dlsym(module, "GetResourceData"));
  if (!getData) return nullptr;
  size_t size = 0;
  const void* data = nullptr;
  if (!getData(resourceName.c_str(), &size, &data) || !data) return nullptr;
  return CefStreamReader::CreateForData(const_cast<void*>(data), size);
}

void XBinaryResourceProviderHandler::CommitSave(scoped_refptr<XRequestWrapper>, const std::string&) {}

// The holder.

XResourceProvider::XResourceProvider(CefRefPtr<CefDictionaryValue> rule) {
  // Without a known "type" the handler stays null and every forwarded call answers false, empty or
  // null.
  if (!rule) return;
  const auto kind = RESOURCE_PROVIDER_TYPES.find(rule->GetString("type").ToString());
  if (kind == RESOURCE_PROVIDER_TYPES.end()) return;
  handler = kind->second();
  handler->Init(rule);
}

XResourceProvider::~XResourceProvider() { delete handler; }

bool XResourceProvider::IsValid() { return handler && handler->IsValid(); }

bool XResourceProvider::Match(scoped_refptr<XRequestWrapper> wrapper) { return handler && handler->Match(wrapper); }

bool XResourceProvider::HasResource(scoped_refptr<XRequestWrapper> wrapper) {
  return handler && handler->HasResource(wrapper);
}

std::string XResourceProvider::GetSavePath(scoped_refptr<XRequestWrapper> wrapper) {
  return handler ? handler->GetSavePath(wrapper) : std::string();
}

std::string XResourceProvider::GetResourcePath(scoped_refptr<XRequestWrapper> wrapper) {
  return handler ? handler->GetResourcePath(wrapper) : std::string();
}

CefRefPtr<CefStreamReader> XResourceProvider::GetResourceData(const std::string& path) {
  return handler ? handler->GetResourceData(path) : nullptr;
}

void XResourceProvider::CommitSave(scoped_refptr<XRequestWrapper> wrapper, const std::string& copy) {
  if (handler) handler->CommitSave(wrapper, copy);
}

CefRefPtr<CefValue> XResourceProvider::GetConfigValue(const std::string& key) {
  return handler ? handler->GetConfigValue(key) : CefValue::Create();
}

// The provider in the engine's chain.

XCefResourceProvider::XCefResourceProvider(CefRefPtr<CefDictionaryValue> rule, XResourceManager* manager)
    : manager(manager), provider(new XResourceProvider(rule)) {}

XCefResourceProvider::~XCefResourceProvider() { provider = nullptr; }

// Returns false only when the rule does not match, handing the request to the next provider; a
// matched request is always answered here. The identifier is 0 when there is no request.
bool XCefResourceProvider::OnRequest(scoped_refptr<CefResourceManager::Request> request) {
  CefRefPtr<CefRequest> cefRequest = request->request();
  const std::string url = cefRequest ? cefRequest->GetURL().ToString() : std::string();
  scoped_refptr<XRequestWrapper> wrapper = new XRequestWrapper(cefRequest, request->browser(), request->frame());
  if (!provider->Match(wrapper)) return false;
  const uint64 identifier = cefRequest ? cefRequest->GetIdentifier() : 0;
  const std::string path = provider->GetResourcePath(wrapper);
  CefRefPtr<CefResourceHandler> handler;
  if (!path.empty()) {
    CefRefPtr<CefStreamReader> stream = provider->GetResourceData(path);
    if (stream) {
      // A served response needs no saving, so any save registered for this request by an earlier
      // provider is dropped before serving.
      if (manager) manager->UnregisterSave(identifier);
      handler = new CefStreamResourceHandler(CefResourceManager::GetMimeType(url), stream);
      // Recording the served file lets the manager answer GetLocalSourcePath for this URL, browser
      // and frame.
      if (manager) manager->SetLocalSourcePath(wrapper, path);
      // The log line is built only at verbose levels, and the URL is logged with secrets masked.
      if (cef_get_min_log_level() <= 0) {
        CefRefPtr<CefBrowser> browser = request->browser();
        CefRefPtr<CefFrame> frame = request->frame();
        LOG(INFO) << "browser[" << (browser ? browser->GetIdentifier() : -1) << "]->frame["
                  << (frame ? frame->GetIdentifier() : int64{-1})
                  << "]: " << provider->GetConfigValue("name")->GetString().ToString() << " Provider Resource ("
                  << platform::maskSecretsInText(url) << ")";
      }
    } else if (!provider->GetSavePath(wrapper).empty()) {
      // "save" is set and the kind has somewhere to save to (a module has not).
      if (manager) manager->RegisterSave(identifier, this);
    }
  }
  const CefRefPtr<CefValue> breakValue = provider->GetConfigValue("break");
  // With "break" true and nothing served, the chain stops here; a served request always continues
  // with its handler.
  if (breakValue->GetType() == VTYPE_BOOL && breakValue->GetBool() && !handler) {
    request->Stop();
  } else {
    request->Continue(handler);
  }
  return true;
}
