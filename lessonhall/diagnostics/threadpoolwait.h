#pragma once

// Waits at most limitMs for the jobs of Qt's global thread pool. When some job is still running then,
// logs "Thread Pool timeout." and ends the process at once with exitCode, so that no background work
// keeps a program alive after its window is gone. Returns when the pool is done.
// Called while the application object still exists: Qt's global pool goes with it, and the application's
// destructor itself waits for the pool's jobs without a limit.
void waitThreadPool(int exitCode, int limitMs = 5000);
