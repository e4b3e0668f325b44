// Attachment table rows and the per-database table.
#ifndef XAROEST_CORE_REPORT_DB_REPORT_H_
#define XAROEST_CORE_REPORT_DB_REPORT_H_

#include <cstdint>
#include <functional>

#include "core/stats/attachment_tree.h"
#include "core/stats/stats.h"

// How a walk of a block's attachments reports: bit 0 prints one row per
// distinct attachment.
enum WalkMode : uint16_t {
  kWalkOnly = 2,   // notes the block as the last one walked, prints nothing
  kWalkPrint = 3,  // an attachment table row per distinct attachment
};

// The walk that a run with `requestFlags` makes: rows with -v.
WalkMode WalkModeFor(uint16_t requestFlags);

// Only printed rows show the order; a walk that prints nothing only notes
// the block's database name, so one visit does.
WalkScope WalkScopeFor(uint16_t printFlags);

// Walks the block's distinct attachments in order, as WalkListPrint for
// each would.
void WalkList(ListHeader* list, uint16_t printFlags);

// A row for every attachment `walk` visits, in its order, as rows of
// `list`'s table: the same lines as WalkListPrint for each, written faster.
using AttachmentVisit = std::function<void(const AttachmentNode&)>;
void PrintAttachmentTable(ListHeader* list,
                          const std::function<void(const AttachmentVisit&)>& walk);

// Notes `list` as the block walked last, with the table's heading when its
// rows are printed and it was not the last; false, with only that said when
// printing, for a database that was skipped.
bool NoteWalkedList(ListHeader* list, bool print);

// One attachment row (bit 0 of printFlags set), with the table heading
// before the first row of each list.
int WalkListPrint(ListHeader* list, const AttachmentNode* node,
                  uint16_t printFlags);

// The database's row of the per-database table, with the heading before the
// first row of the run, or before every row with the verbose flag.
void PrintDbStats(const ListHeader* list, uint16_t requestFlags);

// The end of one database, whichever way it was read: its attachment table
// (with -v), its row, and its tree freed.
void CloseDatabaseReport(ListHeader* list, uint16_t requestFlags);

#endif  // XAROEST_CORE_REPORT_DB_REPORT_H_
