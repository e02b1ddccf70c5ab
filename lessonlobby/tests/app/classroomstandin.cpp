// Stands in for the classroom program in the launcher's tests (copied into a folder as "LessonHall"):
// appends one JSON line with its argument list and the launch document of its environment to the file
// "LUM_STANDIN_RECORD" names, then waits until it is ended.
#include "platform/jsonstring.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  if (const char* path = std::getenv("LUM_STANDIN_RECORD")) {
    std::string line = "{\"pid\":" + std::to_string(::getpid()) + ",\"args\":[";
    for (int i = 1; i < argc; ++i) line += (i > 1 ? "," : "") + platform::jsonString(argv[i]);
    const char* document = std::getenv("LESSONHALL_LAUNCH_JSON");
    line += "],\"document\":" + (document ? platform::jsonString(document) : std::string("null")) + "}\n";
    if (FILE* file = std::fopen(path, "a")) {
      std::fputs(line.c_str(), file);
      std::fclose(file);
    }
  }
  for (;;) ::pause();
}
