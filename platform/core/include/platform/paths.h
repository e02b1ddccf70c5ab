#pragma once

#include <string>

// Folders and path texts. Paths are UTF-8 std::string with '/' separators; functions that name a folder
// return it without a trailing separator unless their name says otherwise.
namespace platform {

// Joins path pieces with exactly one '/' between them; empty pieces are skipped. The first piece keeps
// its leading '/', the last its trailing one.
std::string joinPath(const std::string& a, const std::string& b);
std::string joinPath(const std::string& a, const std::string& b, const std::string& c);

// The text with one trailing '/' (added unless it already ends with '/').
std::string withTrailingSlash(const std::string& path);

// Full path of the running program's executable (also when asked from inside a library).
std::string executablePath();
// Folder of the running program's executable.
std::string executableDirectory();

// The user's home folder ($HOME, else the password database).
std::string homeDirectory();
// $XDG_DATA_HOME, else ~/.local/share.
std::string dataHome();
// $XDG_CONFIG_HOME, else ~/.config.
std::string configHome();
// $TMPDIR, else /tmp.
std::string tempDirectory();

// A folder only this user can enter, for lock files and local sockets: $XDG_RUNTIME_DIR when it is a
// folder of this user with mode 0700, else a folder of that kind made below the temp folder; empty when
// no such folder can be had.
std::string runtimeDirectory();

// Creates the folder and its missing parents; true when it exists afterwards.
bool makeDirectories(const std::string& path);

// The platform's file names for names the system gives in their Windows form: "LogShipService.exe"
// becomes "LogShipService", "logshipper.dll" becomes "liblogshipper.so". Other names stay as they are.
std::string programFileName(const std::string& windowsName);
std::string libraryFileName(const std::string& windowsName);

}  // namespace platform
