/*
 * Checks the text histogram that PrintHistogram draws from the shared HistBucket array and
 * AllDbList.storedKB, and the minimum-size rows and closing line built by MinimumRows and
 * MinimumChoiceLine. The fixture's Add files sizes through AddToHistogram as a store would and
 * sums the result into HistBucket, while other tests write bucket fields directly. Expected output
 * is built from the title, a 30-row chart whose bottom row holds every count, the percent and
 * bound rows, the notes, and one MinimumLine per threshold.
 */
#include "core/report/histogram_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/report/minimum_choice.h"
#include "core/stats/histogram.h"
#include "core/stats/stats.h"
#include "tests/report/report_test_support.h"

namespace xaroest_test {
namespace {

const std::string kRule =
    "==============================================================================\n";
const std::string kTitle =
    "\n" + kRule +
    "|                 Size Distribution of All Attachments Found                 |\n" +
    kRule;
const std::string kFloor =
    "|      |      |      |      |      |      |      |      |      |      |      |\n";
const std::string kNotes =
    "\n- Histogram shows the number of attachments contained in each bucket.\n"
    "- Percentages are the percent of total disk space of all attachments per "
    "bucket.\n"
    "XARO Minimum Size versus number of OBK's and Disk Space: \n\n";
// A chart row with no bar: only the two borders, at columns 0 and 77.
const std::string kEmptyRow = Columns(79, {{0, "|"}, {77, "|"}}) + "\n";

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// One line of the minimum-size table.
std::string MinimumLine(const std::string& threshold, const std::string& count,
                        const std::string& space) {
  // Threshold, count and space are right-aligned to end at columns 7, 32 and 60.
  return Columns(79, {{8 - static_cast<int>(threshold.size()), threshold},
                      {9, "will result in"},
                      {33 - static_cast<int>(count.size()), count},
                      {34, ".obk files using"},
                      {61 - static_cast<int>(space.size()), space}}) +
         "\n";
}

class HistogramReportTest : public ReportTest {
 protected:
  // As a store classifies them and the run's settling hands them over.
  static void Add(uint32_t size, int times) {
    HistogramCounts counts{};
    for (int i = 0; i < times; ++i) AddToHistogram(&counts, size, 0);
    // All four fields are summed, so several Add calls build on one another.
    for (int i = 0; i < kHistBuckets; ++i) {
      HistBucket[i].count += counts[i].count;
      HistBucket[i].sizeKB += counts[i].sizeKB;
      HistBucket[i].uniqueCount += counts[i].uniqueCount;
      HistBucket[i].uniqueKB += counts[i].uniqueKB;
    }
  }
  static std::string Report() {
    return ToConsole([] { PrintHistogram(); });
  }
};

TEST_F(HistogramReportTest, NothingStoredPrintsNothing) {
  Add(1000, 3);
  // Counts are there, but with nothing stored the report is empty.
  AllDbList.storedKB = 0;
  EXPECT_EQ(Report(), "");
}

TEST_F(HistogramReportTest, DefaultBoundsWithSmallCounts) {
  Add(2048, 4);        // 8 KB below 4 KB
  Add(6144, 2);        // 12 KB below 8 KB
  Add(102400, 10);     // 1000 KB below 1 MB
  Add(2047999, 1);     // 1999 KB in the 5 MB bucket
  AllDbList.storedKB = 8 + 12 + 1000 + 1999;

  // Scale 20: 10 draws 16 rows, 4 draws 7, 2 draws 4, 1 and 0 only row 1.
  const std::string tall = Columns(79, {{0, "|"}, {35, "|"}, {38, "10"},
                                        {42, "|"}, {77, "|"}}) + "\n";
  const std::string withFour =
      Columns(79, {{0, "|"}, {3, "4"}, {7, "|"}, {35, "|"}, {38, "10"},
                   {42, "|"}, {77, "|"}}) + "\n";
  const std::string withTwo =
      Columns(79, {{0, "|"}, {3, "4"}, {7, "|"}, {10, "2"}, {14, "|"},
                   {35, "|"}, {38, "10"}, {42, "|"}, {77, "|"}}) + "\n";
  const std::string bottom =
      "|  4   |  2   |  0   |  0   |  0   |  10  |  1   |  0   |  0   |  0   "
      "|  0   | \n";
  // 14 empty rows, 9 with the 10 alone, 3 more with the 4 and 3 more with the 2 make 29 rows above
  // the bottom one: 16 rows for 10, 7 for 4 and 4 for 2.
  const std::string chart = Repeat(kEmptyRow, 14) + Repeat(tall, 9) +
                            Repeat(withFour, 3) + Repeat(withTwo, 3) + bottom;
  // The shares add up to the whole stored size.
  const std::string percents =
      "| 0.3% | 0.4% | 0.0% | 0.0% | 0.0% |33.1% |66.2% | 0.0% | 0.0% | 0.0% "
      "| 0.0% | \n";
  // In the percents above, 1000 of 3019 KB is 33.1 % and 1999 is 66.2 %; the last bucket has no
  // upper bound.
  const std::string bounds =
      "| 4 KB | 8 KB |16 KB |32 KB |64 KB | 1 MB | 5 MB |20 MB |100 MB| 1 GB "
      "|> 1 GB| \n";
  // Each line counts the attachments from the threshold's bucket up and their space: from 0 all 17
  // (4 + 2 + 10 + 1) in 3019 KB, shown 2.9 MB; from 4 KB the four smallest drop out, leaving 13;
  // from 1 MB only the 1999 KB one is left, shown 2.0 MB.
  const std::string table =
      MinimumLine("0.0 KB", "17", "2.9 MB") +
      MinimumLine("4.0 KB", "13", "2.9 MB") +
      MinimumLine("8.0 KB", "11", "2.9 MB") +
      MinimumLine("16.0 KB", "11", "2.9 MB") +
      MinimumLine("32.0 KB", "11", "2.9 MB") +
      MinimumLine("64.0 KB", "11", "2.9 MB") +
      MinimumLine("1.0 MB", "1", "2.0 MB") +
      MinimumLine("5.0 MB", "0", "0.0 KB") +
      MinimumLine("20.0 MB", "0", "0.0 KB") +
      MinimumLine("100.0 MB", "0", "0.0 KB");

  EXPECT_EQ(Report(), kTitle + chart + kFloor + kRule + percents + kRule +
                          bounds + kRule + kNotes + table + "\n\n");
}

TEST_F(HistogramReportTest, ReplacedBoundsLabelTheRowAndTheThresholds) {
  ASSERT_TRUE(ApplyBucketSetting("1,2,3,4,5,6,7,8,1536,2048"));
  Add(1572864, 1);  // 1536 KB, the only stored size: bucket 9
  AllDbList.storedKB = 1536;

  const std::string out = Report();
  // The six-wide bound label rounds 1536 KB to 2 MB, while the threshold table gives it as 1.5 MB.
  const std::string bounds =
      "| 1 KB | 2 KB | 3 KB | 4 KB | 5 KB | 6 KB | 7 KB | 8 KB | 2 MB | 2 MB "
      "|> 2 MB| \n";
  // 100.0% fills its six-wide cell with no margin.
  const std::string percents =
      "| 0.0% | 0.0% | 0.0% | 0.0% | 0.0% | 0.0% | 0.0% | 0.0% | 0.0% |100.0%"
      "| 0.0% | \n";
  EXPECT_NE(out.find(kRule + percents + kRule + bounds + kRule),
            std::string::npos)
      << out;
  const std::string table =
      MinimumLine("0.0 KB", "1", "1.5 MB") +
      MinimumLine("1.0 KB", "1", "1.5 MB") +
      MinimumLine("2.0 KB", "1", "1.5 MB") +
      MinimumLine("3.0 KB", "1", "1.5 MB") +
      MinimumLine("4.0 KB", "1", "1.5 MB") +
      MinimumLine("5.0 KB", "1", "1.5 MB") +
      MinimumLine("6.0 KB", "1", "1.5 MB") +
      MinimumLine("7.0 KB", "1", "1.5 MB") +
      MinimumLine("8.0 KB", "1", "1.5 MB") +
      MinimumLine("1.5 MB", "1", "1.5 MB") + "\n\n";
  ASSERT_GE(out.size(), table.size());
  // The table ends the output, so it is compared against the tail.
  EXPECT_EQ(out.substr(out.size() - table.size()), table);
}

// A count wider than its cell takes a decimal k or M: cut to its cell,
// 1,234,567 showed as 123456, a sixth of itself.
TEST_F(HistogramReportTest, LargeCountsSetTheScaleAndFitTheirCell) {
  const uint32_t kCounts[kHistBuckets] = {1234567, 617284, 123457, 111110,
                                          0,       0,      0,      0,
                                          0,       0,      0};
  for (int i = 0; i < kHistBuckets; ++i) HistBucket[i].count = kCounts[i];
  HistBucket[0].sizeKB = 100;
  AllDbList.storedKB = 100;

  HistogramBucket before[kHistBuckets];
  std::copy(std::begin(HistBucket), std::end(HistBucket), before);
  const std::string out = Report();
  // The report only reads the run's figures.
  EXPECT_EQ(largestbucket, 20u);
  for (int i = 0; i < kHistBuckets; ++i) {
    // Only the BucketCounts part of each bucket is compared.
    EXPECT_EQ(static_cast<const BucketCounts&>(HistBucket[i]), before[i]) << i;
  }
  // Heights 32, 17, 5 and 2: rows 30..17 show bucket 0 alone, 16..5 add
  // bucket 1, 4..2 bucket 2, row 1 every bucket.
  const std::string onlyFirst =
      Columns(79, {{0, "|1235k |"}, {77, "|"}}) + "\n";
  const std::string two =
      Columns(79, {{0, "|1235k |617284|"}, {77, "|"}}) + "\n";
  const std::string three =
      Columns(79, {{0, "|1235k |617284|123457|"}, {77, "|"}}) + "\n";
  const std::string bottom =
      "|1235k |617284|123457|111110|  0   |  0   |  0   |  0   |  0   |  0   "
      "|  0   | \n";
  // 14 + 12 + 3 rows and the bottom row make 30: bucket 0's height of 32 is cut to the chart's
  // rows.
  const std::string chart = Repeat(onlyFirst, 14) + Repeat(two, 12) +
                            Repeat(three, 3) + bottom + kFloor;
  // The chart starts right after the title.
  EXPECT_EQ(out.substr(kTitle.size(), chart.size()), chart);
}

TEST_F(HistogramReportTest, BarHeightsFollowTheScale) {
  // With a largest count of 1000: 500 draws 16 rows, 100 draws 4, 90 one.
  const uint32_t kCounts[] = {1000, 500, 100, 90};
  for (int i = 0; i < 4; ++i) HistBucket[i].count = kCounts[i];
  // A stored size above zero keeps the report from being empty.
  AllDbList.storedKB = 1;

  const std::string out = Report();
  std::vector<int> rowsDrawn(4, 0);
  size_t line = kTitle.size();
  for (int row = 30; row >= 1; --row) {
    const size_t end = out.find('\n', line);
    for (int i = 0; i < 4; ++i) {
      // Cell i has its border at column 7i and its content at 7i+1 to 7i+6; a drawn row leaves
      // something other than a space at 7i+1 or 7i+3.
      if (out[line + 7 * i + 1] != ' ' || out[line + 7 * i + 3] != ' ') {
        ++rowsDrawn[i];
      }
    }
    line = end + 1;
  }
  // The 90 is counted in one row only, the bottom row that shows every bucket.
  EXPECT_EQ(rowsDrawn, (std::vector<int>{30, 16, 4, 1}));
}

}  // namespace
}  // namespace xaroest_test

