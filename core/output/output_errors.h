// Write errors on the report and capture files are never silent: they are
// reported on the console once per file and make the run fail.
#ifndef XAROEST_CORE_OUTPUT_OUTPUT_ERRORS_H_
#define XAROEST_CORE_OUTPUT_OUTPUT_ERRORS_H_

#include <cstdio>

// Flushes `stream` and checks its error state. Returns false (after
// reporting "Error writing file <name>") when a write has failed.
bool CheckOutputFile(FILE* stream, const char* name);

// Checks, closes and clears *stream. Returns false when a write or the
// close failed. Nothing happens for a stream that is not open.
bool CloseOutputFile(FILE** stream, const char* name);

// True when any write error has been reported in this run.
bool OutputWriteFailed();

// Part of ResetRun (core/run/run_reset.h), which callers use instead.
void ResetOutputErrors();

#endif  // XAROEST_CORE_OUTPUT_OUTPUT_ERRORS_H_
