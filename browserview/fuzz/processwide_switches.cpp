// The rules under fuzzing never read a process-wide switch (only the HTTP-DNS retry does, and it is not
// run here); the settings object itself belongs to the engine's context, which this program does not have.
#include "xcefsetting.h"

XCefSetting* XCefSetting::IniStance() { return nullptr; }

std::string XCefSetting::GetSwitchValue(const std::string&) const { return std::string(); }

// Nor does it finish requests, whose record lines go to a host action.
std::function<void(const std::string&)> XCefSetting::GetAction(std::string) { return nullptr; }
