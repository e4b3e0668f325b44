/*
 * Tests the record lines the capture writer emits (ATTMT, HEADR, DBASE, FOOTR) and the counting
 * AddEntryToFile does while capturing. The fixture points DatafileFD at a second memstream, and
 * Written returns everything written to it so far. Round-trip tests write lines, call StartNewRun
 * to clear the accounting while keeping the streams, feed each line to Parse, then check that
 * SettleRunWide returns the same entries. Stars and line ends in names become underscores, and an
 * empty name is written as "_".
 */
#include "core/capture/capture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/output/run_globals.h"
#include "core/run/run_reset.h"
#include "core/stats/histogram.h"
#include "tests/capture/capture_test_support.h"
#include "tests/support/attachment_entry.h"

namespace xaroest_test {
namespace {

// The capture file goes into memory.
class CaptureWriterTest : public CaptureStateTest {
 protected:
  void SetUp() override {
    CaptureStateTest::SetUp();
    DatafileFD = open_memstream(&text_, &size_);
    ASSERT_NE(DatafileFD, nullptr);
  }
  void TearDown() override {
    std::fclose(DatafileFD);
    // Cleared after closing so the global never points at a closed stream.
    DatafileFD = nullptr;
    std::free(text_);
    CaptureStateTest::TearDown();
  }
  std::string Written() {
    std::fflush(DatafileFD);
    return std::string(text_, size_);
  }

