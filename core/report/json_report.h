// The run record of -j: one JSON document with the run's figures, for
// monitoring systems and spreadsheets. Its schema is documented in the
// README ("schema": 1).
#ifndef XAROEST_CORE_REPORT_JSON_REPORT_H_
#define XAROEST_CORE_REPORT_JSON_REPORT_H_

#include <cstdio>

#include "core/stats/stats.h"

// Writes the record of the run that just ended to `stream`. Returns false
// when the write failed.
bool WriteRunRecord(FILE* stream, const ScanRequest* request);

#endif  // XAROEST_CORE_REPORT_JSON_REPORT_H_
