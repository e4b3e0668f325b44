#include "core/report/run_wide_report.h"

#include "core/report/db_report.h"
#include "core/report/histogram_report.h"
#include "core/report/summary_report.h"
#include "core/stats/attachment_tree.h"
#include "core/stats/run_wide_accounting.h"

void CloseRunWideReport(const ScanRequest* request) {
  SettleRunWide();
  const uint16_t mode = WalkModeFor(request->flags);
  VisitRunWide(WalkScopeFor(mode), [mode](const AttachmentNode& node) {
    WalkListPrint(&AllDbList, &node, mode);
  });
  PrintSummaryStats(&AllDbList, request);
  bt_destroy(&AllDbList);
  if (!(request->flags & kFlagNoHistogram)) PrintHistogram();
}
