#pragma once

#include "cef/basetypes.h"
#include "cef/browser.h"
#include "cef/refcount.h"
#include "cef/request.h"
#include "cef/response.h"
#include "cef/values.h"
#include "resource/xrequestfilter.h"
#include "resource/xrequestwrapper.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class XCefResourceProvider;

// What a rule document is: filters and providers name their parse failures apart.
enum class RuleDocumentKind { kFilter, kProvider };

// The request-interception engine of one browser view: the filters, the providers' bookkeeping (save
// registrations, the local files that served URLs) and the retry of failed static files by HTTP-DNS.
class XResourceManager {
 public:
  XResourceManager();
  ~XResourceManager();
  XResourceManager(const XResourceManager&) = delete;
  XResourceManager& operator=(const XResourceManager&) = delete;

  // The view's filters, then the process-wide ones; invalid rules are logged and dropped.
  void InitRequestFilter(const std::string& viewRules, const std::string& globalRules);
  // Runs the filters in order on the request until one ends the chain.
  void RunRequestFilters(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request);
  // Providers from a completed provider list: the valid ones in order, each logged; invalid ones are
  // logged and deleted.
  std::vector<std::unique_ptr<XCefResourceProvider>> CreateProviders(CefRefPtr<CefListValue> rules);

  // After a response head: a failed static file (by extension, status not 2xx) that was not retried yet
  // is pointed at the address HTTP-DNS gives for its host, keeping the host in "Host" and marking it with
  // "RetryCount"; true when the request must be sent again.
  bool OnResourceResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                          CefRefPtr<CefResponse> response);
  // The first address namefinder gives for the host; empty when the retry is off or nothing resolves.
  std::string ResolveHostByHttpDns(const std::string& host);

  // The local file that served the wrapper's URL in its browser and frame; empty when none did. Any thread.
  std::string GetLocalSourcePath(scoped_refptr<XRequestWrapper> wrapper);
  void SetLocalSourcePath(scoped_refptr<XRequestWrapper> wrapper, const std::string& path);
  // The first provider that registers a request keeps it.
  void RegisterSave(uint64 identifier, XCefResourceProvider* provider);
  void UnregisterSave(uint64 identifier);
  // The provider registered to save the request's response, or none.
  XCefResourceProvider* GetSaveRegistration(uint64 identifier) const;

 private:
  std::vector<scoped_refptr<XRequestFilter>> filters;
  std::map<uint64, XCefResourceProvider*> saveRegistrations;
  mutable std::mutex localSourcesMutex;
  std::map<int64, std::map<int64, std::map<std::string, std::string>>> localSources;
};

// A rule document: a list of rule objects, or one object. Trailing commas are accepted. A text that is
// no JSON gives the empty list and a log line; any other JSON value gives the empty list quietly.
CefRefPtr<CefListValue> ReadRuleDocument(const std::string& text, RuleDocumentKind kind);
// The object elements of a provider list with "path" completed from the base folder: none gives the
// folder, "BASE:<folder>" the normalised folder followed by <folder> (empty without a base folder).
CefRefPtr<CefListValue> CompleteProviderRules(CefRefPtr<CefListValue> rules, const std::string& baseFolder);

// Every occurrence replaced, left to right, continuing after each replacement.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
// "\" becomes "/", and the text ends in "/"; an empty text stays empty.
std::string NormalizeFolder(const std::string& path);
// Creates the folder and its parents; 0 on success, -1 when a folder cannot be made or the path is
// longer than 256 characters.
int CreateFolders(const std::string& path);
// The size of the file; 0 when it cannot be opened.
int64 GetFileSize(const std::string& path);
