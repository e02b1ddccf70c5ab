/*
 * Holds one intercepted request with its browser, frame and a string map of per-request values,
 * and supplies URL helpers for selecters, filters and the resource manager. Reading helpers parse
 * the URL through getPart and return one part, or empty text plus a log line when parsing fails.
 * Writing helpers go through setPart, which parses the request's current URL, replaces one part,
 * rebuilds the URL with CefCreateURL and reattaches the fragment before storing it back. The query
 * helpers split, sort and rejoin pairs, which gives GetSortedQueryFromUrl and GetNameFromUrl a
 * stable order.
 */
#include "resource/xrequestwrapper.h"

#include "cef/logging.h"
#include "cef/mime.h"
#include "cef/url.h"
#include "platform/secretmask.h"

#include <utility>

namespace {

// URLs in the browser log keep their secrets (tokens in the query, a URL's password) masked.
std::string forLog(const std::string& url) { return platform::maskSecretsInText(url); }

enum class UrlPart { kScheme, kHost, kPath, kQuery };

// The trailing return only runs for a value outside the four enumerators.
std::string partOf(const CefURLParts& parts, UrlPart part) {
  switch (part) {
    case UrlPart::kScheme: return parts.scheme.ToString();
    case UrlPart::kHost: return parts.host.ToString();
    case UrlPart::kPath: return parts.path.ToString();
    case UrlPart::kQuery: return parts.query.ToString();
  }
  return std::string();
}

std::string getPart(const std::string& url, UrlPart part, const char* emptyText, const char* failureText) {
  if (url.empty()) {
    LOG(INFO) << emptyText;
    return std::string();
  }
  CefURLParts parts;
  if (!CefParseURL(url, parts)) {
    LOG(INFO) << failureText << forLog(url);
    return std::string();
  }
  return partOf(parts, part);
}

struct SetterTexts {
  const char* empty;
  const char* parseFailed;
  const char* createFailed;
};

enum class Setting { kScheme, kHost, kPath, kQuery, kFragment };

// A null request counts as an empty URL, so nothing is dereferenced and only a log line results.
// The fragment case changes no parsed part; it only decides which text follows "#" at the end.
void setPart(const std::string& value, const CefRefPtr<CefRequest>& request, Setting setting,
             const SetterTexts& texts) {
  const std::string url = request ? request->GetURL().ToString() : std::string();
  if (url.empty()) {
    LOG(INFO) << texts.empty;
    return;
  }
  CefURLParts parts;
  if (!CefParseURL(url, parts)) {
    LOG(INFO) << texts.parseFailed << forLog(url);
    return;
  }
  switch (setting) {
    case Setting::kScheme: parts.scheme = value; break;
    case Setting::kHost: parts.host = value; break;
    case Setting::kPath: parts.path = value; break;
    case Setting::kQuery: parts.query = value; break;
    case Setting::kFragment: break;
  }
  // The parsed whole-URL text is dropped, so CefCreateURL has only the edited parts to build from.
  parts.full_url.clear();
  CefString created;
  if (!CefCreateURL(parts, created)) {
    LOG(INFO) << texts.createFailed << forLog(url);
    return;
  }
  // For every part except the fragment, the fragment comes from the URL as it was before the edit.
  // An empty fragment, including an empty SetFragment value, leaves no "#" at all.
  const std::string fragment = setting == Setting::kFragment ? value : GetFragmentFromUrl(url);
  std::string updated = created.ToString();
  if (!fragment.empty()) updated += "#" + fragment;
  request->SetURL(updated);
}

// Only ASCII A to Z change; other bytes stay as they are. This makes the mode letters compare
// case-insensitively.
std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

XRequestWrapper::XRequestWrapper(CefRefPtr<CefRequest> request, CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefFrame> frame)
    : request_(std::move(request)), browser_(std::move(browser)), frame_(std::move(frame)) {}

XRequestWrapper::~XRequestWrapper() {
  values_.clear();
  frame_ = nullptr;
  browser_ = nullptr;
  request_ = nullptr;
}

// The request URL is read up front so it can stand in whenever the chosen URL is empty, such as a
// browser with no main frame.
std::string XRequestWrapper::GetUrl(const std::string& urlType) const {
  const std::string requestUrl = request_ ? request_->GetURL().ToString() : std::string();
  std::string url;
  if (urlType == "browser") {
    if (browser_) {
      if (CefRefPtr<CefFrame> main = browser_->GetMainFrame()) url = main->GetURL().ToString();
    }
  } else if (urlType == "frame") {
    if (frame_) url = frame_->GetURL().ToString();
  } else {
    url = requestUrl;
  }
  if (url.empty()) {
    LOG(INFO) << "get " << urlType << " url is empty, use request url.";
    return requestUrl;
  }
  return url;
}

std::string XRequestWrapper::GetValue(const std::string& key) const {
  const auto found = values_.find(key);
  return found == values_.end() ? std::string() : found->second;
}

void XRequestWrapper::SetValue(const std::string& key, const std::string& value) { values_[key] = value; }

std::string GetSchemeFromUrl(const std::string& url) {
  return getPart(url, UrlPart::kScheme, "GetSchemeFromUrl from empty url.", "GetSchemeFromUrl CefParseURL failed.");
}

std::string GetHostFromUrl(const std::string& url) {
  return getPart(url, UrlPart::kHost, "GetHostFromUrl from empty url.", "GetHostFromUrl CefParseURL failed.");
}

std::string GetPathFromUrl(const std::string& url) {
  return getPart(url, UrlPart::kPath, "GetPathFromUrl from empty url.", "GetPathFromUrl CefParseURL failed.");
}

std::string GetQueryFromUrl(const std::string& url) {
  return getPart(url, UrlPart::kQuery, "GetQueryFromUrl from empty url.",
                 "GetQueryStringFromUrl CefParseURL failed.");
}

// Example: "a.html#b#c" gives "b#c", and a URL without "#" gives empty text.
std::string GetFragmentFromUrl(const std::string& url) {
  const size_t hash = url.find('#');
  return hash == std::string::npos ? std::string() : url.substr(hash + 1);
}

// The split keeps empty pieces, so a trailing "/" leaves an empty last piece. Example: path
// "/x/y.js" gives "", "x", "y.js" and returns "y.js"; "/x/" ends in "" and returns "index.html".
std::string GetFileNameFromUrl(const std::string& url) {
  const std::vector<std::string> pieces = SplitString(GetPathFromUrl(url), '/', false);
  if (!pieces.empty() && !pieces.back().empty()) return pieces.back();
  return "index.html";
}

// Example: path "/s/site.css" passes "css" to CefGetMimeType. Path "/s/readme" has no dot and
// gives "text/html".
std::string GetMimeTypeFromUrl(const std::string& url) {
  const std::string path = GetPathFromUrl(url);
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return "text/html";
  const std::string type = CefGetMimeType(path.substr(dot + 1)).ToString();
  return type.empty() ? "text/html" : type;
}

// Example: "b=2&a=1&a=3&c" parses to a=1 and b=2, dropping the second a and the bare c, and
// rejoins as "a=1&b=2".
std::string GetSortedQueryFromUrl(const std::string& url) {
  return JoinQueryString(ParseQueryString(GetQueryFromUrl(url)));
}

std::string GetNameFromUrl(const std::string& url, std::string mode) {
  mode = lowerAscii(mode);
  std::string query = GetSortedQueryFromUrl(url);
  if (mode == "url") {
    const std::map<std::string, std::string> pairs = ParseQueryString(GetQueryFromUrl(url));
    const auto chosen = pairs.find("urlNameMode");
    mode = chosen == pairs.end() ? std::string() : lowerAscii(chosen->second);
    const auto included = pairs.find("includeQueryKey");
    if (included != pairs.end()) {
      std::map<std::string, std::string> kept;
      for (const std::string& key : SplitString(included->second, ',', true)) {
        const auto pair = pairs.find(key);
        if (pair != pairs.end()) kept.insert(*pair);
      }
      query = JoinQueryString(kept);
    }
  }
  if (mode.empty()) return url;
  const auto has = [&mode](char letter) { return mode.find(letter) != std::string::npos; };
  std::string name;
  if (has('s')) name += GetSchemeFromUrl(url) + "://";
  if (has('h')) name += GetHostFromUrl(url);
  if (has('p')) name += GetPathFromUrl(url);
  if (has('q') && !query.empty()) name += "?" + query;
  if (has('f')) {
    const std::string fragment = GetFragmentFromUrl(url);
    if (!fragment.empty()) name += "#" + fragment;
  }
  return name.empty() ? url : name;
}

void SetScheme(const std::string& value, CefRefPtr<CefRequest> request) {
  setPart(value, request, Setting::kScheme,
          {"SetScheme to empty url.", "SetScheme CefParseURL failed.", "SetScheme CefCreateURL failed."});
}

void SetHost(const std::string& value, CefRefPtr<CefRequest> request) {
  setPart(value, request, Setting::kHost,
          {"SetHost to empty url.", "SetHost CefParseURL failed.", "SetHost CefCreateURL failed."});
}

void SetPath(const std::string& value, CefRefPtr<CefRequest> request) {
  setPart(value, request, Setting::kPath,
          {"SetPath to empty url.", "SetPath CefParseURL failed.", "SetPath CefCreateURL failed."});
}

void SetQuery(const std::string& value, CefRefPtr<CefRequest> request) {
  setPart(value, request, Setting::kQuery,
          {"SetQuery to empty url.", "SetQuery CefParseURL failed.", "SetQuery CefCreateURL failed."});
}

void SetFragment(const std::string& value, CefRefPtr<CefRequest> request) {
  setPart(value, request, Setting::kFragment,
          {"SetFragment to empty url.", "SetFragment CefParseURL failed.", "SetFragment CefCreateURL failed."});
}

// Empty text gives no pieces at all rather than one empty piece. Example: "a,,b," gives "a", "",
// "b", "" when empty pieces are kept, and "a", "b" when they are dropped.
std::vector<std::string> SplitString(const std::string& text, char delimiter, bool dropEmpty) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(delimiter, start);
    std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!(dropEmpty && piece.empty())) pieces.push_back(std::move(piece));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pieces;
}

std::map<std::string, std::string> ParseQueryString(const std::string& query) {
  std::map<std::string, std::string> pairs;
  for (const std::string& piece : SplitString(query, '&', true)) {
    // Example: "a=" and "=1" each yield one part and "a=b=c" yields three, so each is skipped. A
    // value containing "=" is therefore lost.
    const std::vector<std::string> parts = SplitString(piece, '=', true);
    if (parts.size() == 2) pairs.emplace(parts[0], parts[1]);
  }
  return pairs;
}

// std::map iteration gives byte-wise key order, so "B" sorts before "a".
std::string JoinQueryString(const std::map<std::string, std::string>& pairs) {
  std::string query;
  for (const auto& pair : pairs) {
    if (pair.first.empty() || pair.second.empty()) continue;
    if (!query.empty()) query += "&";
    query += pair.first + "=" + pair.second;
  }
  return query;
}
