/*
 * Names and sizes one database in its list and adds its kilobytes to the run totals, analysed or
 * skipped; also empties the run-wide list.
 */
#include "core/stats/database_accounting.h"

void CountDatabase(ListHeader* list, const char* name, uint64_t sizeKB,
                   int32_t analyzed) {
  CopyBounded(list->dbName, name, sizeof(list->dbName));
  list->dbSizeKB = sizeKB;
  list->analyzed = analyzed;
  DSI.allDbKB += sizeKB;
  if (analyzed != 0) {
    AllDbList.dbSizeKB += sizeKB;
    DSI.dbsAnalyzed += 1;
  } else {
    totalskippeddbs += 1;
    DSI.skippedDbKB += sizeKB;
  }
}

void StartRunWideList() {
  InitializeListHeader(&AllDbList);
  // Set after the reset, which would otherwise leave it unset.
  AllDbList.analyzed = 1;
}
