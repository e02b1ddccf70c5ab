#pragma once

// One line of the toolkit log ("yyyy-MM-dd hh:mm:ss.mmm [tag] text"); nothing while no log is open.
namespace avtoolkit {
void recordLog(const char* tag, const char* text);
}  // namespace avtoolkit
