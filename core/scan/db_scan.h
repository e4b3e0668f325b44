#ifndef XAROEST_CORE_SCAN_DB_SCAN_H_
#define XAROEST_CORE_SCAN_DB_SCAN_H_

#include "core/stats/stats.h"

// Sizes, samples, searches and reports the database open in
// request->dbHandle.
// REQUIRES: request->dbHandle holds request->dbPath open. The handle is
// only borrowed: its ScopedDatabase closes it.
STATUS ScanDb(ScanRequest* request);

#endif  // XAROEST_CORE_SCAN_DB_SCAN_H_
