// The error lines of databases that cannot be opened or searched, on the
// report channel, each with the status's code and text.
#ifndef XAROEST_CORE_OUTPUT_ERROR_LINES_H_
#define XAROEST_CORE_OUTPUT_ERROR_LINES_H_

#include "platform/kavel_types.h"

// "Error opening database PATH: 0xCODE (TEXT)\n"
void PrintOpenError(const char* path, STATUS status);

// "Error: unable to search database PATH: 0xCODE (TEXT).\n"
void PrintSearchError(const char* path, STATUS status);

// The open error of the run's own path, which ends the run: on the console,
// and in the report file too when there is one.
void PrintRunPathError(const char* path, STATUS status);

#endif  // XAROEST_CORE_OUTPUT_ERROR_LINES_H_
