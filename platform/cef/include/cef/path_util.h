#pragma once

#include "cef/cefstring.h"

// Places the engine knows.
enum PathKey {
  PK_DIR_CURRENT,  // the working folder
  PK_DIR_EXE,      // the folder of the running executable
  PK_FILE_EXE,     // the running executable
  PK_DIR_TEMP,     // the temporary folder
};

// False, with path untouched, when the place cannot be had.
bool CefGetPath(PathKey key, CefString& path);
