// Accounting of whole databases, shared by the live scan and the capture
// replay so that both count a database the same way.
#ifndef XAROEST_CORE_STATS_DATABASE_ACCOUNTING_H_
#define XAROEST_CORE_STATS_DATABASE_ACCOUNTING_H_

#include <cstdint>

#include "core/stats/stats.h"

// Names and sizes the database that `list` now stands for and adds it to the
// run totals: analysed (non-zero `analyzed`, kept as given) or skipped by
// sampling.
void CountDatabase(ListHeader* list, const char* name, uint64_t sizeKB,
                   int32_t analyzed);

// Empties AllDbList for a run over several databases; its block always
// counts as analysed.
void StartRunWideList();

#endif  // XAROEST_CORE_STATS_DATABASE_ACCOUNTING_H_
