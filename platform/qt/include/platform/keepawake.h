#pragma once

// Keeping the machine and its screen awake while a program works: the desktop's screen-saver inhibit,
// held through the session bus (org.freedesktop.ScreenSaver) when a service answers there.
namespace platform {

// The execution-state flags callers combine.
enum ExecutionState : unsigned {
  kEsSystemRequired = 0x00000001u,
  kEsDisplayRequired = 0x00000002u,
  kEsAwayModeRequired = 0x00000040u,
  kEsContinuous = 0x80000000u,
};

// With kEsDisplayRequired the process holds one screen-saver inhibit until a call without it (kept on
// repeated calls); without it a held inhibit is given back. Returns the state before the call (never 0)
// on success, 0 when the display is to stay awake but no screen-saver service took the inhibit.
unsigned setThreadExecutionState(unsigned flags);

// Turning the screen saver off for the whole desktop is not offered here: false, nothing changes.
bool disableScreenSaver();

}  // namespace platform
