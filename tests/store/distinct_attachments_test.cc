// The fingerprint count of distinct attachments against a plain model: the
// same distinct count, kilobytes and buckets whatever the arrival order,
// the share of repeats and the compactions on the way.
#include "core/store/distinct_attachments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/stats/histogram.h"
#include "tests/support/attachment_entry.h"

namespace xaroest_test {
namespace {

using Identity = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, std::string>;

Identity IdentityOf(const AttachmentEntry& e) {
  return {e.key, e.storedSize, e.nameLength, e.fileSize, e.name};
}

int BucketByKilobytes(uint32_t storedSize) {
  return storedSize < 4096 ? 0 : storedSize < 1048576 ? 1 : kHistBuckets - 1;
}

// The totals a plain set of identities gives.
DistinctAttachments::Totals Model(const std::vector<AttachmentEntry>& entries) {
  std::set<Identity> seen;
  DistinctAttachments::Totals totals;
  for (const AttachmentEntry& e : entries) {
    if (!seen.insert(IdentityOf(e)).second) continue;
    const int bucket = BucketByKilobytes(e.storedSize);
    totals.distinct += 1;
    totals.kilobytes += e.storedSize >> 10;
    totals.bucketDistinct[bucket] += 1;
    totals.bucketKilobytes[bucket] += e.storedSize >> 10;
  }
  return totals;
}

// `count` attachments, `repeatShare` of them copies of an earlier one;
// names that differ in one byte, and sizes that differ only in the stored
// size, are different attachments.
std::vector<AttachmentEntry> Attachments(size_t count, double repeatShare,
                                         uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  std::vector<AttachmentEntry> entries;
  entries.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (!entries.empty() && share(random) < repeatShare) {
      entries.push_back(entries[random() % entries.size()]);
      continue;
    }
    const uint32_t n = static_cast<uint32_t>(i);
    entries.push_back(Entry("file-" + std::to_string(n % 997) + "-" + std::to_string(n / 997),
                            1000 + n % 5000, (n * 2654435761u) % 3000000, n % 4));
  }
  return entries;
}

void ExpectSameTotals(const DistinctAttachments::Totals& got,
                      const DistinctAttachments::Totals& want) {
  EXPECT_EQ(got.distinct, want.distinct);
  EXPECT_EQ(got.kilobytes, want.kilobytes);
  for (int i = 0; i < kHistBuckets; ++i) {
    EXPECT_EQ(got.bucketDistinct[i], want.bucketDistinct[i]) << i;
    EXPECT_EQ(got.bucketKilobytes[i], want.bucketKilobytes[i]) << i;
  }
}

TEST(DistinctAttachmentsTest, MatchesAPlainSetWithAndWithoutCompactions) {
  struct Case {
    size_t count;
    double repeatShare;
    uint64_t firstCompaction;
  };
  const Case kCases[] = {
      {0, 0.0, 1000},          {1, 0.0, 1000},
      {20000, 0.0, 1000},      {20000, 0.2, 1000},
      {20000, 0.8, 1000},      {20000, 0.95, 1000},
      {20000, 0.5, 1u << 30},  // no compaction before the count
      // Hundreds of records in every partition: blocks fill, and
      // compactions write whole blocks back.
      {600000, 0.0, 150000},   {600000, 0.5, 100000},
      {600000, 0.9, 50000},
  };
  for (const Case& c : kCases) {
    std::vector<AttachmentEntry> entries = Attachments(c.count, c.repeatShare, 7);
    DistinctAttachments distinct(c.firstCompaction);
    for (const AttachmentEntry& e : entries) ASSERT_TRUE(distinct.Add(FingerprintOf(e)));
    DistinctAttachments::Totals totals;
    ASSERT_TRUE(distinct.Count(BucketByKilobytes, &totals));
    ExpectSameTotals(totals, Model(entries));
    // Compactions keep fingerprints near twice the distinct ones at most.
    EXPECT_LE(distinct.size(), std::max<uint64_t>(5 * totals.distinct / 2, c.firstCompaction))
        << c.count << " " << c.repeatShare;
  }
}

TEST(DistinctAttachmentsTest, HalvesAddUpToTheWhole) {
  std::vector<AttachmentEntry> entries = Attachments(5000, 0.3, 11);
  DistinctAttachments distinct;
  for (const AttachmentEntry& e : entries) ASSERT_TRUE(distinct.Add(FingerprintOf(e)));
  DistinctAttachments::Totals halves;
  ASSERT_TRUE(distinct.CountHalf(0, BucketByKilobytes, &halves));
  ASSERT_TRUE(distinct.CountHalf(1, BucketByKilobytes, &halves));
  ExpectSameTotals(halves, Model(entries));
}

// Every field of the identity tells attachments apart.
TEST(DistinctAttachmentsTest, EveryIdentityFieldCounts) {
  AttachmentEntry base = Entry("report.pdf", 2044, 1907, 1);
  std::vector<AttachmentEntry> entries(6, base);
  entries[1].key += 1;
  entries[2].storedSize += 1;
  entries[3].nameLength += 1;
  entries[4].fileSize += 1;
  entries[5].name[0] = 'R';
  DistinctAttachments distinct;
  for (const AttachmentEntry& e : entries) ASSERT_TRUE(distinct.Add(FingerprintOf(e)));
  ASSERT_TRUE(distinct.Add(FingerprintOf(base)));
  DistinctAttachments::Totals totals;
  ASSERT_TRUE(distinct.Count(BucketByKilobytes, &totals));
  EXPECT_EQ(totals.distinct, 6u);
}

TEST(DistinctAttachmentsTest, NoMemoryIsReportedNotIgnored) {
  DistinctAttachments distinct;
  DistinctAttachments::SetFailAllocationsForTesting(true);
  const AttachmentEntry e = Entry("a", 1, 1);
  EXPECT_FALSE(distinct.Add(FingerprintOf(e)));
  DistinctAttachments::SetFailAllocationsForTesting(false);
  EXPECT_TRUE(distinct.Add(FingerprintOf(e)));
  DistinctAttachments::SetFailAllocationsForTesting(true);
  DistinctAttachments::Totals totals;
  EXPECT_FALSE(distinct.Count(BucketByKilobytes, &totals));
  DistinctAttachments::SetFailAllocationsForTesting(false);
}

}  // namespace
}  // namespace xaroest_test
