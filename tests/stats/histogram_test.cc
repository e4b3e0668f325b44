/*
 * Checks how attachment sizes are sorted into histogram buckets, how each bucket adds up counts
 * and kilobytes, and how a bucket setting replaces the global bounds. Each test classifies sizes
 * into its own zeroed HistogramCounts and reads the global HistBucket bounds back as text.
 * ResetRun before and after every test, and ResetHistogram between cases, give each check the
 * initial bounds.
 */
#include "core/stats/histogram.h"

#include <gtest/gtest.h>

#include <string>

#include "core/run/run_reset.h"
#include "core/stats/stats.h"

namespace xaroest_test {
namespace {

class HistogramTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRun(); }
  void TearDown() override { ResetRun(); }

  // The bucket whose count one classification raised, or -1.
  static int BucketOf(uint32_t size) {
    // A zeroed block and one non-duplicate add, so exactly one bucket reaches count 1 and its
    // index is the answer.
    HistogramCounts counts{};
    AddToHistogram(&counts, size, 0);
    for (int i = 0; i < kHistBuckets; ++i) {
      if (counts[i].count == 1) return i;
    }
    return -1;
  }

  // Each bound is followed by a space, the overflow bucket's 0 included, so the text always ends
  // in "0 ".
  static std::string Bounds() {
    std::string text;
    for (const HistogramBucket& bucket : HistBucket) {
      text += std::to_string(bucket.bound) + " ";
    }
    return text;
  }
};

// Ten bounds in bytes, then 0 for the overflow bucket that has no upper bound.
constexpr const char* kInitialBounds =
    "4096 8192 16384 32768 65536 1048576 5242880 20971520 104857600 "
    "1073741824 0 ";

TEST_F(HistogramTest, ASizeEqualToABoundBelongsToTheNextBucket) {
  struct Case {
    uint32_t size;
    int bucket;
  };
  // For example, 4095 stays in bucket 0 and 4096 moves to bucket 1; bucket 10 takes everything
  // from 1073741824 up to the largest 32-bit size.
  const Case kCases[] = {
      {0, 0},          {1023, 0},        {4095, 0},         {4096, 1},
      {8191, 1},       {8192, 2},        {65535, 4},        {65536, 5},
      {1048575, 5},    {1048576, 6},     {104857599, 8},    {104857600, 9},
      {1073741823, 9}, {1073741824, 10}, {4294967295u, 10},
  };
  for (const Case& c : kCases) EXPECT_EQ(BucketOf(c.size), c.bucket) << c.size;
}

// The largest attachments are part of the store like any other.
TEST_F(HistogramTest, OverflowBucketAddsItsKilobytesLikeEveryBucket) {
  HistogramCounts counts{};
  AddToHistogram(&counts, 1073741824u, 0);
  AddToHistogram(&counts, 4294967295u, 0);
  AddToHistogram(&counts, 4294967295u, 1);
  const BucketCounts& overflow = counts[kHistBuckets - 1];
  EXPECT_EQ(overflow.count, 3u);
  EXPECT_EQ(overflow.uniqueCount, 2u);
  // 1073741824 / 1024 is 1048576 and 4294967295 / 1024 is 4194303 with the remainder dropped; the
  // duplicate still adds its kilobytes.
  EXPECT_EQ(overflow.sizeKB, 1048576u + 2u * 4194303u);
  EXPECT_EQ(overflow.uniqueKB, 1048576u + 4194303u);
}

TEST_F(HistogramTest, DuplicatesAddToSizeButNotToUniqueCountOrSize) {
  HistogramCounts counts{};
  AddToHistogram(&counts, 3069, 0);  // 2 KB once the remainder is dropped
  AddToHistogram(&counts, 3069, 1);
  AddToHistogram(&counts, 1023, 0);  // counted, 0 KB
  EXPECT_EQ(counts[0].count, 3u);
  EXPECT_EQ(counts[0].uniqueCount, 2u);
  // 2 + 2 + 0 KB in all, but only 2 + 0 KB unique, because the second add is flagged as a
  // duplicate.
  EXPECT_EQ(counts[0].sizeKB, 4u);
  EXPECT_EQ(counts[0].uniqueKB, 2u);
}

TEST_F(HistogramTest, SettingReplacesTheBoundsInKilobytes) {
  // Setting values are kilobytes, each multiplied by 1024, so 10 becomes the bound 10240.
  ASSERT_TRUE(ApplyBucketSetting("1,2,3,4,5,6,7,8,9,10"));
  EXPECT_EQ(Bounds(), "1024 2048 3072 4096 5120 6144 7168 8192 9216 10240 0 ");
  EXPECT_EQ(BucketOf(10239), 9);
  EXPECT_EQ(BucketOf(10240), 10);
}

TEST_F(HistogramTest, SettingMayStartAtZero) {
  ASSERT_TRUE(ApplyBucketSetting("0,4,8,16,32,64,1024,5120,20480,102400"));
  EXPECT_EQ(BucketOf(0), 1);  // bucket 0 holds nothing below 0
  EXPECT_EQ(BucketOf(104857599), 9);
  EXPECT_EQ(BucketOf(104857600), 10);
}

// The first setting is the initial bounds written in kilobytes, so it leaves the text unchanged.
// Spaces and empty fields are skipped. In the last case 4194305 * 1024 is 4294968320, which wraps
// in 32 bits to 1024.
TEST_F(HistogramTest, SettingTextIsReadLikeStrtokAndStrtol) {
  struct Case {
    const char* setting;
    const char* bounds;
  };
  const Case kCases[] = {
      {"4,8,16,32,64,1024,5120,20480,102400,1048576", kInitialBounds},
      {" 1, 2,3,4,5,6,7,8,9,10",
       "1024 2048 3072 4096 5120 6144 7168 8192 9216 10240 0 "},
      {",1,,2,3,4,5,6,7,8,9,10,",
       "1024 2048 3072 4096 5120 6144 7168 8192 9216 10240 0 "},
      {"1kb,2,3,4,5,6,7,8,9,10,1",  // digits up to the first other character
       "1024 2048 3072 4096 5120 6144 7168 8192 9216 10240 0 "},
      // Compared before the multiplication, so a large value wraps.
      {"1,2,3,4,5,6,7,8,9,4194305",
       "1024 2048 3072 4096 5120 6144 7168 8192 9216 1024 0 "},
  };
  for (const Case& c : kCases) {
    ResetHistogram();
    EXPECT_TRUE(ApplyBucketSetting(c.setting)) << c.setting;
    EXPECT_EQ(Bounds(), c.bounds) << c.setting;
  }
}

TEST_F(HistogramTest, InvalidSettingKeepsTheInitialBounds) {
  // "1,,,,,,,,,2" has empty fields skipped, so only two values are read. Every rejected setting
  // must leave the bounds as they were.
  const char* const kSettings[] = {
      "",
      "1,2,3,4,5,6,7,8,9",    // nine values
      "1,2,3,4,5,6,7,8,9,9",  // not strictly increasing
      "10,9,8,7,6,5,4,3,2,1",
      "a,b,c,d,e,f,g,h,i,j",    // all read as 0
      "-1,2,3,4,5,6,7,8,9,10",  // -1 is the largest 32-bit value
      "1,,,,,,,,,2",
  };
  for (const char* setting : kSettings) {
    ResetHistogram();
    EXPECT_FALSE(ApplyBucketSetting(setting)) << setting;
    EXPECT_EQ(Bounds(), kInitialBounds) << setting;
  }
}

}  // namespace
}  // namespace xaroest_test
