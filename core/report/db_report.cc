/*
 * Prints what a database ends with: its attachment table rows when verbose, walked in order from
 * the block's tree, and its row in the per-database table in a narrow or wide layout, and adds its
 * figures to the run record. CloseDatabaseReport fixes the order: walk, row, record, then
 * bt_destroy, so nothing may use the tree after it. LastDatabaseName is shared across calls and
 * decides whether a table heading is printed. verboseflag forces the per-database heading once.
 */
#include "core/report/db_report.h"

#include <cstdio>
#include <cstring>

#include "core/output/console_output.h"
#include "core/output/run_globals.h"
#include "core/output/run_record.h"
#include "core/output/shown_text.h"
#include "core/report/attachment_rows.h"
#include "core/report/line_format.h"
#include "core/stats/attachment_tree.h"

namespace {

constexpr int kNarrowLine = 80;
constexpr int kWideLine = 100;
constexpr int kWideShift = 20;   // extra name columns of the wide layout
// The name buffer holds these characters plus the terminator, 80 bytes in all.
constexpr int kDbNameShown = 79; // the name column keeps the end of these
constexpr int kTextField = 256;

void PrintAttachmentHeading(const char* dbName) {
  MessageOut("\n\nAttachments in %s\n", ShownText(dbName).c_str());
  MessageOut("\n");
  MessageOut(
      "      Attachment Name         Size    Compr Size Compr Type  Refcount\n");
  MessageOut(
      " ========================= ========== ========== ========== ==========\n");
}

void PrintDbHeading(bool wide) {
  MessageOut("\n");
  if (wide) {
    MessageOut("          Database Name           Orig QDX New QDX  Num    Dup    XARO   Compr    Space    XARO Ob\n");
    MessageOut("                                  Size     Size     Files  Files  Files  Size     Savings  Size   \n");
    MessageOut("================================= ======== ======== ====== ====== ====== ======== ======== ========\n");
  } else {
    MessageOut("Database Name Orig QDX New QDX  Num    Dup    XARO   Compr    Space    XARO Ob\n");
    MessageOut("              Size     Size     Files  Files  Files  Size     Savings  Size   \n");
    MessageOut("============= ======== ======== ====== ====== ====== ======== ======== ========\n");
  }
}

// One line of the per-database table being built.
class DbRow {
 public:
  // The constructor blanks the buffer. Positions passed to Text are narrow-layout columns, and
  // shift_ moves them right in the wide layout.
  DbRow(char* line, int length, int shift)
      : line_(line), length_(length), shift_(shift) {
    lfmtClearBufferlocal(line_, length_);
  }

  void Text(const char* text, int position, int width, uint16_t alignment) {
    lfmtWriteAtPoslocal(line_, length_, text, position + shift_, width, 0,
                        alignment);
  }
  // Sizes take an 8-wide field and counts a 6-wide one, both right aligned.
  void Size(uint64_t kilobytes, int position) {
    char text[kTextField];
    FormatSizeForField(kilobytes, SIZE_KB, 8, text);
    Text(text, position, 8, LFMT_RIGHT);
  }
  void Count(uint64_t count, int position) {
    char text[kTextField];
    FormatCountForField(count, 6, text);
    Text(text, position, 6, LFMT_RIGHT);
  }

 private:
  char* line_;
  int length_;
  int shift_;
};

// The database's row as the run record holds it: the same figures.
DatabaseRecord RecordOf(const ListHeader& list) {
  // A database that was not analysed carries only its path, flag and size. Distinct is files minus
  // duplicates, and the new size comes from SizeLeft.
  DatabaseRecord record;
  record.path = list.dbName;
  record.analyzed = list.analyzed != 0;
  record.sizeKB = list.dbSizeKB;
  if (record.analyzed) {
    record.newSizeKB = SizeLeft(list.dbSizeKB, list.storedKB);
    record.attachments = list.numFiles;
    record.duplicates = list.numDups;
    record.distinct = list.numFiles - list.numDups;
    record.storedKB = list.storedKB;
    record.duplicateStoredKB = list.dupStoredKB;
    record.distinctStoredKB = list.uniqueStoredKB;
  }
  return record;
}

}  // namespace

WalkMode WalkModeFor(uint16_t requestFlags) {
  // kWalkPrint (3) has bit 0 set and kWalkOnly (2) does not, and bit 0 is what later decides
  // printing.
  return (requestFlags & kFlagVerbose) != 0 ? kWalkPrint : kWalkOnly;
}

