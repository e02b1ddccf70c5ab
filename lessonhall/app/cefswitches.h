#pragma once

#include <string>
#include <utility>
#include <vector>

// The process-wide browser switches of the classroom, in the order they are set.
//
// Left out on purpose: "--remote-debugging-port" (with the registry value "debug" it would open the
// engine to every local process, this user's or not); the engine adapter also keeps "--no-sandbox" and
// "disable-web-security" off the engine whatever the store holds.
std::vector<std::pair<std::string, std::string>> lessonHallSwitches(const std::string& programFolder);

// Sets them in the process-wide store through the browser widget, as the program sets every browser switch.
void setLessonHallSwitches(const std::string& programFolder);

// The folder of the running program, from /proc/self/exe (usable before the application object).
std::string programFolder();
