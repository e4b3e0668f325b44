// Size buckets of the counted attachments.
#ifndef XAROEST_CORE_STATS_HISTOGRAM_H_
#define XAROEST_CORE_STATS_HISTOGRAM_H_

#include <array>
#include <cstdint>

inline constexpr int kHistBuckets = 11;
inline constexpr int kBucketSettingValues = 10;

// What one bucket counts.
struct BucketCounts {
  uint64_t count = 0;        // attachments, repeats included
  uint64_t sizeKB = 0;
  uint64_t uniqueCount = 0;  // first occurrences: the store objects
  uint64_t uniqueKB = 0;
  bool operator==(const BucketCounts&) const = default;
};

// Counts per bucket, as a run-wide store keeps them until the run settles.
using HistogramCounts = std::array<BucketCounts, kHistBuckets>;

struct HistogramBucket : BucketCounts {
  uint32_t bound = 0;  // exclusive upper bound in bytes; 0 for the overflow bucket
};

// The run's buckets: bounds from the start of the run (initial or from the
// setting), counts as the run-wide store settled them.
extern HistogramBucket HistBucket[kHistBuckets];

// Classifies one counted attachment by its stored size into `counts`.
void AddToHistogram(HistogramCounts* counts, uint32_t size, int isDuplicate);

// The bucket a stored size belongs to.
int HistogramBucketOf(uint32_t size);

// Replaces the bounds from the text of the XAROEST_BUCKETS setting: ten
// comma-separated, strictly increasing kilobyte values. Anything else leaves
// the bounds as they are. Returns true when the bounds were replaced.
bool ApplyBucketSetting(const char* setting);

// Back to the initial bounds and empty counts. Called only by ResetRun.
void ResetHistogram();

#endif  // XAROEST_CORE_STATS_HISTOGRAM_H_
