#pragma once

#include "cef/cefstring.h"

// URL parsing and building in the engine's canonical form: lower-case scheme and host, the scheme's
// default port left out, dot segments of the path resolved, characters outside each part's set escaped
// as %XX (bytes of UTF-8), escapes of unreserved characters in the path decoded, international host
// names in their ASCII form. http, https, ws, wss, ftp and file URLs have an authority; any other scheme
// ("data:", "about:", ...) keeps everything after the colon as its path. The fragment is not among the
// parts.
struct CefURLParts {
  CefString full_url;  // the whole canonical URL, fragment included
  CefString scheme;    // without ":"
  CefString username;
  CefString password;
  CefString host;      // an IPv6 address in brackets
  CefString port;      // empty for the scheme's default port
  CefString origin;    // scheme://host[:port]/ for URLs with an authority, else empty
  CefString path;      // with its leading "/" for URLs with an authority
  CefString query;     // without "?"
};

// False, with the parts untouched, for a text that is no valid absolute URL.
bool CefParseURL(const CefString& url, CefURLParts& parts);

// From full_url when it is not empty; otherwise from scheme, user name, password, host, port, path and
// query ("?" only before a non-empty query), which needs scheme and host. False when no valid URL results.
bool CefCreateURL(const CefURLParts& parts, CefString& url);
