/*
 * Checks the summary that PrintSummaryStats writes to a report file, line by line, against lines
 * built from columns, and checks ComputeSummary's extrapolated figures directly. SummaryReportTest
 * fills list_ and the DSI globals with figures whose printed forms are traced by hand;
 * ExtrapolationTest adds the sampling flag, the database totals and sizes, so the extrapolation
 * block follows the plain summary. Each test changes a few inputs before printing, and ReportTest
 * resets the globals around every test.
 */
#include "core/report/summary_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/output/run_globals.h"
#include "core/report/summary_figures.h"
#include "core/stats/stats.h"
#include "tests/report/report_test_support.h"

namespace xaroest_test {
namespace {

// A line of `length` with the label at `labelColumn` and the value ending
// just before column `valueEnd`.
std::string Line(int length, int labelColumn, const std::string& label,
                 int valueEnd, const std::string& value) {
  // Right-aligned value: "10.0 MB" (7 characters) ending before column 60 starts at 53 and has its
  // last character at 59.
  const int valueColumn = valueEnd - static_cast<int>(value.size());
  return Columns(length, {{labelColumn, label}, {valueColumn, value}}) + "\n";
}
// Counts end at column 56, sizes at column 59.
std::string CountLine(const std::string& label, const std::string& value) {
  return Line(79, 5, label, 57, value);
}
std::string EndedCountLine(const std::string& label, const std::string& value) {
  // The line stops right after the value, with no trailing blanks.
  return Line(57, 5, label, 57, value);
}
std::string SizeLine(const std::string& label, const std::string& value) {
  return Line(79, 5, label, 60, value);
}
std::string TypeLine(const std::string& label, const std::string& value) {
  // Two columns further in than the other labels, under the "Compression Statistics:" heading.
  return Line(79, 7, label, 57, value);
}

// Printed between the attachments and duplicates lines of a capturing run.
const std::string kCaptureNote =
    "\n* XARO Estimates do not take into account duplicate files when run "
    "with the -c\n"
    "option, use -a to analyze output to get more accurate information.\n\n";

class SummaryReportTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    // Traced: 10240 KB prints as "10.0 MB"; 10240 - 3000 stored = 7240 KB is "7.1 MB"; the store
    // directory is 2500 KB plus (12 - 2) * 40 bytes, still 2500 KB, so "2.4 MB"; the savings are
    // the 500 KB of duplicates.
    list_.dbSizeKB = 10240;
    list_.numFiles = 12;
    list_.numCounted = 12;
    list_.numDups = 2;
    list_.storedKB = 3000;
    list_.dupStoredKB = 500;
    list_.uniqueStoredKB = 2500;
    list_.perCompression[0] = 5;
    list_.perCompression[1] = 4;
    list_.perCompression[2] = 2;
    list_.perCompression[3] = 1;
    // Printed as the analysed and error-skipped database counts.
    DSI.dbsAnalyzed = 3;
    DSI.dbErrors = 1;
  }

  std::string Summary() {
    return ToReportFile([this] { PrintSummaryStats(&list_, &request_); });
  }

  // The printed line whose label is `label`.
  std::string LineOf(const std::string& label) {
    const std::string out = Summary();
    // Every label starts after five blanks; an empty result makes a missing line fail the
    // comparison.
    const size_t start = out.find("     " + label);
    if (start == std::string::npos) return "";
    return out.substr(start, out.find('\n', start) + 1 - start);
  }

  // The plain part of the summary for list_.
  std::string Totals(const std::string& duplicates,
                     const std::string& note = "") const {
    return "\nSummary:\n" + EndedCountLine("Total DB's analyzed:", "3") +
           EndedCountLine("Total DB's skipped due to errors:", "1") +
           SizeLine("Total Size of QDX's Examined:", "10.0 MB") +
           CountLine("Total Attachments found:", "12") + note +
           CountLine("Total Duplicate Attachments found:", duplicates) +
           SizeLine("Estimated Size of XAROified QDX's:", "7.1 MB") +
           SizeLine("Estimate Size of XARO dir:", "2.4 MB") +
           SizeLine("Total Disk Savings:", "500.0 KB") +
           Columns(79, {{5, "Compression Statistics:"}}) + "\n" +
           TypeLine("None:", "5") + TypeLine("Huffman:", "4") +
           TypeLine("LZ1:", "2") + TypeLine("Huffman on LZ1 servers:", "1");
  }

  // Value-initialized, so each field the fixture does not set is zero.
  ListHeader list_{};
  ScanRequest request_{};
};

TEST_F(SummaryReportTest, WithoutSamplingEndsWithTheCompressionCounts) {
  EXPECT_EQ(Summary(), Totals("2"));
}

