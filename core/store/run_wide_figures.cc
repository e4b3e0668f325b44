#include "core/store/run_wide_figures.h"

void ApplyRunWideFigures(const RunWideFigures& figures) {
  ListHeader& all = AllDbList;
  all.numFiles = figures.attachments;
  for (int i = 0; i < kCompressionTypes; ++i) {
    all.perCompression[i] = figures.compression[i];
  }
  all.numCounted = figures.counted;
  all.storedKB = figures.storedKB;
  all.uniqueStoredKB = figures.distinctKB;
  all.numDups = SizeLeft(figures.counted, figures.distinct);
  all.dupStoredKB = SizeLeft(figures.storedKB, figures.distinctKB);
  for (int i = 0; i < kHistBuckets; ++i) {
    static_cast<BucketCounts&>(HistBucket[i]) = figures.buckets[i];
  }
}
