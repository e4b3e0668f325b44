// The figures of the summary and of its extrapolation, computed once for
// the text report and for the run record (-j), so that both say the same.
#ifndef XAROEST_CORE_REPORT_SUMMARY_FIGURES_H_
#define XAROEST_CORE_REPORT_SUMMARY_FIGURES_H_

#include <cstdint>

#include <vector>

#include "core/estimate/sampled_estimate.h"
#include "core/stats/stats.h"
#include "core/store/source_savings.h"

struct ExtrapolatedFigures {
  int percent = 0;
  uint64_t databases = 0;
  uint64_t skippedDatabases = 0;
  uint64_t allKB = 0;
  uint64_t skippedKB = 0;
  bool available = false;  // false: the report prints "N/A"
  float attachments = 0;   // printed rounded to whole numbers
  float duplicates = 0;
  uint64_t newSizeKB = 0;
  uint64_t storeKB = 0;
  uint64_t savingsKB = 0;
};

// The estimate that counts repeats across databases the sample missed, in
// whole kilobytes as the report prints them.
struct SampledFigures {
  bool available = false;  // two databases analysed, or every one
  bool exact = false;      // every database analysed
  bool supportable = false;
  uint64_t analysedDatabases = 0;
  uint64_t allDatabases = 0;
  uint64_t unsizedDatabases = 0;
  double analysedShare = 0;
  double kilobyteShare = 0;
  uint64_t savingsKB = 0, savingsLowKB = 0, savingsHighKB = 0;
  uint64_t storeKB = 0, storeLowKB = 0, storeHighKB = 0;
  uint64_t seenSavingsKB = 0, seenStoreKB = 0;  // the bounds the sample shows
  std::vector<UnanalysedDatabase> largestUnanalysed;
  uint64_t unseenKB = 0;
  uint64_t unseenObjects = 0;
  std::vector<CoverageRow> coverage;
};

struct SummaryFigures {
  uint64_t databasesAnalyzed = 0;
  uint64_t databaseErrors = 0;
  uint64_t examinedKB = 0;
  uint64_t attachments = 0;
  bool duplicatesKnown = true;  // false while capturing (-c)
  uint64_t duplicates = 0;
  uint64_t newSizeKB = 0;
  uint64_t storeKB = 0;  // the distinct attachments and their bookkeeping
  uint64_t storeObjects = 0;  // the distinct attachments
  uint64_t savingsKB = 0;
  uint64_t compression[kCompressionTypes] = {};
  // A merged analysis of two captures or more: what each would save on its
  // own, and what only repeats across them save.
  std::vector<SourceFigures> captures;
  uint64_t acrossCapturesKB = 0;
  bool capturesAreServers = false;  // a fleet run's servers
  bool sampled = false;
  ExtrapolatedFigures extrapolation;
  SampledFigures estimate;  // with the extrapolation, when duplicates are known
};

SummaryFigures ComputeSummary(const ListHeader* list, const ScanRequest* request);

// The figures the run's summary printed; null before it was printed.
const SummaryFigures* LastSummary();
void RememberSummary(const SummaryFigures& figures);

#endif  // XAROEST_CORE_REPORT_SUMMARY_FIGURES_H_
