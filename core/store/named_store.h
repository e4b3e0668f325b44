// The run-wide store of a run that prints the run-wide attachments by name
// (-v): every distinct attachment kept exactly, names included, in an
// attachment tree (core/stats/attachment_tree.h).
#ifndef XAROEST_CORE_STORE_NAMED_STORE_H_
#define XAROEST_CORE_STORE_NAMED_STORE_H_

#include <memory>

#include "core/store/look_ahead_queue.h"
#include "core/store/run_wide_store.h"
#include "core/store/sample_coverage.h"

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
  const StoreFailure& Failure() const override { return failure_; }

 private:
  STATUS Fail(STATUS status);
  // `fingerprint` when the entry was fingerprinted already, or null.
  STATUS AddOne(const AttachmentEntry& entry, const AttachmentFingerprint* fingerprint,
                bool firstInDatabase);

  ListHeader block_{};
  HistogramCounts buckets_{};
  LookAheadQueue arrivals_{&block_, &buckets_};
  std::unique_ptr<SampleTally> tally_;        // with -p
  std::unique_ptr<SampleCoverage> coverage_;  // with -p
  StoreFailure failure_;
};

#endif  // XAROEST_CORE_STORE_NAMED_STORE_H_
