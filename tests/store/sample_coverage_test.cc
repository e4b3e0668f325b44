// Which analysed databases hold each distinct attachment of a sample.
#include "core/store/sample_coverage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>


// Shown by GoogleTest when rows differ.
void PrintTo(const CoverageRow& row, std::ostream* out) {
  *out << "{k " << row.databases << ", " << row.distinct << ", " << row.kilobytes << " KB}";
}

namespace {

AttachmentEntry Entry(const std::string& name, uint32_t storedSize) {
  AttachmentEntry entry{};
  std::strcpy(entry.name, name.c_str());
  entry.nameLength = static_cast<uint32_t>(name.size());
  entry.fileSize = storedSize;
  entry.storedSize = storedSize;
  entry.key = entry.nameLength + entry.fileSize;
  return entry;
}

class SampleCoverageTest : public ::testing::Test {
 protected:
  // One database: analysed with `names`, or skipped.
  void Database(const std::vector<std::string>& names, bool analysed = true) {
    for (const std::string& name : names) ASSERT_TRUE(coverage_.Add(Entry(name, 2048)));
    ListHeader list{};
    list.analyzed = analysed ? 1 : 0;
    list.dbSizeKB = 100;
    list.uniqueStoredKB = 2 * names.size();
    coverage_.Close(list);
  }
  SampleInputs Tables() const {
    SampleInputs inputs;
    coverage_.TablesInto(&inputs);
    return inputs;
  }

  SampleCoverage coverage_;
};

TEST_F(SampleCoverageTest, CountsDatabasesNotRepeats) {
  Database({"a", "a", "b"});  // group 0; "a" twice in one database
  Database({}, false);        // skipped: takes no group
  Database({"a", "c"});       // group 1
  for (int i = 2; i < 11; ++i) Database({"a"});  // groups 2..9, then 0 again
  const SampleInputs inputs = Tables();
  EXPECT_EQ(inputs.groups[0].databases, 2u);
  EXPECT_EQ(inputs.groups[1].databases, 1u);
  const std::vector<CoverageRow> whole = {{1, 2, 4}, {11, 1, 2}};
  EXPECT_EQ(inputs.coverage, whole);
  // Without group 0, "a" is in 9 databases and "b" in none; without group
  // 1, "c" is in none.
  const std::vector<CoverageRow> withoutFirst = {{1, 1, 2}, {9, 1, 2}};
  EXPECT_EQ(inputs.coverageWithout[0], withoutFirst);
  const std::vector<CoverageRow> withoutSecond = {{1, 1, 2}, {10, 1, 2}};
  EXPECT_EQ(inputs.coverageWithout[1], withoutSecond);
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
}

}  // namespace
