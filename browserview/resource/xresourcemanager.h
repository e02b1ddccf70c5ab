#pragma once

#include "cef/basetypes.h"
#include "cef/browser.h"
#include "cef/refcount.h"
#include "cef/request.h"
#include "cef/request_handler.h"
#include "cef/resource_manager.h"
#include "cef/response.h"
#include "cef/values.h"
#include "resource/xrequestfilter.h"
#include "resource/xrequestwrapper.h"

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class XCefResourceProvider;
class XResourceProvider;
class XSaveResponseFilter;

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
  // The view's providers (their folder: the view's, else the process-wide one), then the process-wide
  // ones, into the provider chain.
  void InitResourceProvider(const std::string& globalFolder, const std::string& globalRules,
                            const std::string& viewFolder, const std::string& viewRules);
  // Opens the view's record file "<folder>/<n>" when a folder is given.
  void InitRequestRecord(const std::string& folder);

  // The request hooks, on the IO thread.
  cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback);
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request);
  CefRefPtr<CefResponseFilter> GetResourceResponseFilter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                         CefRefPtr<CefRequest> request,
                                                         CefRefPtr<CefResponse> response);
  void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                              CefRefPtr<CefResponse> response, cef_urlrequest_status_t status,
                              int64 receivedContentLength);

  // The URL of the first request the view loaded, after the filters.
  std::string GetBrowserUrl() const;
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
  // One line for a finished request into the record file, and to the host's "request-record-action".
  void WriteRequestRecord(scoped_refptr<XRequestWrapper> wrapper, CefRefPtr<CefResponse> response);
  // The record file gets its final name from the browser URL's path.
  void CloseRequestRecord();
  void SetBrowserUrlOnce(const std::string& url);
  void ClearLocalSources(int64 browserId, const int64* frameId);

  // A response being saved: each request writes a copy of its own beside the cache file, which only its
  // own end keeps (renamed over the cache file) or deletes.
  struct SaveInProgress {
    std::string savePath;  // the cache file and ".tmp": one save per path in this view
    std::string copyPath;  // the request's own copy, "<save path>.XXXXXX"; empty when none could be made
    scoped_refptr<XResourceProvider> provider;
    CefRefPtr<XSaveResponseFilter> filter;
  };
  // Ends the save: the writer let go of, then the copy kept when whole or deleted.
  static void FinishSave(SaveInProgress& save, bool keep, scoped_refptr<XRequestWrapper> wrapper);

  mutable std::mutex browserUrlMutex;
  std::string browserUrl;
  std::map<uint64, SaveInProgress> saveFilters;  // by request identifier
  std::map<uint64, scoped_refptr<XRequestWrapper>> timings;
  CefRefPtr<CefResourceManager> resourceManager;
  std::ofstream recordStream;
  std::string recordNumber;
  std::string recordFolder;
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

// Seconds since 1970 in decimal: the time stamps of the request record.
std::string RequestTimeStamp();

// Every occurrence replaced, left to right, continuing after each replacement.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
// "\" becomes "/", and the text ends in "/"; an empty text stays empty.
std::string NormalizeFolder(const std::string& path);
// Creates the folder and its parents; 0 on success, -1 when a folder cannot be made or the path is
// longer than 256 characters.
int CreateFolders(const std::string& path);
// The size of the file; 0 when it cannot be opened.
int64 GetFileSize(const std::string& path);
// A request's own copy of a response being saved: "<save path>.XXXXXX", made by mkstemp beside the cache
// file. Never served, never taken for the cache file.
bool IsSaveCopyName(const std::string& path);
