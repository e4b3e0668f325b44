// Process-wide file names and streams of a run, owned by the run driver.
#ifndef XAROEST_CORE_OUTPUT_RUN_GLOBALS_H_
#define XAROEST_CORE_OUTPUT_RUN_GLOBALS_H_

#include <cstdio>

inline constexpr int kFileNameField = 128;  // 127 characters and a terminator

extern char filename[kFileNameField];
extern char filenameAbs[kFileNameField];
extern char inputfileAbs[kFileNameField];
extern char indirectfileAbs[kFileNameField];
extern char datafileAbs[kFileNameField];
extern char tmp_inputfileAbs[kFileNameField];
extern char jsonfileAbs[kFileNameField];
extern char htmlfileAbs[kFileNameField];

extern FILE* RedirectFD;      // report file (-o)
extern FILE* DatafileFD;      // capture file being written (-c)
extern FILE* InputFileFD;     // capture file or capture list (-a)
extern FILE* IndirectFileFD;  // database list (-i)
extern FILE* tmp_InputFileFD; // capture file named by a capture list
extern FILE* JsonFD;          // run record (-j)
extern FILE* HtmlFD;          // HTML page (--html)

// True once -o opened a report file, also after it was closed.
extern bool reportFileOpened;

// Back to the start values; open streams are forgotten, not closed. Called
// only by ResetRun (core/run/run_reset.h).
void ResetRunGlobals();

#endif  // XAROEST_CORE_OUTPUT_RUN_GLOBALS_H_
