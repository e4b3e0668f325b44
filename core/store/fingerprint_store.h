// The run-wide store of every run that does not print the run-wide
// attachments by name (every run without -v): fingerprints of the
// identities, counted on a thread of its own (core/store/
// distinct_attachments.h, run_wide_worker.h). Many times faster on large
// runs than a store with names, and the same figures. A sampled run keeps,
// instead of the fingerprints, one record per attachment and database that
// holds it (core/store/sample_coverage.h), from which the distinct figures
// come too.
#ifndef XAROEST_CORE_STORE_FINGERPRINT_STORE_H_
#define XAROEST_CORE_STORE_FINGERPRINT_STORE_H_

#include <atomic>
#include <memory>

#include "core/store/distinct_attachments.h"
#include "core/store/run_wide_store.h"
#include "core/store/run_wide_worker.h"
#include "core/store/sample_coverage.h"

class FingerprintStore : public RunWideStore {
 public:
  // `sampling` keeps the sample's coverage (-p). `firstCompaction` is the
  // fingerprint table's (tests choose a small one to reach compactions).
  explicit FingerprintStore(bool sampling,
                            uint64_t firstCompaction = DistinctAttachments::kFirstCompaction);
  ~FingerprintStore() override;

  void ReadingUsesSecondCore(bool uses) override;
  void BeginDatabase(const DatabaseStart& database) override;
  STATUS Add(const AttachmentEntry& entry, bool firstInDatabase) override;
  STATUS AddFingerprinted(const AttachmentEntry& entry, const HashedAttachment& hashed,
                          bool firstInDatabase) override;
  void EndDatabase(const ListHeader& database) override;
  STATUS Settle(RunWideFigures* figures) override;
  // Keeps no names: visits nothing.
  void Visit(const NodeVisitor& visit) override;
  const StoreFailure& Failure() const override { return failure_; }

 private:
  static void CountOnWorker(void* store, const RunWideItem& item);
  static void CountHalf(int half, void* shared);
  RunWideWorker& Worker();
  STATUS Fail(STATUS status);
  bool SettleCoverage(SampleInputs* sample, DistinctAttachments::Totals* distinct);
  bool CountDistinct(DistinctAttachments::Totals* totals);

  // The run's thread only.
  std::unique_ptr<RunWideWorker> worker_;  // started by the first Add
  StoreFailure failure_;
  std::unique_ptr<SampleTally> tally_;  // with -p

  // Set by the worker, read by the run's thread at every Add: on a cache
  // line of its own, away from what the worker writes at every item.
  alignas(64) std::atomic<bool> workerOutOfMemory_{false};

  // Written by the thread that counts (the worker, or the run's thread
  // while the worker is idle) only, until the run settles.
  alignas(64) ListHeader block_{};
  HistogramCounts buckets_{};
  DistinctAttachments fingerprints_;
  std::unique_ptr<SampleCoverage> coverage_;  // with -p, instead of the fingerprints
};

#endif  // XAROEST_CORE_STORE_FINGERPRINT_STORE_H_
