// The run-wide block's accounting, which the live scan and the capture
// replay both feed: with the names kept (a tree, as -v prints every
// distinct attachment) or by fingerprints only (core/stats/
// distinct_attachments.h), which is many times faster on large runs and
// gives the same figures, or on a ClickHouse server (core/stats/
// clickhouse_run_wide.h) for a fleet's captures.
#ifndef XAROEST_CORE_STATS_RUN_WIDE_ACCOUNTING_H_
#define XAROEST_CORE_STATS_RUN_WIDE_ACCOUNTING_H_

#include <functional>

#include "core/stats/attachment_tree.h"
#include "core/stats/stats.h"

// Chosen at the start of a run, before any attachment; the names are kept
// unless told otherwise.
void KeepRunWideNames(bool keep);

// Counts `entry` in AllDbList and the histogram. Returns 0, or ERR_NO_MEMORY
// (the run's out-of-memory flag set).
STATUS AddEntryToRunWide(const AttachmentEntry* entry);

// Completes AllDbList's repeats and the histogram's distinct figures; with
// the names kept there is nothing to do. Call before they are reported;
// once is enough.
void SettleRunWide();

// Visits AllDbList's distinct attachments in walk order, from wherever the
// run keeps them. With the names on a ClickHouse server, every visit is
// the whole table, once.
void VisitRunWide(WalkScope scope,
                  const std::function<void(const AttachmentNode&)>& visit);

// Part of ResetRunState: names kept, nothing counted.
void ResetRunWideAccounting();

#endif  // XAROEST_CORE_STATS_RUN_WIDE_ACCOUNTING_H_
