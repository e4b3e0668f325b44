// The run-wide store of a live scan that writes a capture file (-c): each
// database becomes a DBASE line and each counted attachment an ATTMT line,
// and every attachment counts as a first occurrence, since the repeats are
// found only when the capture is analysed (-a).
#ifndef XAROEST_CORE_CAPTURE_CAPTURE_STORE_H_
#define XAROEST_CORE_CAPTURE_CAPTURE_STORE_H_

#include "core/store/run_wide_store.h"

class CaptureStore : public RunWideStore {
 public:
  void BeginDatabase(const DatabaseStart& database) override;
  STATUS Add(const AttachmentEntry& entry, bool firstInDatabase) override;
  void EndDatabase(const ListHeader& database) override;
  STATUS Settle(RunWideFigures* figures) override;
  // Keeps no attachments: visits nothing.
  void Visit(const NodeVisitor& visit) override;
  const StoreFailure& Failure() const override { return failure_; }

 private:
  ListHeader block_{};
  HistogramCounts buckets_{};
  StoreFailure failure_;
};

#endif  // XAROEST_CORE_CAPTURE_CAPTURE_STORE_H_
