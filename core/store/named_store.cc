#include "core/store/named_store.h"

#include "core/stats/attachment_tree.h"

NamedStore::NamedStore(bool sampling) {
  if (sampling) {
    tally_ = std::make_unique<SampleTally>();
    coverage_ = std::make_unique<SampleCoverage>();
  }
}

NamedStore::~NamedStore() { bt_destroy(&block_); }

STATUS NamedStore::Fail(STATUS status) {
  if (failure_.status == NOERROR) failure_.status = status;
  return failure_.status;
}

void NamedStore::BeginDatabase(const DatabaseStart&) {}

STATUS NamedStore::Add(const AttachmentEntry& entry, bool firstInDatabase) {
  if (failure_.status != NOERROR) return failure_.status;
  if (coverage_ && firstInDatabase && entry.storedSize >= XAROMinimum &&
      !coverage_->Add(FingerprintOf(entry), tally_->Database())) {
    return Fail(ERR_NO_MEMORY);
  }
  const STATUS status = AddEntry(&block_, &entry, &buckets_);
  return status == NOERROR ? NOERROR : Fail(status);
}

void NamedStore::EndDatabase(const ListHeader& database) {
  if (tally_) tally_->Close(database);
}

STATUS NamedStore::Settle(RunWideFigures* figures) {
  if (failure_.status != NOERROR) return failure_.status;
  TotalsInto(block_, figures);
  figures->distinct = block_.numCounted - block_.numDups;
  figures->distinctKB = block_.uniqueStoredKB;
  figures->buckets = buckets_;
  if (coverage_) {
    DistinctAttachments::Totals distinct;  // the tree's own count is exact
    const bool settled = coverage_->Settle(*tally_, &figures->sample, &distinct);
    coverage_.reset();
    if (!settled) return Fail(ERR_NO_MEMORY);
  }
  return NOERROR;
}

void NamedStore::Visit(const NodeVisitor& visit) {
  bt_inorder(&block_, WalkScope::kEvery, visit);
}
