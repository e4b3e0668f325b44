// Replaying capture files through the accounting (-a).
#ifndef XAROEST_CORE_CAPTURE_CAPTURE_READER_H_
#define XAROEST_CORE_CAPTURE_CAPTURE_READER_H_

#include <cstdio>

#include "core/stats/stats.h"

// Reads one capture file to its end and closes its last database's report.
// A file whose last record is not a FOOTR record is reported by `name` on
// the console and fails the run at its end. Returns 0, or ERR_NO_MEMORY
// when the run ran out of memory and stopped.
STATUS ReadRecords(ScanRequest* request, FILE* stream, const char* name);

// Interprets one line, line end included; splits it in place. A line that
// is not a complete record counts in recorderror. Returns 0, or the status
// of the accounting when that fails.
STATUS ParseRecords(char* line, ScanRequest* request);

// Reads a capture list from InputFileFD: one capture file per line, each
// replayed with ReadRecords. Returns the status of the last entry.
STATUS ReadCaptureList(ScanRequest* request);

#endif  // XAROEST_CORE_CAPTURE_CAPTURE_READER_H_
