#pragma once

#include <chrono>

namespace lumtest {

// Prints the stacks of all this process's threads to stderr, through gdb attached from a child process
// (given leave to trace its parent where the kernel restricts tracing to descendants). Prints nothing
// more when gdb is missing or may not attach; gives up after the time given.
void printThreadStacks(std::chrono::seconds limit = std::chrono::seconds(30));

}  // namespace lumtest
