#pragma once

#ifndef AVTOOLKIT_API
#define AVTOOLKIT_API __attribute__((visibility("default")))
#endif

// The toolkit's own log: the encoders' and the resampler's set-ups, ends and failures, one line each,
// appended to "dtrecord.log" in the folder given (created when missing). Lines go nowhere while no log
// is open. Safe from any thread.
extern "C" {
// folder: length bytes of a path (a trailing "/" is optional). Opening again moves the log.
AVTOOLKIT_API void initDtrecordLog(char* folder, int length);
AVTOOLKIT_API void uninitDtrecordLog();
}
