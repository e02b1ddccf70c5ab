#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Time marks of the stages of a program's start, on the machine's monotonic clock, so that where a start's
// time goes is seen rather than guessed. Marks made before the program's log is open are kept in memory
// (the first 512); once a writer is set (the daily log), they are written through it in the order they were
// made and every later mark as it is made. With "LUM_START_MARKS=stderr" in the environment every mark also
// goes to standard error as it is made. Each mark is one line: "startmark <stage> <nanoseconds>", the nanoseconds
// being CLOCK_MONOTONIC's, which a benchmark compares with its own reading of that clock.
namespace platform {

// Any thread. The stage is a short name without blanks.
void markStart(const char* stage);

// Hands the marks kept so far to the writer, then every later one. An empty writer keeps them in memory
// again (the log is going).
void setStartMarkWriter(std::function<void(const std::string& line)> writer);

// Nanoseconds of CLOCK_MONOTONIC.
int64_t monotonicNanos();

// "startmark <stage> <nanos>"
std::string startMarkLine(const std::string& stage, int64_t nanos);

}  // namespace platform
