/*
 * Maps a path key to a path string: the current directory comes from getcwd, the others from
 * platform helpers. An empty result, whether from an unknown key or a failed lookup, leaves path
 * untouched and returns false.
 */
#include "cef/path_util.h"

#include "platform/paths.h"

#include <unistd.h>

#include <string>

bool CefGetPath(PathKey key, CefString& path) {
  std::string result;
  switch (key) {
    case PK_DIR_CURRENT: {
      char buffer[4096];
      if (::getcwd(buffer, sizeof buffer)) result = buffer;
      break;
    }
    case PK_DIR_EXE:
      result = platform::executableDirectory();
      break;
    case PK_FILE_EXE:
      result = platform::executablePath();
      break;
    case PK_DIR_TEMP:
      result = platform::tempDirectory();
      break;
  }
  if (result.empty()) return false;
  path = result;
  return true;
}
