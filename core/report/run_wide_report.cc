#include "core/report/run_wide_report.h"

#include "core/report/attachment_table_halves.h"
#include "core/report/db_report.h"
#include "core/report/histogram_report.h"
#include "core/report/summary_report.h"
#include "core/store/run_accounting.h"

void CloseRunWideReport(const ScanRequest* request) {
  const uint16_t mode = WalkModeFor(request->flags);
  if (WalkScopeFor(mode) == WalkScope::kEvery) {
    // The largest table of a run: shared with the store's second thread
    // when it has one.
    const bool shared = RunStore().VisitOnTwoThreads([](const TwoThreadWalk& walk) {
      PrintAttachmentTableOnTwoThreads(&AllDbList, walk);
    });
    if (!shared) {
      PrintAttachmentTable(&AllDbList, [](const NodeVisitor& visit) { RunStore().Visit(visit); });
    }
  }
  PrintSummaryStats(&AllDbList, request);
  if (!(request->flags & kFlagNoHistogram)) PrintHistogram();
}
