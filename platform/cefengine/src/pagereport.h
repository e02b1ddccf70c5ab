#pragma once

#include "cef/v8.h"

#include <optional>
#include <string>

// What the pages' transport hands the browser: one report per message of the top frame's channel. The
// text comes from page scripts (relayed for sub-frames), so every field is checked before it is used.
namespace cefstandin {

struct PageReport {
  enum class Kind {
    Frame,    // a document of a frame began: frame, parent, name, url, document
    Gone,     // the frame's document went
    Removed,  // the frame went
    Call,     // the page called a function of a render-side object: object, function, arguments
    Error,    // an uncaught script error: message, source, line, column
    Refused,  // the relay refused a message that named another frame: frame (claimed), from
    ErrorPage,  // the engine's error page in the top frame shows an error: shown
  };
  Kind kind = Kind::Frame;
  long long frame = 0;      // the page's number of the frame; 0 is the top frame
  std::string document;     // the document's token within its frame
  long long parent = -1;    // Frame: the parent's number, -1 for the top frame
  std::string name;         // Frame: the frame's name
  std::string url;          // Frame: the document's URL
  std::string object;       // Call
  std::string function;     // Call
  CefV8ValueList arguments; // Call
  std::string message;      // Error
  std::string source;       // Error
  int line = 0;             // Error
  int column = 0;           // Error, 1-based as the page gives it; 0 unknown
  long long from = -1;      // Refused: the frame the message came from, -1 when unknown
  std::string shown;        // ErrorPage: the text of the page's error-code element
};

// The report in the text; none for anything malformed (not JSON, an unknown kind, a missing or mistyped
// member, a number out of range).
std::optional<PageReport> ParsePageReport(const std::string& text);

}  // namespace cefstandin
