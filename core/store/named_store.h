// The run-wide store of a run that prints the run-wide attachments by name
// (-v): every distinct attachment kept exactly, names included, in an
// attachment tree (core/stats/attachment_tree.h), built on a thread of its
// own (core/store/batch_worker.h) while the run's thread reads. Also while a
// capture file is read ahead on a third: the run's thread, which prints
// every database's attachments, is the busiest of the three.
#ifndef XAROEST_CORE_STORE_NAMED_STORE_H_
#define XAROEST_CORE_STORE_NAMED_STORE_H_

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/stats/attachment_identity.h"
#include "core/store/batch_worker.h"
#include "core/store/look_ahead_queue.h"
#include "core/store/run_wide_store.h"
#include "core/store/sample_coverage.h"

// One attachment as the worker counts it: its identity hashed on the run's
// thread, its name's bytes copied beside it in its batch.
struct NamedItem {
  IdentityNumbers numbers;
  uint32_t refCount;
  uint16_t compressionType;
  uint16_t nameBytes;
  uint64_t hash;
  const char* name;  // not terminated
};

// Room for the names of a full batch of about 30 bytes each (a batch with
// longer ones goes early).
inline constexpr size_t kNamedBatchBytes = 64 * 1024;
static_assert(kAttachmentNameMax <= kNamedBatchBytes);
using NamedWorker = BatchWorker<NamedItem, kNamedBatchBytes>;

class NamedStore : public RunWideStore {
 public:
  // `sampling` keeps the sample's coverage (-p).
  explicit NamedStore(bool sampling);
  ~NamedStore() override;

  void BeginDatabase(const DatabaseStart& database) override;
  STATUS Add(const AttachmentEntry& entry, bool firstInDatabase) override;
  STATUS AddFingerprinted(const AttachmentEntry& entry, const HashedAttachment& hashed,
                          bool firstInDatabase) override;
  void EndDatabase(const ListHeader& database) override;
  STATUS Settle(RunWideFigures* figures) override;
  void Visit(const NodeVisitor& visit) override;
  bool VisitOnTwoThreads(const std::function<void(const TwoThreadWalk&)>& use) override;
  const StoreFailure& Failure() const override { return failure_; }

 private:
  static void CountOnWorker(void* store, const NamedItem& item);
  NamedWorker& Worker();
  STATUS Fail(STATUS status);
  // `hashed` when the entry was hashed already, or null.
  STATUS AddOne(const AttachmentEntry& entry, const HashedAttachment* hashed,
                bool firstInDatabase);

  // The run's thread only.
  std::unique_ptr<NamedWorker> worker_;  // started by the first Add
  StoreFailure failure_;
  std::unique_ptr<SampleTally> tally_;        // with -p
  std::unique_ptr<SampleCoverage> coverage_;  // with -p

  // Set by the thread that counts, read by the run's thread at every Add.
  alignas(64) std::atomic<bool> countOutOfMemory_{false};

  // Written by the thread that counts (the worker, or the run's thread
  // while the worker is idle) only, until the run settles.
  alignas(64) ListHeader block_{};
  HistogramCounts buckets_{};
  LookAheadQueue arrivals_{&block_, &buckets_};
};

#endif  // XAROEST_CORE_STORE_NAMED_STORE_H_
