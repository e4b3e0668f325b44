// Size buckets of the counted attachments.
#ifndef XAROEST_CORE_STATS_HISTOGRAM_H_
#define XAROEST_CORE_STATS_HISTOGRAM_H_

#include <cstdint>

inline constexpr int kHistBuckets = 11;
inline constexpr int kBucketSettingValues = 10;

struct HistogramBucket {
  uint32_t bound = 0;  // exclusive upper bound in bytes; 0 for the overflow bucket
  uint64_t count = 0;        // attachments, repeats included
  uint64_t cumCount = 0;     // of this bucket and every larger one
  uint64_t sizeKB = 0;
  uint64_t uniqueCount = 0;  // first occurrences: the store objects
  uint64_t cumUniqueCount = 0;
  uint64_t uniqueKB = 0;
  uint64_t cumUniqueKB = 0;
  float percent = 0.0f;
};

extern HistogramBucket HistBucket[kHistBuckets];

// Classifies one counted attachment by its stored size.
void AddToHistogram(uint32_t size, int isDuplicate);

// The bucket a stored size belongs to.
int HistogramBucketOf(uint32_t size);

// Replaces the bounds from the text of the XAROEST_BUCKETS setting: ten
// comma-separated, strictly increasing kilobyte values. Anything else leaves
// the bounds as they are. Returns true when the bounds were replaced.
bool ApplyBucketSetting(const char* setting);

// Back to the initial bounds and empty counts.
void ResetHistogram();

#endif  // XAROEST_CORE_STATS_HISTOGRAM_H_
