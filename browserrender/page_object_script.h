#pragma once

#include <string>

namespace browserrender {

// The page's side of the page script object, for every frame at document creation: the five functions
// under the window property of that name, with their argument checks, answers and exception texts; the
// listeners and the functions waiting for replies, kept in the page; the events and replies the render
// side sends (XCefClient). Calls go to the render side through the frame's transport.
std::string PageObjectScript(const std::string& objectName);

}  // namespace browserrender