TEST_F(SummaryReportTest, WhileCapturingDuplicatesAreNotKnown) {
  // A non-null DatafileFD marks a capturing run, in which the duplicates count prints as N/A and
  // the note is added.
  DatafileFD = std::tmpfile();
  const std::string out = Summary();
  std::fclose(DatafileFD);
  // Cleared so the rest of the run is no longer capturing.
  DatafileFD = nullptr;
  EXPECT_EQ(out, Totals("N/A", kCaptureNote));
}

TEST_F(SummaryReportTest, StoreDirectoryAddsFortyBytesPerDistinctAttachment) {
  struct Case {
    uint64_t distinct;
    uint64_t uniqueKB;
    const char* want;
  };
  const Case kCases[] = {
      {10, 100, "100.0 KB"},     // 400 bytes are 0 KB
      {1000, 100, "139.0 KB"},   // 40000 bytes are 39 KB
      {0, 0, "0.0 KB"},
      // 110 million entries take 4.1 GB of directory entries.
      {110000000, 0, "4.1 GB"},
  };
  for (const Case& c : kCases) {
    // The distinct attachments are numCounted less numDups, so this makes them exactly c.distinct.
    list_.numCounted = c.distinct + list_.numDups;
    list_.uniqueStoredKB = c.uniqueKB;
    EXPECT_EQ(LineOf("Estimate Size of XARO dir:"),
              SizeLine("Estimate Size of XARO dir:", c.want))
        << c.distinct;
  }
}

class ExtrapolationTest : public SummaryReportTest {
 protected:
  void SetUp() override {
    SummaryReportTest::SetUp();
    // With sampling on, the summary gains the extrapolation block headed by this percent.
    request_.flags = kFlagSampling;
    request_.percent = 50;
    // Printed as "Total QDX's" and "Total skipped QDX's".
    totaldbs = 4;
    totalskippeddbs = 1;
    DSI.allDbKB = 4000;
    // The analysed share is (4000 - 1000) / 4000 = 0.75, so 300 attachments extrapolate to 400 and
    // 30 duplicates to 40.
    DSI.skippedDbKB = 1000;  // f = 0.75
    list_.dbSizeKB = 3000;
    list_.numFiles = 300;
    list_.numCounted = 300;
    list_.numDups = 30;
    list_.storedKB = 1500;
    list_.dupStoredKB = 300;
    list_.uniqueStoredKB = 1200;
    list_.perCompression[0] = 300;
    list_.perCompression[1] = 0;
    list_.perCompression[2] = 0;
    list_.perCompression[3] = 0;
  }

  static std::string Heading(int percent) {
    // The block starts after a blank line following the last compression count.
    return "\n\nExtrapolated Estimate based on " + std::to_string(percent) +
           "% of the databases being analyzed:\n";
  }

  std::string Extrapolated(const std::string& files, const std::string& dups,
                           const std::string& remaining,
                           const std::string& directory,
                           const std::string& savings) const {
    return CountLine("Extrapolated # of Attachments:", files) +
           CountLine("Extrapolated # of Duplicate Attachments:", dups) +
           SizeLine("Extrapolated Size of XAROified QDX's:", remaining) +
           SizeLine("Extrapolated Size of XARO dir:", directory) +
           SizeLine("Extrapolated Disk Savings:", savings);
  }
};

TEST_F(ExtrapolationTest, ScalesByTheAnalysedShareOfKilobytes) {
  const std::string plain =
      "\nSummary:\n" + EndedCountLine("Total DB's analyzed:", "3") +
      EndedCountLine("Total DB's skipped due to errors:", "1") +
      SizeLine("Total Size of QDX's Examined:", "2.9 MB") +
      CountLine("Total Attachments found:", "300") +
      CountLine("Total Duplicate Attachments found:", "30") +
      SizeLine("Estimated Size of XAROified QDX's:", "1.5 MB") +
      SizeLine("Estimate Size of XARO dir:", "1.2 MB") +
      SizeLine("Total Disk Savings:", "300.0 KB") +
      Columns(79, {{5, "Compression Statistics:"}}) + "\n" +
      TypeLine("None:", "300") + TypeLine("Huffman:", "0") +
      TypeLine("LZ1:", "0") + TypeLine("Huffman on LZ1 servers:", "0");
  // Directory: (1200 + 270 * 40 / 1024) / 0.75 = 1614.06 KB.
  EXPECT_EQ(Summary(),
            plain + Heading(50) + CountLine("Total QDX's:", "4") +
                CountLine("Total skipped QDX's:", "1") +
                SizeLine("Size of all QDX's:", "3.9 MB") +
                SizeLine("Size of skipped QDX's:", "1000.0 KB") +
                Extrapolated("400", "40", "2.0 MB", "1.6 MB", "400.0 KB"));
}

