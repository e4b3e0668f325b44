#include "core/report/db_report.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "core/output/console_output.h"
#include "core/output/run_globals.h"
#include "core/output/run_record.h"
#include "core/output/shown_text.h"
#include "core/report/line_format.h"
#include "core/stats/attachment_tree.h"

namespace {

constexpr int kAttachmentLine = 80;
constexpr int kNarrowLine = 80;
constexpr int kWideLine = 100;
constexpr int kWideShift = 20;   // extra name columns of the wide layout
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

// A code without a name shows its number.
void FormatCompressionType(char* text, uint16_t type) {
  const char* name = CompressionName(type);
  if (name != nullptr) {
    CopyBounded(text, name, kTextField);
  } else {
    std::snprintf(text, kTextField, "%u", static_cast<unsigned>(type));
  }
}

// A 32-bit count, right-aligned in a field of ten cells, which it always
// fits.
void PutCount(char* field, uint32_t value) {
  char digits[10];
  const size_t count = static_cast<size_t>(std::to_chars(digits, digits + 10, value).ptr - digits);
  std::memcpy(field + 10 - count, digits, count);
}

bool IsControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x01 && byte <= 0x1F) || byte == 0x7F;
}

// The row of an attachment whose shown name holds no control byte and is
// not cut inside a UTF-8 character (nearly every one), cell by cell: the
// bytes the general way below gives, without its copies and scans of the
// whole name. False, with nothing printed, for any other name.
bool PrintPlainAttachmentRow(const AttachmentNode* node) {
  constexpr size_t kNameCells = 25;
  const size_t nameBytes = strnlen(node->name, kNameCells + 1);
  const size_t shown = nameBytes < kNameCells ? nameBytes : kNameCells;
  for (size_t i = 0; i < shown; ++i) {
    if (IsControlByte(node->name[i])) return false;
  }
  // A cut before a UTF-8 continuation byte may move back to a character's
  // start: the general way decides.
  if (nameBytes > kNameCells &&
      (static_cast<unsigned char>(node->name[kNameCells]) & 0xC0) == 0x80) {
    return false;
  }
  char line[kAttachmentLine + 1];
  std::memset(line, ' ', kAttachmentLine);
  std::memcpy(line + 2, node->name, shown);
  PutCount(line + 27, node->fileSize);
  PutCount(line + 38, node->storedSize);
  char type[kTextField];
  FormatCompressionType(type, node->compressionType);
  const size_t typeBytes = std::strlen(type);
  // Centred; a longer name is cut at ten cells (the names are ASCII).
  if (typeBytes < 10) {
    std::memcpy(line + 49 + (10 - typeBytes) / 2, type, typeBytes);
  } else {
    std::memcpy(line + 49, type, 10);
  }
  PutCount(line + 60, node->refCount);
  line[70] = '\n';
  line[71] = '\0';
  MessageText(line, 71);
  return true;
}

void PrintAttachmentRow(const AttachmentNode* node) {
  if (PrintPlainAttachmentRow(node)) return;
  char line[kAttachmentLine];
  char text[kTextField];
  // As ShownText shows it, without a string for each of millions of rows.
  char name[kAttachmentNameMax + 1];
  CopyBounded(name, node->name, sizeof(name));
  ReplaceControlBytes(name);
  lfmtClearBufferlocal(line, kAttachmentLine);
  lfmtWriteAtPoslocal(line, kAttachmentLine, name, 2, 25, 0, LFMT_LEFT);
  FormatCountForField(node->fileSize, 10, text);
  lfmtWriteAtPoslocal(line, kAttachmentLine, text, 27, 10, 0, LFMT_RIGHT);
  FormatCountForField(node->storedSize, 10, text);
  lfmtWriteAtPoslocal(line, kAttachmentLine, text, 38, 10, 0, LFMT_RIGHT);
  FormatCompressionType(text, node->compressionType);
  lfmtWriteAtPoslocal(line, kAttachmentLine, text, 49, 10, 0, LFMT_CENTER);
  FormatCountForField(node->refCount, 10, text);
  lfmtWriteAtPoslocal(line, kAttachmentLine, text, 60, 10, 1, LFMT_RIGHT);
  MessageLine(line);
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
  DbRow(char* line, int length, int shift)
      : line_(line), length_(length), shift_(shift) {
    lfmtClearBufferlocal(line_, length_);
  }

  void Text(const char* text, int position, int width, uint16_t alignment) {
    lfmtWriteAtPoslocal(line_, length_, text, position + shift_, width, 0,
                        alignment);
  }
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
  return (requestFlags & kFlagVerbose) != 0 ? kWalkPrint : kWalkOnly;
}

// Only printed rows show the order; a walk that prints nothing only notes
// the block's database name, the same for every attachment, so one visit
// does.
WalkScope WalkScopeFor(uint16_t printFlags) {
  return (printFlags & 1) != 0 ? WalkScope::kEvery : WalkScope::kAny;
}

void WalkList(ListHeader* list, uint16_t printFlags) {
  bt_inorder(list, WalkScopeFor(printFlags), [list, printFlags](const AttachmentNode& node) {
    WalkListPrint(list, &node, printFlags);
  });
}

int WalkListPrint(ListHeader* list, const AttachmentNode* node,
                  uint16_t printFlags) {
  const bool print = (printFlags & 1) != 0;
  const bool newList = std::strcmp(list->dbName, LastDatabaseName) != 0;

  if (list->analyzed != 1) {
    if (print) {
      MessageOut("\n\nDatabase %s skipped.\n", ShownText(list->dbName).c_str());
    }
    return 0;
  }
  if (newList && print) PrintAttachmentHeading(list->dbName);
  CopyBounded(LastDatabaseName, list->dbName, sizeof(LastDatabaseName));
  if (print) PrintAttachmentRow(node);
  return 0;
}

void PrintDbStats(const ListHeader* list, uint16_t requestFlags) {
  const bool wide = RedirectFD != nullptr;
  const int length = wide ? kWideLine : kNarrowLine;
  const int shift = wide ? kWideShift : 0;

  if ((requestFlags & kFlagVerbose) != 0 || verboseflag != 0) {
    PrintDbHeading(wide);
    verboseflag = 0;
  }

  char line[kWideLine];
  DbRow row(line, length, shift);
  char name[kDbNameShown + 1];
  CopyBoundedText(name, list->dbName, sizeof(name));
  ReplaceControlBytes(name);
  // The name field widens with the layout; the other fields only move.
  lfmtWriteAtPoslocal(line, length, name, 0, 13 + shift, 0, LFMT_TAIL);
  row.Size(list->dbSizeKB, 14);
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
  if (RunRecordEnabled()) RecordDatabase(RecordOf(*list));
  bt_destroy(list);
}
