// Opening the run's input files: capture files, capture lists, database
// lists.
#ifndef XAROEST_CORE_OUTPUT_INPUT_FILE_H_
#define XAROEST_CORE_OUTPUT_INPUT_FILE_H_

#include <cstdio>

// Opens `path` for reading with `mode` ("r" or "rb"). A path that names no
// regular file (a directory, a FIFO, a device) is refused like a missing
// one, with errno EISDIR for a directory and EINVAL for the others: a run
// must never block on a FIFO nor read a device for ever. Null on failure, errno telling why.
FILE* OpenInputFile(const char* path, const char* mode);

// Why a file could not be had, from errno: "no such file", "a directory",
// "permission denied", "not a regular file"...
const char* OpenFailureReason(int error);

// "Unable to open file NAME", then "xaroest: NAME: REASON" on a line of its
// own, on the console.
void PrintUnableToOpen(const char* name, const char* reason);

#endif  // XAROEST_CORE_OUTPUT_INPUT_FILE_H_
