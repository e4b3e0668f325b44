// Which analysed databases hold each distinct attachment of a sample, and
// what each database holds of its own.
#include "core/store/sample_coverage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/attachment_entry.h"

// Shown by GoogleTest when rows differ.
void PrintTo(const CoverageRow& row, std::ostream* out) {
  *out << "{k " << row.databases << ", " << row.distinct << ", " << row.kilobytes << " KB}";
}

namespace xaroest_test {
namespace {

class SampleCoverageTest : public ::testing::Test {
 protected:
  // One database: analysed with `names` (a name twice: the second a
  // repeat inside it), or skipped with its size.
  void Database(const std::vector<std::string>& names, bool analysed = true,
                uint64_t sizeKB = 100, const char* path = "db") {
    std::vector<std::string> seen;
    for (const std::string& name : names) {
      const bool first = std::find(seen.begin(), seen.end(), name) == seen.end();
      seen.push_back(name);
      if (!first) continue;
      ASSERT_TRUE(coverage_.Add(FingerprintOf(Entry(name, 2048, 2048)), tally_.Database()));
    }
    ListHeader list{};
    CopyBounded(list.dbName, path, sizeof(list.dbName));
    list.analyzed = analysed ? 1 : 0;
    list.dbSizeKB = sizeKB;
    list.uniqueStoredKB = 2 * (seen.size() - (names.size() - seen.size()));
    tally_.Close(list);
  }
  SampleInputs Settled(DistinctAttachments::Totals* distinct) {
    SampleInputs inputs;
    EXPECT_TRUE(coverage_.Settle(tally_, &inputs, distinct));
    return inputs;
  }

  SampleTally tally_;
  SampleCoverage coverage_;
};

TEST_F(SampleCoverageTest, CountsDatabasesNotRepeats) {
  Database({"a", "a", "b"});  // group 0; "a" twice in one database
  Database({}, false);        // skipped: takes no group
  Database({"a", "c"});       // group 1
  for (int i = 2; i < 11; ++i) Database({"a"});  // groups 2..9, then 0 again
  DistinctAttachments::Totals distinct;
  const SampleInputs inputs = Settled(&distinct);
  EXPECT_EQ(distinct.distinct, 3u);
  EXPECT_EQ(distinct.kilobytes, 6u);
  ASSERT_EQ(inputs.analysed.size(), 11u);
  const std::vector<CoverageRow> whole = {{1, 2, 4}, {11, 1, 2}};
  EXPECT_EQ(inputs.coverage.band[0], whole) << "every attachment below 64 KB";
  for (int band = 1; band < kSizeBands; ++band) EXPECT_TRUE(inputs.coverage.band[band].empty());
  // Without group 0 (the first and the eleventh database), "a" is in 9
  // databases and "b" in none; without group 1, "c" is in none.
  const std::vector<CoverageRow> withoutFirst = {{1, 1, 2}, {9, 1, 2}};
  EXPECT_EQ(inputs.coverageWithout[0].band[0], withoutFirst);
  const std::vector<CoverageRow> withoutSecond = {{1, 1, 2}, {10, 1, 2}};
  EXPECT_EQ(inputs.coverageWithout[1].band[0], withoutSecond);
  // Each database's own rows: the first holds "a" (in 11) and "b" (in 1).
  const std::vector<CoverageRow> firstHeld = {{1, 1, 2}, {11, 1, 2}};
  EXPECT_EQ(inputs.analysed[0].held.band[0], firstHeld);
  const std::vector<CoverageRow> lastHeld = {{11, 1, 2}};
  EXPECT_EQ(inputs.analysed[10].held.band[0], lastHeld);
}

TEST_F(SampleCoverageTest, UnanalysedDatabasesAreSizedAndTheLargestNamed) {
  const uint64_t kSizes[] = {5, 900, 30, 700, 1000, 2, 800, 600};
  for (size_t i = 0; i < std::size(kSizes); ++i) {
    Database({}, false, kSizes[i], ("skipped" + std::to_string(i)).c_str());
  }
  Database({"a"}, true, 50);
  DistinctAttachments::Totals distinct;
  const SampleInputs inputs = Settled(&distinct);
  EXPECT_EQ(inputs.unanalysedDatabases, std::size(kSizes));
  EXPECT_EQ(inputs.unanalysedKilobytes, 4037u);
  EXPECT_EQ(inputs.unanalysedSizes,
            std::vector<uint64_t>(std::begin(kSizes), std::end(kSizes)));
  const std::vector<UnanalysedDatabase> largest = {
      {"skipped4", 1000}, {"skipped1", 900}, {"skipped6", 800}, {"skipped3", 700},
      {"skipped7", 600}};
  EXPECT_EQ(inputs.largestUnanalysed, largest);
  ASSERT_EQ(inputs.analysed.size(), 1u);
  EXPECT_EQ(inputs.analysed[0].kilobytes, 50u);
}

TEST(SampleTallyTest, EveryDatabaseIsNumberedAndOnlyAnalysedOnesTakeAGroup) {
  SampleTally tally;
  ListHeader skipped{};
  ListHeader analysed{};
  analysed.analyzed = 1;
  EXPECT_EQ(tally.Database(), 1u);
  tally.Close(skipped);
  EXPECT_EQ(tally.Database(), 2u);
  EXPECT_EQ(tally.Group(), 0);
  tally.Close(analysed);
  EXPECT_EQ(tally.Database(), 3u);
  EXPECT_EQ(tally.Group(), 1);
  EXPECT_EQ(tally.AnalysedIndexOf(1), -1);
  EXPECT_EQ(tally.AnalysedIndexOf(2), 0);
  EXPECT_EQ(tally.AnalysedIndexOf(3), -1);  // not closed yet
}

}  // namespace
}  // namespace xaroest_test