namespace xaroest_test {
namespace {

// The line under the minimum-size table: the largest minimum of the table
// that keeps 90 % of the savings, and the store objects it spares.
TEST_F(HistogramReportTest, MinimumChoiceKeepsNinetyPercentOfTheSavings) {
  // Savings (repeats' kilobytes) by bucket: 5 below 4 KB, 5 below 8 KB,
  // 90 in 64 KB to 1 MB; 10 distinct objects in each of the first five.
  const uint64_t kRepeatKB[kHistBuckets] = {5, 5, 0, 0, 0, 90, 0, 0, 0, 0, 0};
  for (int i = 0; i < kHistBuckets; ++i) {
    // Each bucket holds 100 KB of distinct objects plus kRepeatKB of repeats, so sizeKB less
    // uniqueKB is its savings; count is one more than uniqueCount.
    HistBucket[i].uniqueCount = i < 5 ? 10 : 1;
    HistBucket[i].uniqueKB = 100;
    HistBucket[i].sizeKB = 100 + kRepeatKB[i];
    HistBucket[i].count = HistBucket[i].uniqueCount + 1;
  }
  const std::vector<MinimumRow> rows = MinimumRows();
  // Ten rows, as in the printed table: from 0 up to the 100 MB bound.
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0].savingsKeptKB, 100u);
  // Row 2 starts at 8 KB and drops the 5 + 5 KB below it; row 6 starts at 1 MB, above the bucket
  // holding the 90.
  EXPECT_EQ(rows[2].savingsKeptKB, 90u);
  EXPECT_EQ(rows[6].savingsKeptKB, 0u);
  // 64 KB keeps exactly 90 of 100 KB, which meets 90 %, and leaves out the five 10-object buckets
  // below it, 50 objects; 1 MB keeps none.
  EXPECT_EQ(MinimumChoiceLine(rows),
            "A minimum of 64.0 KB keeps 90.0 % of the savings (90.0 KB of 100.0 KB) with 50 "
            "fewer store objects: the largest in the table that keeps 90 %.\n");
  // With every size equal to its distinct part, no savings remain.
  for (int i = 0; i < kHistBuckets; ++i) HistBucket[i].sizeKB = HistBucket[i].uniqueKB;
  EXPECT_EQ(MinimumChoiceLine(MinimumRows()), "") << "nothing saved, nothing to choose";
}

}  // namespace
}  // namespace xaroest_test
