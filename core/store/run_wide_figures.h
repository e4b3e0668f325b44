// The run-wide figures a store settles, and the one place they reach the
// design's records.
#ifndef XAROEST_CORE_STORE_RUN_WIDE_FIGURES_H_
#define XAROEST_CORE_STORE_RUN_WIDE_FIGURES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/estimate/sampled_estimate.h"
#include "core/stats/histogram.h"
#include "core/stats/stats.h"

// What one capture or server of a merged analysis would save with a store
// of its own.
struct SourceFigures {
  std::string name;          // as listed, or the server's name
  uint64_t attachments = 0;  // counted ones: at or above the minimum
  uint64_t storedKB = 0;     // theirs, each in whole KB
  uint64_t distinct = 0;     // on its own
  uint64_t distinctKB = 0;
  uint64_t SavingsKB() const { return storedKB > distinctKB ? storedKB - distinctKB : 0; }
};

struct RunWideFigures {
  uint64_t attachments = 0;  // every attachment added
  uint64_t compression[kCompressionTypes] = {};
  uint64_t counted = 0;  // stored size at or above the minimum
  uint64_t storedKB = 0;
  uint64_t distinct = 0;  // counted, each distinct attachment once
  uint64_t distinctKB = 0;
  HistogramCounts buckets{};
  // With -p: the analysed databases' groups and the coverage tables. The
  // run totals (allDatabases, allKilobytes) are not the store's to fill.
  SampleInputs sample;
  // A merged analysis: each source's own figures, in the order read.
  std::vector<SourceFigures> sources;
  bool sourcesAreServers = false;  // a fleet run's, not captures
};

// Counts one attachment into `block`'s totals over every attachment: all
// of them and their compression types, and those at or above the minimum
// with their whole kilobytes. True when it is counted so.
bool CountIntoTotals(ListHeader* block, uint32_t storedSize, uint16_t compressionType);

// Those totals of `block` into `figures`.
void TotalsInto(const ListHeader& block, RunWideFigures* figures);

// Assigns the settled figures to AllDbList's attachment figures and to
// HistBucket's counts: repeats are what the distinct attachments leave,
// never below zero. Called once per run, when it settles.
void ApplyRunWideFigures(const RunWideFigures& figures);

#endif  // XAROEST_CORE_STORE_RUN_WIDE_FIGURES_H_
