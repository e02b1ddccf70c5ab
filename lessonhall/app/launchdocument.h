#pragma once

#include <QString>
#include <QStringList>

// The launch document. The launcher hands it over in the environment ("LESSONHALL_LAUNCH_JSON") with
// an empty argument, so the cookie and the RTC keys never stand on a command line. It is taken out of the
// environment first thing in main, before any thread runs or any child (the browser engine's helpers)
// inherits it.
namespace launchdocument {

inline constexpr char kEnvironmentName[] = "LESSONHALL_LAUNCH_JSON";

// Moves the document from the environment into the process; later calls find nothing more to take.
void takeFromEnvironment();
// What was taken ("" when nothing).
QString taken();

// The launch argument: the last command-line argument, or the document from the environment when that
// argument is empty. With no argument at all the last one is the program path.
QString launchArgument(const QStringList& arguments);

}  // namespace launchdocument
