// The design's records back to their start values, for a new run in the
// same process.
#include "core/stats/attachment_tree.h"
#include "core/stats/histogram.h"
#include "core/stats/stats.h"

void ResetRunRecords() {
  bt_destroy(&DbList);
  bt_destroy(&AllDbList);
  InitializeListHeader(&DbList);
  InitializeListHeader(&AllDbList);
  DSI = RunTotals{};
  XAROMinimum = 0;
  totaldbs = 0;
  totalskippeddbs = 0;
  recorderror = 0;
  firstdb = 1;
  FirstHeader = 1;
  verboseflag = 0;
  LastDatabaseName[0] = '\0';
  largestbucket = 20;
  ResetHistogram();
}