// The computed figures themselves, where a unit's slip would not change
// a printed digit ("1.6 MB" either way): the directory entries' 40 bytes
// each are 10.55 KB of the store's 1210.55 KB.
TEST_F(ExtrapolationTest, ComputedFiguresAreExact) {
  const ExtrapolatedFigures e = ComputeSummary(&list_, &request_).extrapolation;
  // Available because the analysed share is nonzero.
  ASSERT_TRUE(e.available);
  EXPECT_FLOAT_EQ(e.attachments, 400.0f);
  EXPECT_FLOAT_EQ(e.duplicates, 40.0f);
  EXPECT_EQ(e.newSizeKB, 2000u);  // (3000 - 1500) / 0.75
  EXPECT_EQ(e.storeKB, 1614u);    // (1200 + 270 * 40 / 1024) / 0.75 = 1614.06
  EXPECT_EQ(e.savingsKB, 400u);   // 300 / 0.75
  // Without the sums of the store's objects, the entries alone.
  list_.uniqueStoredKB = 0;
  list_.numCounted = 30000;
  list_.numDups = 0;
  // 30000 * 40 / 1024 = 1171.875 KB, over 0.75: 1562.5.
  EXPECT_EQ(ComputeSummary(&list_, &request_).extrapolation.storeKB, 1562u);
}

TEST_F(ExtrapolationTest, NothingSkippedRepeatsThePlainFigures) {
  // Nothing skipped makes the share 1, so each extrapolated figure equals its plain one.
  DSI.skippedDbKB = 0;
  list_.numFiles = 7;
  list_.numCounted = 7;
  list_.numDups = 0;
  list_.dupStoredKB = 0;
  const std::string out = Summary();
  EXPECT_NE(out.find(Extrapolated(" 7", " 0", "1.5 MB", "1.2 MB", "0.0 KB")),
            std::string::npos)
      << out;
}

TEST_F(ExtrapolationTest, NegativeSizesAreZeroAndLargeOnesDoNotWrap) {
  // 100 - 1500 would be negative, so both the plain and extrapolated remaining sizes print as
  // zero.
  list_.dbSizeKB = 100;  // below storedKB: nothing is left of the databases
  // Divided by 0.75 this is 5333333333 KB; over 1048576 KB per GB that is 5086.3 GB, which a
  // 32-bit result could not hold.
  list_.dupStoredKB = 4000000000u;
  const std::string out = Summary();
  EXPECT_NE(
      out.find(SizeLine("Estimated Size of XAROified QDX's:", "0.0 KB")),
      std::string::npos)
      << out;
  EXPECT_NE(
      out.find(SizeLine("Extrapolated Size of XAROified QDX's:", "0.0 KB")),
      std::string::npos)
      << out;
  // 4,000,000,000 KB over the analysed share, past 2^32 KB.
  EXPECT_NE(out.find(SizeLine("Extrapolated Disk Savings:", "5086.3 GB")),
            std::string::npos)
      << out;
}

TEST_F(ExtrapolationTest, ClampedToThe64BitRange) {
  // With these sizes the analysed part is UINT64_MAX >> 20, a share near 2^-20, so dividing
  // UINT64_MAX KB by it exceeds 64 bits and the savings stay at UINT64_MAX KB, about 2^64 KB or
  // 16384 EB.
  list_.dupStoredKB = UINT64_MAX;
  DSI.allDbKB = UINT64_MAX;
  DSI.skippedDbKB = UINT64_MAX - (UINT64_MAX >> 20);
  const std::string out = Summary();
  // 2^64 KB in GB does not fit the field: it takes the unit that fits.
  EXPECT_NE(out.find(SizeLine("Extrapolated Disk Savings:", "16384.0 EB")),
            std::string::npos)
      << out;
}

TEST_F(ExtrapolationTest, NoFactorPrintsNotApplicable) {
  struct Case {
    uint32_t allKB;
    uint32_t skippedKB;
    const char* allText;
    const char* skippedText;
  };
  const Case kCases[] = {
      {4000, 4000, "3.9 MB", "3.9 MB"},  // every database skipped: f = 0
      {0, 0, "0.0 KB", "0.0 KB"},        // nothing sized: f undefined
  };
  for (const Case& c : kCases) {
    DSI.allDbKB = c.allKB;
    DSI.skippedDbKB = c.skippedKB;
    const std::string out = Summary();
    const std::string tail =
        Heading(50) + CountLine("Total QDX's:", "4") +
        CountLine("Total skipped QDX's:", "1") +
        SizeLine("Size of all QDX's:", c.allText) +
        SizeLine("Size of skipped QDX's:", c.skippedText) +
        Extrapolated("N/A", "N/A", "N/A", "N/A", "N/A");
    // Checked first so the substr start below cannot wrap around when the output is shorter than
    // the expected tail.
    ASSERT_GE(out.size(), tail.size());
    // Only the end is compared: the block sits at the end of the summary.
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << c.allKB;
  }
}

}  // namespace
}  // namespace xaroest_test
