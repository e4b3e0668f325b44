// Replaying capture files through the accounting (-a).
#ifndef XAROEST_CORE_CAPTURE_CAPTURE_READER_H_
#define XAROEST_CORE_CAPTURE_CAPTURE_READER_H_

#include <cstdio>

#include "core/stats/stats.h"

// Reads one capture file to its end and closes its last database's report.
// Always returns 0.
STATUS ReadRecords(ScanRequest* request, FILE* stream);

// Interprets one line, line end included; splits it in place. A line that
// is not a complete record counts in recorderror. Returns 0, or the status
// of the accounting when that fails.
STATUS ParseRecords(char* line, ScanRequest* request);

// Reads a capture list from InputFileFD: one capture file per line, each
// replayed with ReadRecords. Returns the status of the last entry.
STATUS ReadCaptureList(ScanRequest* request);

#endif  // XAROEST_CORE_CAPTURE_CAPTURE_READER_H_