// Only printed rows show the order; a walk that prints nothing only notes
// the block's database name, the same for every attachment, so one visit
// does.
WalkScope WalkScopeFor(uint16_t printFlags) {
  return (printFlags & 1) != 0 ? WalkScope::kEvery : WalkScope::kAny;
}

bool NoteWalkedList(ListHeader* list, bool print) {
  if (list->analyzed != 1) {
    if (print) {
      MessageOut("\n\nDatabase %s skipped.\n", ShownText(list->dbName).c_str());
    }
    return false;
  }
  // The heading appears only when the name differs from the block walked last, so consecutive
  // blocks of one database share a heading.
  const bool newList = std::strcmp(list->dbName, LastDatabaseName) != 0;
  if (newList && print) PrintAttachmentHeading(list->dbName);
  // The name is stored even when nothing is printed, so a later printed walk of the same database
  // does not repeat its heading.
  CopyBounded(LastDatabaseName, list->dbName, sizeof(LastDatabaseName));
  return true;
}

void WalkList(ListHeader* list, uint16_t printFlags) {
  // A printing walk visits every node through the buffered table. A silent walk visits only as
  // much as kAny needs to note the name.
  if (WalkScopeFor(printFlags) == WalkScope::kEvery) {
    PrintAttachmentTable(list, [list](const AttachmentVisit& visit) {
      bt_inorder(list, WalkScope::kEvery, visit);
    });
    return;
  }
  bt_inorder(list, WalkScope::kAny, [list, printFlags](const AttachmentNode& node) {
    WalkListPrint(list, &node, printFlags);
  });
}

// After the first row the block is the one walked last, so the rest need
// no heading and no note.
void PrintAttachmentTable(ListHeader* list,
                          const std::function<void(const AttachmentVisit&)>& walk) {
  AttachmentRows rows;
  bool noted = false;
  walk([list, &rows, &noted](const AttachmentNode& node) {
    // While the list counts as skipped, noted stays false, so every visit goes through
    // NoteWalkedList again and no row is printed. Flushing first puts buffered rows out before any
    // heading or note.
    if (!noted || list->analyzed != 1) {
      rows.Flush();
      if (!NoteWalkedList(list, true)) return;
      noted = true;
    }
    rows.Print(node);
  });
}

int WalkListPrint(ListHeader* list, const AttachmentNode* node,
                  uint16_t printFlags) {
  const bool print = (printFlags & 1) != 0;
  // Without bit 0 the list is only noted, and no row is printed.
  if (NoteWalkedList(list, print) && print) PrintAttachmentRow(*node);
  return 0;
}

void PrintDbStats(const ListHeader* list, uint16_t requestFlags) {
  // A redirected output gets the 100-column layout, whose name column is 20 characters wider.
  const bool wide = RedirectFD != nullptr;
  const int length = wide ? kWideLine : kNarrowLine;
  const int shift = wide ? kWideShift : 0;

  // Clearing verboseflag means that without the verbose request only the first row of the run gets
  // the heading.
  if ((requestFlags & kFlagVerbose) != 0 || verboseflag != 0) {
    PrintDbHeading(wide);
    verboseflag = 0;
  }

  // The buffer is sized for the wide layout. The narrow layout uses only its first 80 bytes.
  char line[kWideLine];
  DbRow row(line, length, shift);
  char name[kDbNameShown + 1];
  CopyBoundedText(name, list->dbName, sizeof(name));
  ReplaceControlBytes(name);
  // The name field widens with the layout; the other fields only move.
  lfmtWriteAtPoslocal(line, length, name, 0, 13 + shift, 0, LFMT_TAIL);
  row.Size(list->dbSizeKB, 14);
  // Only a value of exactly 0 prints the skipped marker; any other value prints the full figures.
  if (list->analyzed == 0) {
    row.Text("...SKIPPED...", 30, 14, LFMT_RIGHT);
  } else {
    row.Size(SizeLeft(list->dbSizeKB, list->storedKB), 23);
    row.Count(list->numFiles, 32);
    row.Count(list->numDups, 39);
    row.Count(list->numFiles - list->numDups, 46);
    row.Size(list->storedKB, 53);
    row.Size(list->dupStoredKB, 62);
    row.Size(list->uniqueStoredKB, 71);
  }
  MessageOut("%s\n", line);
}

void CloseDatabaseReport(ListHeader* list, uint16_t requestFlags) {
  WalkList(list, WalkModeFor(requestFlags));
  PrintDbStats(list, requestFlags);
  // The run record gets the row only when it is enabled, and it uses the same figures as the
  // printed line.
  if (RunRecordEnabled()) RecordDatabase(RecordOf(*list));
  // The tree is freed last, after the walk and the row that read it.
  bt_destroy(list);
}
