#pragma once

// An engine child process's own start, apart from the browser side: the subprocess program links only
// this (with the stand-in's core and the engine's core library), so that the engine's zygote and helpers
// start without the request layer, the browser library and their libraries.
namespace cefstandin {

// Watches the parent process: the kernel ends this process (SIGKILL) when its parent goes. False when the
// parent is gone already or the watch cannot be armed; the process should then end.
//
// A parent id of 0 is not a lost parent: the engine's sandbox starts its zygote and some helpers as the
// first process of a new PID namespace, whose parent lies outside it and reads as 0 there. The kernel
// signal still follows that parent. Only a parent of 1 (the child was handed to init) means it is gone.
bool WatchParentProcess();

// An engine child's whole life: the parent watch, then, when the process's command line names a process
// type, the engine's process main for that command line (with the switches the browser process handed
// its children). Returns the process main's exit code, 0 when the parent is gone and -1 when the command
// line names no process type.
int RunWatchedEngineChild();

}  // namespace cefstandin