  // Zeroed for each test; the tests read bucket 0 and bucket 1.
  HistogramCounts histogram_{};

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
};

TEST_F(CaptureWriterTest, AttachmentLinesCarryTheEntryAsUnsignedNumbers) {
  struct Case {
    AttachmentEntry entry;
    std::string want;
  };
  // In every case the key is fileSize plus nameLength, for example 2044 + 10 = 2054. Values of
  // 2^31 and above, and 4294967295, check that fields print as unsigned numbers.
  const Case kCases[] = {
      {Entry("report.pdf", 2044, 1907, 1), "ATTMT*2054*report.pdf*10*2044*1907*1\n"},
      {Entry("big.iso", 3000000000u, 4294967295u, 0),
       "ATTMT*3000000007*big.iso*7*3000000000*4294967295*0\n"},
      {Entry("odd.bin", 2147483648u, 0, 65535),
       "ATTMT*2147483655*odd.bin*7*2147483648*0*65535\n"},
  };
  std::string want;
  for (const Case& c : kCases) {
    EXPECT_EQ(AddEntryToFile(&AllDbList, &c.entry, &histogram_), 0);
    want += c.want;
  }
  EXPECT_EQ(Written(), want);
}

TEST_F(CaptureWriterTest, EveryAttachmentCountsAsAFirstOccurrence) {
  const AttachmentEntry pdf = Entry("report.pdf", 2044, 3069, 1);
  const AttachmentEntry odd = Entry("odd.bin", 100, 5000, 7);
  AddEntryToFile(&AllDbList, &pdf, &histogram_);
  AddEntryToFile(&AllDbList, &pdf, &histogram_);
  AddEntryToFile(&AllDbList, &odd, &histogram_);

  // Capturing does not detect duplicates: the second report.pdf counts as a new file, so numDups
  // stays 0.
  EXPECT_EQ(AllDbList.numFiles, 3u);
  EXPECT_EQ(AllDbList.numCounted, 3u);
  EXPECT_EQ(AllDbList.numDups, 0u);
  EXPECT_EQ(AllDbList.dupStoredKB, 0u);
  // Stored sizes count in whole KB, rounded down: 3069 bytes gives 2 and 5000 bytes gives 4.
  EXPECT_EQ(AllDbList.storedKB, 2u + 2u + 4u);
  EXPECT_EQ(AllDbList.uniqueStoredKB, AllDbList.storedKB);
  EXPECT_EQ(AllDbList.perCompression[1], 2u);
  EXPECT_EQ(AllDbList.perCompression[3], 0u) << "type 7 has no slot";
  EXPECT_EQ(AllDbList.root, nullptr) << "no tree while capturing";
  // Both report.pdf writes land in bucket 0, for 2 + 2 KB; odd.bin lands in bucket 1.
  EXPECT_EQ(histogram_[0].count, 2u);
  EXPECT_EQ(histogram_[0].uniqueKB, 4u);
  EXPECT_EQ(histogram_[1].count, 1u);
  // Only the list passed in is updated; DbList stays at zero.
  EXPECT_EQ(DbList.numFiles, 0u);
}

TEST_F(CaptureWriterTest, NoHistogramLeavesTheHistogramAlone) {
  const AttachmentEntry pdf = Entry("report.pdf", 2044, 1907, 1);
  AddEntryToFile(&AllDbList, &pdf, nullptr);
  EXPECT_EQ(histogram_[0].count, 0u);
  EXPECT_EQ(AllDbList.numCounted, 1u);
}

TEST_F(CaptureWriterTest, HeaderDatabaseAndFooterLines) {
  ScanRequest listScan{};
  CopyBounded(listScan.dbPath, " ", sizeof(listScan.dbPath));
  WriteHeaderRecord(&listScan);
  ScanRequest sampled{};
  CopyBounded(sampled.dbPath, "/data", sizeof(sampled.dbPath));
  sampled.percent = 25;
  // The combined flags appear as 10 in the header line.
  sampled.flags = kFlagSampling | kFlagVerbose;
  WriteHeaderRecord(&sampled);
  WriteDatabaseRecord("/data/sales", 20480, 1);
  WriteDatabaseRecord("/data/huge", 3000000000u, 0);
  WriteFooterRecord(0);
  // UINT64_MAX is written in full, all 20 digits.
  WriteFooterRecord(UINT64_MAX);
  EXPECT_EQ(Written(),
            "HEADR* *0*0*0\n"
            "HEADR*/data*0*25*10\n"
            "DBASE*/data/sales*20480*1\n"
            "DBASE*/data/huge*3000000000*0\n"
            "FOOTR*0\n"
            "FOOTR*18446744073709551615\n");
}

// A star or a line end inside a name would split the record when read;
// each becomes "_".
TEST_F(CaptureWriterTest, StarsAndLineEndsInNamesAndPathsBecomeUnderscores) {
  // Each replacement is one character for one character, so nameLength (7 here, 15 below) and the
  // key stay as they were for the raw name.
  const AttachmentEntry star = Entry("a*b.pdf", 10, 10, 0);
  const AttachmentEntry lineEnds = Entry("two\r\nlines\n.txt", 10, 10, 0);
  AddEntryToFile(&AllDbList, &star, &histogram_);
  AddEntryToFile(&AllDbList, &lineEnds, &histogram_);
  WriteDatabaseRecord("/data/x*y\n", 1, 1);
  ScanRequest request{};
  CopyBounded(request.dbPath, "/da*ta\r", sizeof(request.dbPath));
  WriteHeaderRecord(&request);
  EXPECT_EQ(Written(),
            "ATTMT*17*a_b.pdf*7*10*10*0\n"
            "ATTMT*25*two__lines_.txt*15*10*10*0\n"
            "DBASE*/data/x_y_*1*1\n"
            "HEADR*/da_ta_*0*0*0\n");
}

// An empty field would vanish on reading and shift the fields after it.
TEST_F(CaptureWriterTest, EmptyNameIsWrittenAsUnderscoreAndReadsBack) {
  const AttachmentEntry unnamed = Entry("", 10, 10, 0);
  AddEntryToFile(&AllDbList, &unnamed, &histogram_);
  std::string line = Written();
  // The name field holds "_", but the length field stays 0.
  EXPECT_EQ(line, "ATTMT*10*_*0*10*10*0\n");
  // The accounting is cleared so that only the parsed line is counted.
  StartNewRun();
  EXPECT_EQ(Parse(line), 0);
  EXPECT_EQ(recorderror, 0);
  SettleRunWide();
  EXPECT_EQ(AllDbList.numFiles, 1u);
}

TEST_F(CaptureWriterTest, WithoutACaptureFileTheAttachmentIsStillCounted) {
  // The capture stream is taken away only for this call and put back before Written flushes it.
  FILE* capture = DatafileFD;
  DatafileFD = nullptr;
  const AttachmentEntry pdf = Entry("report.pdf", 2044, 1907, 1);
  EXPECT_EQ(AddEntryToFile(&AllDbList, &pdf, &histogram_), 0);
  EXPECT_EQ(AllDbList.numFiles, 1u);
  DatafileFD = capture;
  EXPECT_EQ(Written(), "");
}

// What the writer writes, the analysis reads back unchanged: the same
// entries reach the accounting.
TEST_F(CaptureWriterTest, WrittenAttachmentsReadBackUnchanged) {
  // The cases include a 258-character name, zero sizes, type 65535 and a name with a star and line
  // ends.
  const std::vector<AttachmentEntry> entries = {
      Entry("report.pdf", 2044, 1907, 1),
      Entry(std::string(258, 'n'), 7, 7, 3),
      Entry("big.iso", 3000000000u, 4294967295u, 2),
      Entry("a*b\r\n.txt", 0, 0, 0),
      Entry("odd type.bin", 2147483648u, 2147483647u, 65535),
  };
  for (const AttachmentEntry& e : entries) AddEntryToFile(&AllDbList, &e, &histogram_);
  std::istringstream lines(Written());
  StartNewRun();

  std::string line;
  while (std::getline(lines, line)) EXPECT_EQ(Parse(line + "\n"), 0) << line;
  EXPECT_EQ(recorderror, 0);
  std::vector<HeldAttachment> held = SettleRunWide();
  ASSERT_EQ(held.size(), entries.size());
  for (const AttachmentEntry& e : entries) {
    std::string name = e.name;
    for (char& c : name) {
      // The expected names get the same substitution the writer applied.
      if (c == '*' || c == '\r' || c == '\n') c = '_';
    }
    // Every entry is distinct and written once, so each is held with refCount 1.
    HeldAttachment want{e.key,        name,           e.nameLength, e.fileSize,
                        e.storedSize, e.compressionType, 1};
    EXPECT_NE(std::find(held.begin(), held.end(), want), held.end()) << want;
  }
}

}  // namespace
}  // namespace xaroest_test
