#pragma once

#include "cef/cefstring.h"

// The MIME type the engine gives a file extension (without the dot, any case); empty when it knows none.
CefString CefGetMimeType(const CefString& extension);
