// Replaying capture files through the accounting (-a).
#ifndef XAROEST_CORE_CAPTURE_CAPTURE_READER_H_
#define XAROEST_CORE_CAPTURE_CAPTURE_READER_H_

#include <cstdio>
#include <string>
#include <vector>

#include "core/stats/stats.h"

// Reports the current database (DbList), hands it to the run's store and
// starts an empty, unnamed one: a DBASE record's start, or a capture's end.
// A fleet run replays its servers' databases the same way.
void CloseCaptureDatabase(const ScanRequest* request);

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

// Several captures, in order, as one list would give them; a capture list
// among them gives its own.
STATUS ReadCaptureFiles(ScanRequest* request, const std::vector<std::string>& names);

// What a file given to -a is: its first line decides where it can be read
// twice (a capture starts with a record's tag, whatever its name); else, as
// designed, a name containing ".ind" is a list. A file that is neither a
// capture by its content nor named as a list, but starts with a line naming
// a .csv file, is a list misnamed.
enum class CaptureKind { kCapture, kList, kListMisnamed };
CaptureKind CaptureKindOf(FILE* stream, const char* name);

#endif  // XAROEST_CORE_CAPTURE_CAPTURE_READER_H_
