#pragma once

#include "cef/cefstring.h"

#include <vector>

// The MIME type the engine gives a file extension (without the dot, any case); empty when it knows none.
CefString CefGetMimeType(const CefString& extension);

// The extensions (without the dot) the engine knows for a MIME type, in the engine's order, each once;
// "type/*" gives those of every type of that top-level type. Appended to extensions.
void CefGetExtensionsForMimeType(const CefString& mime_type, std::vector<CefString>& extensions);
