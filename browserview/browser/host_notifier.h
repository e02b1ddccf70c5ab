#pragma once

#include "browsermessage.h"
#include "platform/postedmessage.h"

#include <memory>
#include <string>

// Delivery of the notifications to the host window through the process's window messages.
namespace browserview {

// Posts a notification without text (lParam 0). False when no live host window has that handle.
bool PostBrowserNotification(platform::MessageWindow window, unsigned int message);

// Posts a notification with its JSON text. On success the text belongs to the host (which deletes the
// std::string it receives; should the host window be destroyed before the message reaches it, the
// message layer frees the text). When posting fails, the text is freed here and false returned.
bool PostBrowserNotification(platform::MessageWindow window, unsigned int message, std::string text);

// Sends a paint frame to the host window and returns once the host has handled it; the host deletes the
// record and copies what it needs of the pixels before returning. A frame that never reached a host is
// deleted here and false returned.
bool SendBrowserPaint(platform::MessageWindow window, std::unique_ptr<BrowserPaintFrame> frame);

}  // namespace browserview
