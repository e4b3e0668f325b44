// Size buckets of the counted attachments.
#ifndef XAROEST_CORE_STATS_HISTOGRAM_H_
#define XAROEST_CORE_STATS_HISTOGRAM_H_

#include <cstdint>

inline constexpr int kHistBuckets = 11;
inline constexpr int kBucketSettingValues = 10;

struct HistogramBucket {
  uint32_t bound;  // exclusive upper bound in bytes; 0 for the overflow bucket
  uint32_t count;
  uint32_t cumCount;
  uint32_t sizeKB;
  uint32_t uniqueKB;
  uint32_t cumUniqueKB;
  float percent;
};

extern HistogramBucket HistBucket[kHistBuckets];

// Classifies one counted attachment by its stored size.
void AddToHistogram(uint32_t size, int isDuplicate);

// Replaces the bounds from the text of the XAROEST_BUCKETS setting: ten
// comma-separated, strictly increasing kilobyte values. Anything else leaves
// the bounds as they are. Returns true when the bounds were replaced.
bool ApplyBucketSetting(const char* setting);

// Back to the initial bounds and empty counts.
void ResetHistogram();

#endif  // XAROEST_CORE_STATS_HISTOGRAM_H_
