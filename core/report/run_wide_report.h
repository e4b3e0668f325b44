#ifndef XAROEST_CORE_REPORT_RUN_WIDE_REPORT_H_
#define XAROEST_CORE_REPORT_RUN_WIDE_REPORT_H_

#include "core/stats/stats.h"

// The end of every run over several databases, once its store has
// settled: the run-wide attachment table (with -v), the summary of
// AllDbList, and the histogram unless -Z.
void CloseRunWideReport(const ScanRequest* request);

#endif  // XAROEST_CORE_REPORT_RUN_WIDE_REPORT_H_
