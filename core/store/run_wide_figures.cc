/*
 * Moves attachment totals from a block into RunWideFigures and from those figures into AllDbList
 * and HistBucket.
 */
#include "core/store/run_wide_figures.h"

#include "core/stats/attachment_tree.h"

bool CountIntoTotals(ListHeader* block, uint32_t storedSize, uint16_t compressionType) {
  // Attachments CountAttachment rejects add nothing to the counted totals; counted ones add their
  // size rounded to whole KB.
  if (!CountAttachment(block, storedSize, compressionType)) return false;
  block->numCounted += 1;
  block->storedKB += SizeToKB(storedSize);
  return true;
}

void TotalsInto(const ListHeader& block, RunWideFigures* figures) {
  figures->attachments = block.numFiles;
  for (int i = 0; i < kCompressionTypes; ++i) {
    figures->compression[i] = block.perCompression[i];
  }
  figures->counted = block.numCounted;
  figures->storedKB = block.storedKB;
}

void ApplyRunWideFigures(const RunWideFigures& figures) {
  ListHeader& all = AllDbList;
  all.numFiles = figures.attachments;
  for (int i = 0; i < kCompressionTypes; ++i) {
    all.perCompression[i] = figures.compression[i];
  }
  all.numCounted = figures.counted;
  all.storedKB = figures.storedKB;
  all.uniqueStoredKB = figures.distinctKB;
  // SizeLeft floors at zero: 10 counted with 7 distinct gives 3 repeats.
  all.numDups = SizeLeft(figures.counted, figures.distinct);
  all.dupStoredKB = SizeLeft(figures.storedKB, figures.distinctKB);
  for (int i = 0; i < kHistBuckets; ++i) {
    // Overwrites only the BucketCounts part of each HistBucket entry.
    static_cast<BucketCounts&>(HistBucket[i]) = figures.buckets[i];
  }
}
