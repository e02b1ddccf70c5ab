#pragma once

// The entry of an engine child process: runs the engine's process main for the process's own command
// line (the argument is not read) while the process watches its parent, and returns 0.
extern "C" __attribute__((visibility("default"))) int BrowserRender_EntryPoint(void* command_line);
