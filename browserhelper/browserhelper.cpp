#include "browserrender_entry.h"

#include <string>

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine.push_back(' ');
    commandLine += argv[i];
  }
  BrowserRender_EntryPoint(&commandLine);
  return 0;
}
