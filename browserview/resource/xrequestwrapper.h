#pragma once

#include "cef/browser.h"
#include "cef/refcount.h"
#include "cef/request.h"

#include <map>
#include <string>
#include <vector>

// One intercepted request with the browser and frame that issued it, and the named values the resource
// manager attaches while it is in flight. Counted atomically: a wrapper made on one thread may be let go
// on another. The value map has no lock; only the hooks of one request touch it, one after the other.
class XRequestWrapper : public base::RefCountedThreadSafe<XRequestWrapper> {
 public:
  XRequestWrapper(CefRefPtr<CefRequest> request, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);

  CefRefPtr<CefRequest> GetRequest() const { return request_; }
  CefRefPtr<CefBrowser> GetBrowser() const { return browser_; }
  CefRefPtr<CefFrame> GetFrame() const { return frame_; }

  // "browser": the main frame's URL; "frame": the issuing frame's URL; any other word: the request's
  // URL, which also stands in (with a log line) when the chosen one is empty.
  std::string GetUrl(const std::string& urlType) const;

  // Empty when the key is absent.
  std::string GetValue(const std::string& key) const;
  void SetValue(const std::string& key, const std::string& value);

 private:
  friend class base::RefCountedThreadSafe<XRequestWrapper>;
  ~XRequestWrapper();

  CefRefPtr<CefRequest> request_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  std::map<std::string, std::string> values_;
};

// URL parts; each call parses the URL anew. An empty or unparsable URL gives an empty part and a log line.
std::string GetSchemeFromUrl(const std::string& url);
std::string GetHostFromUrl(const std::string& url);
std::string GetPathFromUrl(const std::string& url);
std::string GetQueryFromUrl(const std::string& url);
// The text after the URL's first "#", found without parsing.
std::string GetFragmentFromUrl(const std::string& url);
// The path's last segment; "index.html" for an empty path or one that ends in "/".
std::string GetFileNameFromUrl(const std::string& url);
// The type of the text after the path's last dot; "text/html" when there is none or the type is unknown.
std::string GetMimeTypeFromUrl(const std::string& url);
// The query's pairs in key order (first value of a repeated key, malformed pairs left out).
std::string GetSortedQueryFromUrl(const std::string& url);
// The cache name of a URL from the parts the mode's letters choose (s, h, p, q, f, in that order
// whatever the letters' order); mode "url" lets the URL's own query choose ("urlNameMode",
// "includeQueryKey"). An empty mode, or one that builds nothing, gives the URL itself.
std::string GetNameFromUrl(const std::string& url, std::string mode);

// Rewrite one part of the request's URL; the fragment of the URL survives (SetFragment replaces it,
// an empty value removes it). A URL that cannot be read, parsed or rebuilt stays as it was, with a log line.
void SetScheme(const std::string& value, CefRefPtr<CefRequest> request);
void SetHost(const std::string& value, CefRefPtr<CefRequest> request);
void SetPath(const std::string& value, CefRefPtr<CefRequest> request);
void SetQuery(const std::string& value, CefRefPtr<CefRequest> request);
void SetFragment(const std::string& value, CefRefPtr<CefRequest> request);

// The pieces between the delimiters, the last one included; empty pieces left out when asked.
std::vector<std::string> SplitString(const std::string& text, char delimiter, bool dropEmpty);
// "a=1&b=2" into its pairs: a piece that does not split into exactly two non-empty parts at "=" is
// left out, and a repeated key keeps its first value. No decoding.
std::map<std::string, std::string> ParseQueryString(const std::string& query);
// The pairs in key order joined as key=value with "&"; pairs with an empty key or value are left out.
std::string JoinQueryString(const std::map<std::string, std::string>& pairs);
