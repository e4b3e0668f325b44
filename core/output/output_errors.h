// Write errors on the report and capture files are never silent: they are
// reported on the console once per file and make the run fail.
#ifndef XAROEST_CORE_OUTPUT_OUTPUT_ERRORS_H_
#define XAROEST_CORE_OUTPUT_OUTPUT_ERRORS_H_

#include <cstdio>

#include "platform/kavel_types.h"

// Flushes `stream` and checks its error state. Returns false (after
// reporting "Error writing file <name>") when a write has failed.
bool CheckOutputFile(FILE* stream, const char* name);

// Checks, closes and clears *stream. Returns false when a write or the
// close failed. Nothing happens for a stream that is not open.
bool CloseOutputFile(FILE** stream, const char* name);

// True when any write error has been reported in this run.
bool OutputWriteFailed();

// A failure that does not stop the run but fails it at its end: a report or
// capture file that could not be opened, a capture file without its FOOTR
// record. The first one noted is the one RunFailure returns.
void NoteRunFailure(STATUS status);
// The noted failure, else ERR_FILE_ACCESS after a write error, else 0.
STATUS RunFailure();

// Standard output was closed when the process started (and now leads to
// /dev/null): nothing written to it reached anyone.
void MarkStandardOutputClosedAtStart();
// Flushes standard output. False, after "Error writing standard output" on
// standard error, when a write to it failed or it was closed at start.
bool CheckStandardOutput();

#endif  // XAROEST_CORE_OUTPUT_OUTPUT_ERRORS_H_
