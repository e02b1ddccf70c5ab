#pragma once

#include "cef/client.h"

#include <functional>

// What the engine adapter offers beyond the engine's interface for browsers and their messages.
namespace cefstandin {

// The browser of that identifier while it is open; none otherwise. UI thread.
CefRefPtr<CefBrowser> FindBrowser(int identifier);

// Hands a message of the page's render side to the client of its browser (OnProcessMessageReceived) on
// the UI thread. False when the browser is not open.
bool DeliverToBrowser(int browserIdentifier, CefRefPtr<CefProcessMessage> message);

// Where CefBrowser::SendProcessMessage(PID_RENDERER, ...) goes: the render side that serves the
// process's pages. Without a receiver such messages are refused.
using RenderMessageReceiver = std::function<bool(CefRefPtr<CefBrowser>, CefRefPtr<CefProcessMessage>)>;
void SetRenderMessageReceiver(RenderMessageReceiver receiver);

// Chromium's number of a network error name ("ERR_CONNECTION_REFUSED" -> -102); ERR_FAILED (-2) for a
// name it does not know.
int NetErrorFromName(const std::string& name);
// The name of Chromium's error number (-102 -> "ERR_CONNECTION_REFUSED"); "ERR_FAILED" for one it does not know.
std::string NetErrorName(int error);

}  // namespace cefstandin
