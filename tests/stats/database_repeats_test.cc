// A database's repeats found by fingerprint count its block exactly as the
// tree with names does, database after database, whatever their sizes; an
// emptied table keeps nothing of the database before.
#include "core/stats/database_repeats.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/stats/attachment_tree.h"
#include "tests/report/report_test_support.h"
#include "tests/support/attachment_entry.h"

namespace xaroest_test {
namespace {

class DatabaseRepeatsTest : public ReportTest {
 protected:
  // Counts `entries` as one database both ways and compares the blocks.
  void CountBothWays(const std::vector<AttachmentEntry>& entries) {
    ListHeader byName{};
    ListHeader byFingerprint{};
    InitializeListHeader(&byName);
    InitializeListHeader(&byFingerprint);
    for (const AttachmentEntry& entry : entries) {
      bool newByName = false;
      bool newByFingerprint = false;
      ASSERT_EQ(AddEntry(&byName, &entry, nullptr, &newByName), 0);
      ASSERT_EQ(repeats_.Add(&byFingerprint, HashAttachment(entry), &newByFingerprint), 0);
      ASSERT_EQ(newByFingerprint, newByName) << entry.name;
    }
    EXPECT_EQ(byFingerprint.numFiles, byName.numFiles);
    EXPECT_EQ(byFingerprint.numCounted, byName.numCounted);
    EXPECT_EQ(byFingerprint.numDups, byName.numDups);
    EXPECT_EQ(byFingerprint.storedKB, byName.storedKB);
    EXPECT_EQ(byFingerprint.dupStoredKB, byName.dupStoredKB);
    EXPECT_EQ(byFingerprint.uniqueStoredKB, byName.uniqueStoredKB);
    for (int i = 0; i < kCompressionTypes; ++i) {
      EXPECT_EQ(byFingerprint.perCompression[i], byName.perCompression[i]);
    }
    EXPECT_EQ(repeats_.size(), bt_count(&byName));
    bt_destroy(&byName);
    repeats_.Clear();
  }

  DatabaseRepeats repeats_;
};

// Attachments that differ in one field of the identity only, or in the
// compression type only (the same attachment), some below the minimum.
std::vector<AttachmentEntry> NearTwins() {
  return {Entry("a.pdf", 5000, 4096), Entry("a.pdf", 5000, 4096, 2),
          Entry("a.pdf", 5001, 4096), Entry("a.pdf", 5000, 4097),
          Entry("b.pdf", 5000, 4096), Entry("a.pdf ", 4999, 4096),
          Entry("small", 10, 100),    Entry("small", 10, 100),
          Entry("", 0, 0),            Entry("", 0, 0)};
}

TEST_F(DatabaseRepeatsTest, NearTwinsCountAsTheTreeCountsThem) {
  XAROMinimum = 1024;
  CountBothWays(NearTwins());
  // The next database starts empty: the same attachments are new again.
  CountBothWays(NearTwins());
}

// Databases of very different sizes one after the other, as a server has
// them: the table grows, is emptied, and is given back past its limit.
TEST_F(DatabaseRepeatsTest, DatabasesOfEverySizeInTurn) {
  std::mt19937 random(7);
  for (size_t attachments : {0u, 1u, 700u, 3u, 40000u, 5u, 600000u, 2u, 1500u}) {
    std::vector<AttachmentEntry> entries;
    const uint32_t distinct = static_cast<uint32_t>(attachments / 3 + 1);
    for (size_t i = 0; i < attachments; ++i) {
      const uint32_t which = random() % distinct;
      entries.push_back(Entry("file-" + std::to_string(which), which, 1024 + which,
                              static_cast<uint16_t>(which % 3)));
    }
    CountBothWays(entries);
  }
}

}  // namespace
}  // namespace xaroest_test
