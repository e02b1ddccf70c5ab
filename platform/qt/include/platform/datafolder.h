#pragma once

#include <QString>

// The data folder both programs share. Each program's own data location ends in its program name
// ("LessonHall", or "LessonLobby" inside "LessonLobby"); the shared folder is that location cut before
// the program name, with "DTClass/" appended unless the location already names it.
namespace platform {

// The shared folder for a given per-program data location; always ends in '/'.
QString sharedDataFolder(const QString& programDataLocation);

// The shared folder for the running program (Qt's per-application writable data location).
QString sharedDataFolder();

}  // namespace platform
