#pragma once

#include <functional>
#include <string>

namespace lumtest {

// The temporary folder that HOME points at for this test program; the XDG folders lie below it.
// Created by the shared test main before any test runs and removed when the program ends.
const std::string& tempHome();

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR at a fresh folder.
// Also ranks GStreamer's JACK elements out, so nothing lands in /dev/shm. Called by the shared test mains;
// child processes started by tests inherit it.
void isolateHome();

// Removes the folder made by isolateHome, once the programs the cases started detached with HOME in it
// have ended (given a minute, then ended and named). With the browser engine's sandbox off
// (QTWEBENGINE_DISABLE_SANDBOX) it also removes, naming them, the engine's shared-memory files its
// renderers left in /dev/shm (engineleftovers.h): those no process holds open that came during the program.
void removeHome();

// Folder of the built programs and libraries (the build's bin/).
std::string binaryDir();

// Root of the source tree (for test data files).
std::string sourceDir();

// Runs work once every case is over, before the program's statics are destroyed (in a global test
// environment's tear-down, the last registered first). For what lives as long as the program but must
// not outlive the libraries' statics, such as a local service whose connection threads would otherwise
// still run while those go.
void atTestsEnd(std::function<void()> work);

}  // namespace lumtest
