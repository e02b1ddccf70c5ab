#pragma once

// What the sources of QtBrowser share (not part of its interface): qtbrowser.cpp keeps the registry of
// open browsers, qtbrowser_frames.cpp numbers the frames, qtbrowser_downloads.cpp watches the profile's
// downloads.

#include "qtbrowser.h"

#include <atomic>
#include <map>

class QWebEngineProfile;

namespace cefstandin {

// The open browsers. An entry holds its browser until the browser has closed.
std::map<int, CefRefPtr<QtBrowser>>& openBrowsers();

// Frame identifiers are unique in the process and small enough for the page side's 32-bit numbers.
extern std::atomic<int64> nextFrameId;

// Downloads come through the profile; each goes to the browser whose page asked for it.
void watchDownloads(QWebEngineProfile* profile);

}  // namespace cefstandin
