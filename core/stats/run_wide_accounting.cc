#include "core/stats/run_wide_accounting.h"

#include "core/output/out_of_memory.h"
#include "core/stats/attachment_tree.h"
#include "core/stats/clickhouse_run_wide.h"
#include "core/stats/distinct_attachments.h"
#include "core/stats/histogram.h"
#include "core/stats/run_wide_worker.h"
#include "core/stats/sample_coverage.h"

namespace {

bool g_keepNames = true;
// Fingerprints were handed over since the last settling. A capturing run
// feeds AllDbList itself, with every attachment a first occurrence: there
// is nothing to settle then.
bool g_unsettled = false;

// Made before main runs: the worker asks for it once per attachment.
DistinctAttachments* const g_fingerprints = new DistinctAttachments();

DistinctAttachments& Fingerprints() { return *g_fingerprints; }

// Runs on the worker thread: the only writer of the histogram and of
// AllDbList's attachment figures while fingerprints are counted.
void CountOnWorker(const RunWideItem& item) {
  const uint32_t size = item.storedSize;
  if (!CountAttachment(&AllDbList, size, item.compressionType)) return;
  AllDbList.numCounted += 1;
  AllDbList.storedKB += SizeToKB(size);
  // Counted as a repeat for now: which ones are first occurrences is known
  // when the run is settled.
  AddToHistogram(size, 1);
  if (OutOfMemory()) return;
  const AttachmentFingerprint fingerprint = FingerprintOfIdentity(
      item.identity, 4 * sizeof(uint32_t) + item.nameBytes, size);
  if (!Fingerprints().Add(fingerprint)) NoteOutOfMemory();
}

// The final count, shared by the worker and the run's thread: each takes
// half of the partitions.
struct SharedCount {
  DistinctAttachments::Totals halves[2];
  bool counted[2] = {false, false};
};

void CountHalf(int half, void* context) {
  auto* shared = static_cast<SharedCount*>(context);
  shared->counted[half] = Fingerprints().CountHalf(half, HistogramBucketOf,
                                                   &shared->halves[half]);
}

RunWideWorker* g_worker = nullptr;

RunWideWorker& Worker() {
  if (g_worker == nullptr) g_worker = new RunWideWorker(CountOnWorker);
  return *g_worker;
}

void StopWorker() {
  delete g_worker;
  g_worker = nullptr;
}

}  // namespace

void KeepRunWideNames(bool keep) { g_keepNames = keep; }

STATUS AddEntryToRunWide(const AttachmentEntry* entry) {
  if (SampleCoverageActive() && !ClickHouseRunActive() &&
      entry->storedSize >= XAROMinimum && !AddToSampleCoverage(*entry)) {
    return ERR_NO_MEMORY;
  }
  if (ClickHouseRunActive()) {
    AddEntryToClickHouse(*entry);
    return 0;
  }
  if (g_keepNames) return AddEntry(&AllDbList, entry, kHistogramRunWide);
  g_unsettled = true;
  Worker().Hand(*entry);
  return OutOfMemory() ? ERR_NO_MEMORY : 0;
}

void SettleRunWide() {
  if (ClickHouseRunActive()) {
    SettleClickHouseRun();
    return;
  }
  if (!g_unsettled) return;
  g_unsettled = false;
  Worker().Finish();
  SharedCount shared;
  if (!OutOfMemory()) Worker().Share(CountHalf, &shared);
  StopWorker();
  Fingerprints().Clear();
  if (OutOfMemory() || !shared.counted[0] || !shared.counted[1]) {
    NoteOutOfMemory();
    return;
  }
  DistinctAttachments::Totals totals;
  for (const DistinctAttachments::Totals& half : shared.halves) {
    totals.distinct += half.distinct;
    totals.kilobytes += half.kilobytes;
    for (int i = 0; i < kHistBuckets; ++i) {
      totals.bucketDistinct[i] += half.bucketDistinct[i];
      totals.bucketKilobytes[i] += half.bucketKilobytes[i];
    }
  }
  AllDbList.uniqueStoredKB = totals.kilobytes;
  AllDbList.numDups = AllDbList.numCounted - totals.distinct;
  AllDbList.dupStoredKB = AllDbList.storedKB - totals.kilobytes;
  for (int i = 0; i < kHistBuckets; ++i) {
    HistBucket[i].uniqueCount += totals.bucketDistinct[i];
    HistBucket[i].uniqueKB += totals.bucketKilobytes[i];
  }
}

void VisitRunWide(WalkScope scope,
                  const std::function<void(const AttachmentNode&)>& visit) {
  if (ClickHouseRunActive()) {
    WalkClickHouseRun(visit);
  } else {
    bt_inorder(&AllDbList, scope, visit);
  }
}

void ResetRunWideAccounting() {
  ResetClickHouseRun();
  StopWorker();
  g_keepNames = true;
  g_unsettled = false;
  Fingerprints().Clear();
}
