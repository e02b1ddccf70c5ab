#pragma once

// The browser engine's shared memory (Chromium, inside QtWebEngine) as files in /dev/shm: a process makes
// each region as "/dev/shm/.org.chromium.Chromium.<random>", holding it open, and removes the name before
// it shares the region. With the engine's sandbox on, the browser process makes the regions of its
// children too; with it off (QTWEBENGINE_DISABLE_SANDBOX, which the tests run as root need) every renderer
// makes its own, and the engine ends a renderer at once when its page closes, whatever its other threads
// are doing: one ended between the two steps leaves the file, which nothing holds open and nothing can
// reach any more.
#include <set>
#include <string>
#include <vector>

namespace lumtest {

// The names of the engine's shared-memory files in /dev/shm that belong to this user.
std::set<std::string> engineSharedMemoryNames();

// Removes those of this user's engine shared-memory files that are not among `before` and that no process
// holds open or keeps mapped (a file still being made is held by its maker; a region in use stays mapped
// after its descriptor closed); returns their paths.
std::vector<std::string> removeLeftEngineSharedMemory(const std::set<std::string>& before);

}  // namespace lumtest
