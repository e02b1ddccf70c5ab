/*
 * Maps file extensions to MIME types and back through two fixed tables, each entry pairing a type
 * with a comma-separated list of lower-case extensions. Lookups lower-case their input and search
 * kPrimary before kSecondary, so the first table wins where both list something, as with
 * image/jpeg.
 */
#include "cef/mime.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

struct Mapping {
  const char* mimeType;
  const char* extensions;  // comma-separated, lower case
};

// The types the engine knows first, those a web page most depends on.
const Mapping kPrimary[] = {
    {"video/webm", "webm"},
    {"audio/mpeg", "mp3"},
    {"application/wasm", "wasm"},
    {"application/x-chrome-extension", "crx"},
    {"application/xhtml+xml", "xhtml,xht,xhtm"},
    {"audio/flac", "flac"},
    {"audio/ogg", "ogg,oga,opus"},
    {"audio/wav", "wav"},
    {"audio/x-m4a", "m4a"},
    {"image/gif", "gif"},
    {"image/jpeg", "jpeg,jpg"},
    {"image/png", "png"},
    {"image/webp", "webp"},
    {"multipart/related", "mht,mhtml"},
    {"text/css", "css"},
    {"text/html", "html,htm,shtml,shtm"},
    {"text/xml", "xml"},
    {"video/mp4", "mp4,m4v"},
    {"video/ogg", "ogv,ogm"},
};

// Further types, asked when the first table has none.
const Mapping kSecondary[] = {
    {"image/x-icon", "ico"},
    {"application/epub+zip", "epub"},
    {"application/font-woff", "woff"},
    {"application/gzip", "gz,tgz"},
    {"application/javascript", "js"},
    {"application/json", "json"},
    {"application/octet-stream", "bin,exe,com"},
    {"application/pdf", "pdf"},
    {"application/pkcs7-mime", "p7m,p7c,p7z"},
    {"application/pkcs7-signature", "p7s"},
    {"application/postscript", "ps,eps,ai"},
    {"application/rdf+xml", "rdf"},
    {"application/rss+xml", "rss"},
    {"application/vnd.android.package-archive", "apk"},
    {"application/vnd.mozilla.xul+xml", "xul"},
    {"application/x-mpegurl", "m3u8"},
    {"application/x-shockwave-flash", "swf,swl"},
    {"application/x-tar", "tar"},
    {"application/zip", "zip"},
    {"image/bmp", "bmp"},
    {"image/jpeg", "jfif,pjpeg,pjp"},
    {"image/svg+xml", "svg,svgz"},
    {"image/tiff", "tiff,tif"},
    {"image/x-xbitmap", "xbm"},
    {"message/rfc822", "eml"},
    {"text/calendar", "ics"},
    {"text/html", "ehtml"},
    {"text/plain", "txt,text"},
    {"text/x-sh", "sh"},
    {"text/xsl", "xsl,xbl,xslt"},
    {"video/mpeg", "mpeg,mpg"},
};

// Whole entries are compared, so "htm" matches only its own entry and never as a prefix of "html".
// E.g. "jpg" against "jpeg,jpg": the first entry's length 4 differs, the second matches.
bool listed(const char* extensions, const std::string& extension) {
  const char* p = extensions;
  while (*p) {
    const char* end = std::strchr(p, ',');
    const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (length == extension.size() && extension.compare(0, length, p, length) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

template <size_t N>
const char* find(const Mapping (&table)[N], const std::string& extension) {
  for (const Mapping& mapping : table) {
    if (listed(mapping.extensions, extension)) return mapping.mimeType;
  }
  return nullptr;
}

}  // namespace

CefString CefGetMimeType(const CefString& extension) {
  std::string key = extension.ToString();
  // An empty extension finds nothing; a leading dot is not stripped, so ".png" finds nothing
  // either.
  if (key.empty()) return CefString();
  // Only ASCII letters are lower-cased to match the tables.
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (const char* type = find(kPrimary, key)) return type;
  if (const char* type = find(kSecondary, key)) return type;
  return CefString();
}

void CefGetExtensionsForMimeType(const CefString& mime_type, std::vector<CefString>& extensions) {
  std::string type = mime_type.ToString();
  for (char& c : type) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (type.empty()) return;
  const bool wildcard = type.size() > 2 && type.compare(type.size() - 2, 2, "/*") == 0;
  const std::string prefix = wildcard ? type.substr(0, type.size() - 1) : std::string();
  std::vector<std::string> found;
  auto collect = [&](const Mapping& mapping) {
    const std::string listedType = mapping.mimeType;
    if (wildcard ? listedType.compare(0, prefix.size(), prefix) != 0 : listedType != type) return;
    const char* p = mapping.extensions;
    while (*p) {
      const char* end = std::strchr(p, ',');
      const std::string extension(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
      // Extensions keep first-seen order and appear once: "image/jpeg" yields jpeg, jpg from
      // kPrimary, then jfif, pjpeg, pjp from kSecondary.
      if (std::find(found.begin(), found.end(), extension) == found.end()) found.push_back(extension);
      if (!end) break;
      p = end + 1;
    }
  };
  for (const Mapping& mapping : kPrimary) collect(mapping);
  for (const Mapping& mapping : kSecondary) collect(mapping);
  // Results are appended; whatever the vector already held is kept.
  for (const auto& extension : found) extensions.emplace_back(extension);
}
