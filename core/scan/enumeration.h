// Bringing each database of a live scan to ScanDb.
#ifndef XAROEST_CORE_SCAN_ENUMERATION_H_
#define XAROEST_CORE_SCAN_ENUMERATION_H_

#include "core/stats/stats.h"

// Opens request->dbPath, scans it and closes it.
STATUS PerformRequest(ScanRequest* request);

// One PerformRequest per line of IndirectFileFD. Always returns 0.
STATUS ProcessDatabases(ScanRequest* request);

// Directory search callback; `parameter` is the run's ScanRequest.
STATUS DirSearchMatch(void* parameter, const MatchRecord* match);

#endif  // XAROEST_CORE_SCAN_ENUMERATION_H_
