// Test program that a start-up module names: writes its working folder to $HOSTAGENT_STARTED_REPORT.
#include <cstdlib>
#include <fstream>
#include <unistd.h>

int main() {
  const char* report = std::getenv("HOSTAGENT_STARTED_REPORT");
  if (!report) return 1;
  char cwd[4096] = {};
  std::ofstream(report) << (::getcwd(cwd, sizeof cwd) ? cwd : "");
  return 0;
}
