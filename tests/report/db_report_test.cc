/*
 * Checks the per-database row that PrintDbStats writes and the attachment table that WalkList
 * writes, column by column, as the console gets them (79 wide) and as the report file gets them
 * (99 wide). Each test sets the shared lists DbList and AllDbList and the globals verboseflag and
 * LastDatabaseName, calls the printer through ToConsole or ToReportFile, and compares the captured
 * text with Columns strings built from expected start columns. The row figures come from the
 * ListHeader fields: the new size is the database size less the stored size, and XARO files are
 * the files less the duplicates.
 */
#include "core/report/db_report.h"

#include <gtest/gtest.h>

#include <string>

#include "core/stats/attachment_tree.h"
#include "core/stats/stats.h"
#include "tests/report/report_test_support.h"
#include "tests/support/attachment_entry.h"

namespace xaroest_test {
namespace {

const std::string kNarrowHeading =
    "\n"
    "Database Name Orig QDX New QDX  Num    Dup    XARO   Compr    Space    XARO Ob\n"
    "              Size     Size     Files  Files  Files  Size     Savings  Size   \n"
    "============= ======== ======== ====== ====== ====== ======== ======== ========\n";

const std::string kWideHeading =
    "\n"
    "          Database Name           Orig QDX New QDX  Num    Dup    XARO   Compr    Space    XARO Ob\n"
    "                                  Size     Size     Files  Files  Files  Size     Savings  Size   \n"
    "================================= ======== ======== ====== ====== ====== ======== ======== ========\n";

const std::string kAttachmentHeading =
    "\n"
    "      Attachment Name         Size    Compr Size Compr Type  Refcount\n"
    " ========================= ========== ========== ========== ==========\n";

// With these figures the row reads 2.0 MB of database, 512.0 KB left (2048 - 1536), 3 XARO files
// (5 - 2), 1.5 MB stored, 512.0 KB saved and 1.0 MB of XARO objects.
ListHeader Analysed(const char* name) {
  ListHeader list{};
  CopyBounded(list.dbName, name, sizeof(list.dbName));
  list.dbSizeKB = 2048;
  list.numFiles = 5;
  list.numCounted = 5;
  list.numDups = 2;
  list.storedKB = 1536;
  list.dupStoredKB = 512;
  list.uniqueStoredKB = 1024;
  list.analyzed = 1;
  return list;
}

// Not analysed: its row holds only the name, the size and the skipped marker.
ListHeader Skipped(const char* name) {
  ListHeader list{};
  CopyBounded(list.dbName, name, sizeof(list.dbName));
  list.dbSizeKB = 300;
  return list;
}

class DbReportTest : public ReportTest {};

TEST_F(DbReportTest, NarrowLayoutPrintsTheHeadingOncePerRunWithoutVerbose) {
  // A set verboseflag makes the first call print the heading and clear the flag, so the second row
  // comes without one.
  verboseflag = 1;
  const ListHeader first = Analysed("mail/a.qdx");
  const ListHeader second = Skipped("mail/b.qdx");
  const std::string out = ToConsole([&] {
    PrintDbStats(&first, 0);
    PrintDbStats(&second, 0);
  });
  EXPECT_EQ(out, kNarrowHeading +
                     Columns(79, {{0, "mail/a.qdx"}, {16, "2.0 MB"},
                                  {23, "512.0 KB"}, {37, "5"}, {44, "2"},
                                  {51, "3"}, {55, "1.5 MB"}, {62, "512.0 KB"},
                                  {73, "1.0 MB"}}) +
                     "\n" +
                     Columns(79, {{0, "mail/b.qdx"}, {14, "300.0 KB"},
                                  {31, "...SKIPPED..."}}) +
                     "\n");
  EXPECT_EQ(verboseflag, 0);
}

TEST_F(DbReportTest, WideLayoutWithVerbosePrintsTheHeadingBeforeEveryRow) {
  verboseflag = 0;
  const ListHeader list = Analysed("mail/a.qdx");
  const std::string row =
      Columns(99, {{0, "mail/a.qdx"}, {36, "2.0 MB"}, {43, "512.0 KB"},
                   {57, "5"}, {64, "2"}, {71, "3"}, {75, "1.5 MB"},
                   {82, "512.0 KB"}, {93, "1.0 MB"}}) +
      "\n";
  const ListHeader skipped = Skipped("mail/b.qdx");
  const std::string skippedRow =
      Columns(99,
              {{0, "mail/b.qdx"}, {34, "300.0 KB"}, {51, "...SKIPPED..."}}) +
      "\n";
  EXPECT_EQ(ToReportFile([&] {
              PrintDbStats(&list, kFlagVerbose);
              PrintDbStats(&skipped, kFlagVerbose);
            }),
            kWideHeading + row + kWideHeading + skippedRow);
}

TEST_F(DbReportTest, WithoutVerboseAndHeadingDoneOnlyTheRowIsPrinted) {
  const ListHeader list = Skipped("a");
  EXPECT_EQ(ToConsole([&] { PrintDbStats(&list, 0); }),
            Columns(79, {{0, "a"}, {14, "300.0 KB"}, {31, "...SKIPPED..."}}) +
                "\n");
}

TEST_F(DbReportTest, NameColumnKeepsTheEndOfTheFirst79Characters) {
  std::string name;
  for (int i = 0; i < 90; ++i) name += static_cast<char>('a' + i % 26);
  struct Case {
    std::string name;
    std::string narrow;  // what the 13-wide column shows
    std::string wide;    // what the 33-wide column shows
  };
  // A 90-character name keeps characters 66 to 78 in the narrow column and 46 to 78 in the wide
  // one, the end of its first 79; a 40-character name shows its last 13 or 33, and a 13-character
  // name shows whole.
  const Case kCases[] = {
      {name, name.substr(66, 13), name.substr(46, 33)},
      {name.substr(0, 79), name.substr(66, 13), name.substr(46, 33)},
      {name.substr(0, 40), name.substr(27, 13), name.substr(7, 33)},
      {name.substr(0, 13), name.substr(0, 13), name.substr(0, 13)},
  };
  for (const Case& c : kCases) {
    const ListHeader list = Skipped(c.name.c_str());
    const std::string narrow = ToConsole([&] { PrintDbStats(&list, 0); });
    const std::string wide = ToReportFile([&] { PrintDbStats(&list, 0); });
    EXPECT_EQ(narrow.substr(0, 13),
              c.narrow + std::string(13 - c.narrow.size(), ' '))
        << c.name;
    EXPECT_EQ(wide.substr(0, 33), c.wide + std::string(33 - c.wide.size(), ' '))
        << c.name;
  }
}

// A figure wider than its column takes the next unit (sizes) or a decimal
// k or M (counts): cut to the column, 1,234,567 files read as 123456.
TEST_F(DbReportTest, LongValuesFitTheirColumnAndANegativeNewSizeIsZero) {
  ListHeader list = Analysed("x");
  list.dbSizeKB = 1023;
  list.storedKB = 2000;  // more than the database: nothing is left of it
  list.numFiles = 1234567;
  list.numDups = 7;
  list.dupStoredKB = 1000;
  list.uniqueStoredKB = 1000;
  // 1023 KB is too wide as kilobytes and reads 1.0 MB; 1234567 files and 1234560 XARO files (less
  // the 7 duplicates) both read 1235k.
  EXPECT_EQ(ToConsole([&] { PrintDbStats(&list, 0); }),
            Columns(79, {{0, "x"}, {16, "1.0 MB"}, {25, "0.0 KB"},
                         {33, "1235k"}, {44, "7"}, {47, "1235k"},
                         {55, "2.0 MB"}, {64, "1.0 MB"}, {73, "1.0 MB"}}) +
                "\n");
}

// Five entries with report.doc twice, so the list holds four attachments and report.doc gets a
// refcount of 2.
void FillDatabase(const char* name, int32_t analyzed) {
  CopyBounded(DbList.dbName, name, sizeof(DbList.dbName));
  DbList.analyzed = analyzed;
  const AttachmentEntry entries[] = {
      Entry("report.doc", 20000, 12345, 2),
      Entry("a-very-long-attachment-name-that-is-cut.pdf", 5, 3000, 3),
      Entry("none.txt", 100, 1024, 0),
      Entry("report.doc", 20000, 12345, 2),
      Entry("odd.bin", 1, 1024, 7),
  };
  for (const AttachmentEntry& entry : entries) AddEntry(&DbList, &entry, nullptr);
}

TEST_F(DbReportTest, AttachmentTableInKeyOrderWithOneHeadingPerList) {
  FillDatabase("mail/a.qdx", 1);
  // Rows come in the list's key order, not name order; names are cut to 25 characters; compression
  // types 0 to 3 print as words while 7 prints as the number.
  const std::string rows =
      Columns(70, {{2, "odd.bin"}, {36, "1"}, {44, "1024"}, {53, "7"},
                   {69, "1"}}) +
      "\n" +
      Columns(70, {{2, "a-very-long-attachment-na"}, {36, "5"}, {44, "3000"},
                   {49, "Huffman on"}, {69, "1"}}) +
      "\n" +
      Columns(70, {{2, "none.txt"}, {34, "100"}, {44, "1024"}, {52, "None"},
                   {69, "1"}}) +
      "\n" +
      Columns(70, {{2, "report.doc"}, {32, "20000"}, {43, "12345"},
                   {52, "LZ1"}, {69, "2"}}) +
      "\n";
  // The same list twice in a row gets its heading once; the report file
  // does not widen the attachment rows.
  EXPECT_EQ(ToReportFile([] {
              WalkList(&DbList, 3);
              WalkList(&DbList, 3);
            }),
            "\n\nAttachments in mail/a.qdx\n" + kAttachmentHeading + rows +
                rows);
  // LastDatabaseName keeps the name of the list whose heading was printed.
  EXPECT_STREQ(LastDatabaseName, "mail/a.qdx");
}

TEST_F(DbReportTest, WalkWithoutPrintingStillMarksTheListAsHeaded) {
  FillDatabase("mail/a.qdx", 1);
  // With 2 as the second argument nothing is printed, yet the list is recorded as headed, so a
  // later walk with 3 prints rows without a heading.
  EXPECT_EQ(ToConsole([] { WalkList(&DbList, 2); }), "");
  EXPECT_STREQ(LastDatabaseName, "mail/a.qdx");
  const std::string out = ToConsole([] { WalkList(&DbList, 3); });
  EXPECT_EQ(out.find("Attachments in"), std::string::npos) << out;
}

TEST_F(DbReportTest, RunWideListWithAnEmptyNameGetsItsOwnHeading) {
  FillDatabase("mail/a.qdx", 1);
  // The heading of mail/a.qdx is already done, yet the run-wide list, whose name is empty, still
  // gets its own heading.
  ToConsole([] { WalkList(&DbList, 3); });
  AllDbList.analyzed = 1;
  const AttachmentEntry entry = Entry("x.txt", 1, 1024, 1);
  AddEntry(&AllDbList, &entry, nullptr);
  EXPECT_EQ(ToConsole([] { WalkList(&AllDbList, 3); }),
            "\n\nAttachments in \n" + kAttachmentHeading +
                Columns(70, {{2, "x.txt"}, {36, "1"}, {44, "1024"},
                             {50, "Huffman"}, {69, "1"}}) +
                "\n");
}

TEST_F(DbReportTest, SkippedListPrintsOneNoticePerAttachment) {
  FillDatabase("mail/s.qdx", 0);
  // One notice for each of the four distinct attachments, and LastDatabaseName is left empty.
  EXPECT_EQ(ToConsole([] { WalkList(&DbList, 3); }),
            "\n\nDatabase mail/s.qdx skipped.\n"
            "\n\nDatabase mail/s.qdx skipped.\n"
            "\n\nDatabase mail/s.qdx skipped.\n"
            "\n\nDatabase mail/s.qdx skipped.\n");
  EXPECT_STREQ(LastDatabaseName, "");
  EXPECT_EQ(ToConsole([] { WalkList(&DbList, 2); }), "");
}

}  // namespace
}  // namespace xaroest_test
