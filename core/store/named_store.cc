#include "core/store/named_store.h"

#include "core/stats/attachment_tree.h"
#include "core/stats/attachment_tree_storage.h"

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
  return AddOne(entry, nullptr, firstInDatabase);
}

STATUS NamedStore::AddFingerprinted(const AttachmentEntry& entry, const HashedAttachment& hashed,
                                    bool firstInDatabase) {
  return AddOne(entry, &hashed.fingerprint, firstInDatabase);
}

// An attachment below the minimum is only counted, and needs no lookup.
STATUS NamedStore::AddOne(const AttachmentEntry& entry, const AttachmentFingerprint* fingerprint,
                          bool firstInDatabase) {
  if (failure_.status != NOERROR) return failure_.status;
  if (entry.storedSize < XAROMinimum) return AddEntry(&block_, &entry, &buckets_);
  if (coverage_ && firstInDatabase &&
      !coverage_->Add(fingerprint != nullptr ? *fingerprint : FingerprintOf(entry),
                      tally_->Database())) {
    return Fail(ERR_NO_MEMORY);
  }
  const STATUS status =
      arrivals_.Add(entry, fingerprint != nullptr ? AttachmentTree::Hash(entry, *fingerprint)
                                                  : AttachmentTree::Hash(entry));
  return status == NOERROR ? NOERROR : Fail(status);
}

void NamedStore::EndDatabase(const ListHeader& database) {
  if (tally_) tally_->Close(database);
}

STATUS NamedStore::Settle(RunWideFigures* figures) {
  if (failure_.status != NOERROR) return failure_.status;
  if (const STATUS status = arrivals_.Drain(); status != NOERROR) return Fail(status);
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
