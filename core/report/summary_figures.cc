/*
 * Derives the summary's figures from a database list, the run-wide counters and the settled
 * run-wide figures, and keeps the printed result for later readers. ComputeSummary fills the exact
 * counts first, then the capture split when at least two sources were merged, then, for a sampled
 * run, the float extrapolation and the estimate of unseen repeats. RememberSummary stores a copy
 * in the run's state, and LastSummary hands back that copy until the next call replaces it.
 */
#include "core/report/summary_figures.h"

#include <cstdint>
#include <memory>

#include "core/output/run_globals.h"
#include "core/output/run_state.h"
#include "core/store/run_accounting.h"

namespace {

constexpr uint32_t kDirectoryEntryBytes = 40;  // per object in the store

// The share of all database kilobytes that was analysed; 0 when there is
// nothing to scale by.
float SamplingFactor() {
  if (DSI.allDbKB == 0) return 0.0f;
  const float all = static_cast<float>(DSI.allDbKB);
  // E.g. 1000 KB in all with 250 KB skipped gives 0.75.
  return (all - static_cast<float>(DSI.skippedDbKB)) / all;
}

// An extrapolated size as the unsigned kilobyte count it stands for.
uint64_t ClampToKilobytes(float kilobytes) {
  if (!(kilobytes > 0.0f)) return 0;  // negative, or not a number
  // 2^64 is the first float past the range.
  if (kilobytes >= 18446744073709551616.0f) return UINT64_MAX;
  return static_cast<uint64_t>(kilobytes);
}

ExtrapolatedFigures Extrapolate(const ListHeader* list,
                                const ScanRequest* request) {
  ExtrapolatedFigures e;
  e.percent = static_cast<int>(request->percent);
  e.databases = totaldbs;
  e.skippedDatabases = totalskippeddbs;
  e.allKB = DSI.allDbKB;
  e.skippedKB = DSI.skippedDbKB;
  const float f = SamplingFactor();
  // With no factor the figures stay zero and available stays false, so the report prints N/A.
  if (f == 0.0f) return e;
  e.available = true;
  const float dups = static_cast<float>(list->numDups);
  const float counted = static_cast<float>(list->numCounted);
  const float remaining =
      static_cast<float>(SizeLeft(list->dbSizeKB, list->storedKB));
  // Store kilobytes: the distinct data plus 40 bytes per distinct object, turned into kilobytes by
  // the factor 1/1024; e.g. 1000 objects add about 39.06 KB.
  const float directory = static_cast<float>(list->uniqueStoredKB) +
                          (counted - dups) *
                              static_cast<float>(kDirectoryEntryBytes) *
                              0.0009765625f;
  // Each analysed figure is divided by the analysed share to stand for all databases, e.g. 300
  // attachments at 0.75 give 400.
  e.attachments = static_cast<float>(list->numFiles) / f;
  e.duplicates = dups / f;
  e.newSizeKB = ClampToKilobytes(remaining / f);
  e.storeKB = ClampToKilobytes(directory / f);
  e.savingsKB = ClampToKilobytes(static_cast<float>(list->dupStoredKB) / f);
  return e;
}

// Rounded to whole kilobytes, within 0 .. 2^64 - 1.
uint64_t WholeKilobytes(double kilobytes) {
  if (!(kilobytes > 0.0)) return 0;
  if (kilobytes >= 18446744073709551616.0) return UINT64_MAX;
  // Adding 0.5 before truncation rounds to nearest: 2.5 KB becomes 3.
  return static_cast<uint64_t>(kilobytes + 0.5);
}

SampledFigures EstimateWithUnseenRepeats() {
  const RunWideFigures* settled = SettledRunWideFigures();
  // With no settled run-wide figures the estimate is a default one, not available.
  if (settled == nullptr) return {};
  const SampleInputs& inputs = settled->sample;
  const SampledEstimate e = EstimateFromSample(inputs);
  SampledFigures f;
  f.available = e.available;
  if (!e.available) return f;
  f.exact = e.exact;
  f.supportable = e.supportable;
  f.analysedDatabases = e.analysedDatabases;
  f.allDatabases = e.allDatabases;
  f.unsizedDatabases = e.unsizedDatabases;
  f.analysedShare = e.analysedShare;
  f.kilobyteShare = e.kilobyteShare;
  f.savingsKB = WholeKilobytes(e.savingsKB.value);
  f.savingsLowKB = WholeKilobytes(e.savingsKB.low);
  f.savingsHighKB = WholeKilobytes(e.savingsKB.high);
  f.storeKB = WholeKilobytes(e.storeKB.value);
  f.storeLowKB = WholeKilobytes(e.storeKB.low);
  f.storeHighKB = WholeKilobytes(e.storeKB.high);
  f.seenSavingsKB = WholeKilobytes(e.seenSavingsKB);
  f.seenStoreKB = WholeKilobytes(e.seenStoreKB);
  f.largestUnanalysed = e.largestUnanalysed;
  f.unseenKB = WholeKilobytes(e.unseenKB);
  // A count of objects, rounded like the kilobytes.
  f.unseenObjects = WholeKilobytes(e.unseenObjects);
  f.coverage = inputs.coverage.Merged();
  return f;
}

// A sample that skipped nothing is the whole: its estimate is the
// summary's own figures, to the kilobyte.
SampledFigures ExactEstimate(const SummaryFigures& s) {
  SampledFigures f;
  // Repeats across databases need two of them.
  f.available = f.exact = f.supportable = s.databasesAnalyzed >= 2;
  f.analysedDatabases = f.allDatabases = s.databasesAnalyzed;
  f.analysedShare = f.kilobyteShare = f.available ? 1.0 : 0.0;
  f.savingsKB = f.savingsLowKB = f.savingsHighKB = f.seenSavingsKB = s.savingsKB;
  f.storeKB = f.storeLowKB = f.storeHighKB = f.seenStoreKB = s.storeKB;
  return f;
}

}  // namespace

