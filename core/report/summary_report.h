#ifndef XAROEST_CORE_REPORT_SUMMARY_REPORT_H_
#define XAROEST_CORE_REPORT_SUMMARY_REPORT_H_

#include "core/stats/stats.h"

// Run totals, store estimates, compression counts and, when sampling,
// the extrapolation to all databases.
void PrintSummaryStats(const ListHeader* list, const ScanRequest* request);

#endif  // XAROEST_CORE_REPORT_SUMMARY_REPORT_H_
