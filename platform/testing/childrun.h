#pragma once

#include <map>
#include <string>
#include <vector>

namespace lumtest {

struct ChildRun {
  bool started = false;
  bool finished = false;  // ended by itself within the limit (else it was killed)
  int exitCode = -1;      // as a parent sees it: 0..255, or 256 + the signal that ended it
  std::string output;     // standard output and standard error, interleaved
};

// Runs a program with arguments (no shell), its environment being this process's plus the given
// variables, and collects what it writes. A child still running after limitMs is killed; the limit only
// keeps a broken test from hanging and is never what a test checks.
ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment = {}, int limitMs = 60000);

}  // namespace lumtest