SummaryFigures ComputeSummary(const ListHeader* list,
                              const ScanRequest* request) {
  SummaryFigures s;
  s.databasesAnalyzed = DSI.dbsAnalyzed;
  s.databaseErrors = DSI.dbErrors;
  s.examinedKB = list->dbSizeKB;
  s.attachments = list->numFiles;
  s.duplicatesKnown = DatafileFD == nullptr;
  s.duplicates = list->numDups;
  s.newSizeKB = SizeLeft(list->dbSizeKB, list->storedKB);
  // Each object in the store also costs a directory entry.
  const uint64_t distinct = list->numCounted - list->numDups;
  // Integer division: 1000 distinct objects add 40000 / 1024 = 39 KB, where the float
  // extrapolation keeps the fraction.
  s.storeKB = list->uniqueStoredKB + (distinct * kDirectoryEntryBytes) / 1024u;
  s.storeObjects = distinct;
  s.savingsKB = list->dupStoredKB;
  for (int i = 0; i < kCompressionTypes; ++i) {
    s.compression[i] = list->perCompression[i];
  }
  const RunWideFigures* runWide = SettledRunWideFigures();
  // The split by capture needs known repeats and at least two merged sources; otherwise captures
  // stays empty and the report prints no split.
  if (s.duplicatesKnown && runWide != nullptr && runWide->sources.size() >= 2) {
    s.captures = runWide->sources;
    s.capturesAreServers = runWide->sourcesAreServers;
    uint64_t own = 0;
    for (const SourceFigures& capture : s.captures) own += capture.SavingsKB();
    // What the run saves beyond the sum of each capture's own savings, through SizeLeft.
    s.acrossCapturesKB = SizeLeft(s.savingsKB, own);
  }
  s.sampled = (request->flags & kFlagSampling) != 0;
  if (s.sampled) s.extrapolation = Extrapolate(list, request);
  // A capturing run does not know its repeats, across databases least.
  if (s.sampled && s.duplicatesKnown) {
    // When no database was skipped the sample is the whole, so the summary's own figures serve
    // without estimating.
    s.estimate = totalskippeddbs == 0 ? ExactEstimate(s) : EstimateWithUnseenRepeats();
  }
  return s;
}

const SummaryFigures* LastSummary() { return TheRun().summary.get(); }

void RememberSummary(const SummaryFigures& figures) {
  // Each call replaces the stored copy with a new one.
  TheRun().summary = std::make_shared<const SummaryFigures>(figures);
}
