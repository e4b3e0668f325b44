// Attachment table rows and the per-database table.
#ifndef XAROEST_CORE_REPORT_DB_REPORT_H_
#define XAROEST_CORE_REPORT_DB_REPORT_H_

#include <cstdint>

#include "core/stats/stats.h"

// One attachment row (bit 0 of printFlags set), with the table heading
// before the first row of each list.
int WalkListPrint(ListHeader* list, const AttachmentNode* node,
                  uint16_t printFlags);

// The database's row of the per-database table, with the heading before the
// first row of the run, or before every row with the verbose flag.
void PrintDbStats(const ListHeader* list, uint16_t requestFlags);

#endif  // XAROEST_CORE_REPORT_DB_REPORT_H_
