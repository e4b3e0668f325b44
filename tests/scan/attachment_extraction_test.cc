// ScanAttachments and its search callback on documents of a real database:
// what each document returns and counts, the item-value locks, and the
// capture mode that bypasses the database's own block.
#include "core/scan/attachment_extraction.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/output/run_globals.h"
#include "core/run/run_reset.h"
#include "core/run/run_wide_store_choice.h"
#include "core/store/run_accounting.h"
#include "core/stats/attachment_tree.h"
#include "platform/kavel.h"
#include "tests/scan/library_call_log.h"
#include "tests/scan/scan_test_support.h"
#include "tests/support/temp_dir.h"

namespace xaroest_test {
namespace {

constexpr const char* kDocuments =
    "note id=4\n"  // three attachments
    "file name=one.txt size=1000 stored=1024\n"
    "file name=two.txt size=2000 stored=2048 compression=1\n"
    "file name=three.txt size=3000 stored=3072 compression=2\n"
    "note id=8\n"  // no attachments
    "item name=Subject value=plain\n"
    "note id=12\n"  // damage found by the next-item query after one file
    "file name=before.txt size=1000 stored=1024\n"
    "segment\n"
    "file name=after.txt size=1000 stored=1024\n"
    "damage segment-outside\n"
    "note id=16\n"  // damage found by the open
    "file name=unread.txt size=1000 stored=1024\n"
    "damage segment-outside\n"
    "note id=20\n"  // damage found by the first item query
    "item name=Subject value=plain\n"
    "segment\n"
    "file name=hidden.txt size=1000 stored=1024\n"
    "damage segment-outside\n"
    "note id=24\n"  // a "$FILE" item that holds no attached file
    "file name=a.txt size=1000 stored=1024\n"
    "item name=$FILE type=text value=\"not a file\"\n"
    "file name=b.txt size=1000 stored=1024\n";

struct DocumentCase {
  const char* what;
  NOTEID noteId;
  STATUS want;
  uint32_t wantFiles;
};

constexpr DocumentCase kDocumentCases[] = {
    {"three attachments", 4, NOERROR, 3},
    {"no attachments", 8, NOERROR, 0},
    {"damaged after one attachment", 12, ERR_NOTE_DAMAGED, 1},
    {"cannot be opened", 16, ERR_NOTE_DAMAGED, 0},
    {"first item query fails", 20, NOERROR, 0},
    {"not in the database", 28, NOERROR, 0},
    {"non-object item between two files", 24, NOERROR, 2},
};

class ScanAttachmentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRun();
    StartRun();
    std::string path = dir_.File("docs.qdx");
    ASSERT_TRUE(BuildWithQdxtool(kDocuments, path, dir_.path()));
    ASSERT_EQ(QDXDbOpenExtended(path.c_str(), 4, 0, nullptr, &db_, nullptr, nullptr),
              NOERROR);
  }
  void TearDown() override {
    if (DatafileFD != nullptr) std::fclose(DatafileFD);
    std::free(captureText_);
    QDXDbClose(db_);
    ResetRun();
  }

  // A run whose store is the one a live scan gets: the capture file's
  // while one is open.
  static void StartRun() {
    ScanRequest request{};
    ChooseRunWideStore(&request, RunInput::kDatabases);
  }
  void StartCapture() {
    DatafileFD = open_memstream(&captureText_, &captureSize_);
    StartRun();
  }
  std::string CaptureText() {
    std::fflush(DatafileFD);
    return std::string(captureText_, captureSize_);
  }

  TempDir dir_;
  DBHANDLE db_ = 0;

 private:
  char* captureText_ = nullptr;
  size_t captureSize_ = 0;
};

TEST_F(ScanAttachmentsTest, ResultAndAttachmentsOfEachDocument) {
  for (const DocumentCase& c : kDocumentCases) {
    ResetRun();
    StartRun();
    EXPECT_EQ(ScanAttachments(db_, c.noteId), c.want) << c.what;
    EXPECT_EQ(SettleRunAccounting(), NOERROR) << c.what;
    EXPECT_EQ(AllDbList.numFiles, c.wantFiles) << c.what;
    EXPECT_EQ(DbList.numFiles, c.wantFiles) << c.what;
  }
}

// The callback never stops the search; a document that returned the
// damaged status is one error, whatever else went wrong in it.
TEST_F(ScanAttachmentsTest, SearchCallbackCountsOneErrorPerDamagedDocument) {
  ScanRequest request{};
  request.dbHandle = db_;
  int wantErrors = 0;
  for (const DocumentCase& c : kDocumentCases) {
    MatchRecord match{};
    std::memcpy(match.bytes + MATCH_NOTEID_OFFSET, &c.noteId, sizeof(c.noteId));
    EXPECT_EQ(QDXSearchMatch(&request, &match), NOERROR) << c.what;
    if (c.want != NOERROR) ++wantErrors;
    EXPECT_EQ(DSI.dbErrors, wantErrors) << c.what;
  }
}

// One item value at most is locked at a time, and it is unlocked before the
// next item is asked for and before the document is closed, on every path.
TEST_F(ScanAttachmentsTest, ItemValuesAreUnlockedOnEveryPath) {
  for (const DocumentCase& c : kDocumentCases) {
    StartLockLog();
    ScanAttachments(db_, c.noteId);
    const LockLog& log = CurrentLockLog();
    EXPECT_EQ(log.unlocks, log.locks) << c.what;
    EXPECT_LE(log.mostHeldAtOnce, 1) << c.what;
    EXPECT_TRUE(log.faults.empty()) << c.what << ": " << log.faults.front();
  }
  StartLockLog();
  ScanAttachments(db_, 24);
  EXPECT_EQ(CurrentLockLog().locks, 3) << "each $FILE item's value is read";
}

// While a capture file is written, each attachment goes to the file and to
// the run-wide block, in item order; the database's block stays untouched.
TEST_F(ScanAttachmentsTest, CaptureModeWritesTheFileAndLeavesTheDatabaseBlock) {
  StartCapture();
  EXPECT_EQ(ScanAttachments(db_, 4), NOERROR);
  EXPECT_EQ(CaptureText(),
            "ATTMT*1007*one.txt*7*1000*1024*0\n"
            "ATTMT*2007*two.txt*7*2000*2048*1\n"
            "ATTMT*3009*three.txt*9*3000*3072*2\n");
  EXPECT_EQ(SettleRunAccounting(), NOERROR);
  EXPECT_EQ(AllDbList.numFiles, 3u);
  EXPECT_EQ(AllDbList.storedKB, 6u);
  EXPECT_EQ(DbList.numFiles, 0u);
  EXPECT_EQ(DbList.storedKB, 0u);
  EXPECT_EQ(bt_count(&DbList), 0u);
}

}  // namespace
}  // namespace xaroest_test
