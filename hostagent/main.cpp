/*
 * Chooses hostagent's mode from its arguments.
 */
#include "hostagent.h"

#include "sysutil.h"

int main(int argc, char** argv) {
  std::wstring parameters;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) parameters += L' ';
    parameters += sysutil::utf8ToWide(argv[i]);
  }
  // With no arguments after the program path it runs in start-up mode; otherwise parseParameters
  // reads the whole line, program path included.
  if (parameters.empty()) return hostagent::runStartupModule(sysutil::executableDirectoryUtf8());
  return hostagent::runExport(hostagent::parseParameters(hostagent::fullCommandLine(argc, argv)));
}
