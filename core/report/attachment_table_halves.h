// The run-wide attachment table (-v) of a large run, its rows formatted by
// two threads at once: each takes every other block of rows, and the blocks
// are written in order, each by the thread that formatted it.
#ifndef XAROEST_CORE_REPORT_ATTACHMENT_TABLE_HALVES_H_
#define XAROEST_CORE_REPORT_ATTACHMENT_TABLE_HALVES_H_

#include "core/stats/stats.h"
#include "core/store/run_wide_store.h"

// The same lines as PrintAttachmentTable over the walk. A table for the
// console, of a skipped block, or too small to share, and one whose buffers
// cannot be had, is printed by this thread alone.
void PrintAttachmentTableOnTwoThreads(ListHeader* list, const TwoThreadWalk& walk);

#endif  // XAROEST_CORE_REPORT_ATTACHMENT_TABLE_HALVES_H_
