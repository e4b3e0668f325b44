// Placeholder until the reports land.
#include "core/report/summary_report.h"
void PrintSummaryStats(const ListHeader*, const ScanRequest*) {}
