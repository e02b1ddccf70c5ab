#pragma once

#include <cstddef>

// The start-up module that hostagent loads from its "core" folder when it has no parameters. Its
// record names, at byte offset 2188, the program to start (NUL-terminated UTF-16, relative to
// hostagent's folder).
//
// Stand-in: the program is LAUNCHCORE_PROGRAM from the environment when set (an empty value gives an
// empty path), else the launcher; LAUNCHCORE_NO_RECORD=1 makes getMetadata return no record.

struct LaunchcoreMetadata {
  char reserved[2188];
  char16_t programPath[260];
};

static_assert(offsetof(LaunchcoreMetadata, programPath) == 2188, "the program path sits at byte 2188");

extern "C" const LaunchcoreMetadata* getMetadata();
