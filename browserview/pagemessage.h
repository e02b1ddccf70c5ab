#pragma once

#include "cef/processmessage.h"

#include <string>

class XCefEvent;

// The process messages that carry a host's event to the page's render side.
namespace browserview {

// A named event for the page's listeners.
inline constexpr char kTriggerEventNotify[] = "ToRender#TriggerEventNotify";
// A reply to a page call: the event's name is the callback id the page made.
inline constexpr char kTriggerCallbackNotify[] = "ToRender#TriggerCallbackNotify";

// The message of that name for the event: [0] int 0 (every frame), [1] the event's name, [2] a
// dictionary with "name" = the event's name and each property under its key as bool, int, double or
// string (a property keyed "name" replaces that entry). None when a property has a type no page can
// receive (unsigned, long or pointer).
CefRefPtr<CefProcessMessage> MakeTriggerMessage(const std::string& messageName, const XCefEvent& event);

}  // namespace browserview
