/*
 * Builds a named tree of the run's attachments. AddOne hashes each attachment on the run's thread
 * and hands its numbers and a copy of its name to a NamedWorker, whose CountOnWorker only counts
 * one below XAROMinimum and queues any other in arrivals_ for the tree. A lack of memory on the
 * worker is signalled through countOutOfMemory_ and surfaces at the next AddOne or at Settle. With
 * sampling, first occurrences within a database also go to SampleCoverage on the run's thread.
 */
#include "core/store/named_store.h"

#include <cstring>

#include "core/stats/attachment_identity.h"
#include "core/stats/attachment_tree.h"
#include "core/stats/attachment_tree_storage.h"

NamedStore::NamedStore(bool sampling) {
  if (sampling) {
    tally_ = std::make_unique<SampleTally>();
    coverage_ = std::make_unique<SampleCoverage>();
  }
}

// The worker is joined before the tree it builds goes.
NamedStore::~NamedStore() {
  worker_.reset();
  bt_destroy(&block_);
}

NamedWorker& NamedStore::Worker() {
  // Started by the first AddOne, so a store that gets no attachment never starts one.
  if (!worker_) worker_ = std::make_unique<NamedWorker>(CountOnWorker, this);
  return *worker_;
}

STATUS NamedStore::Fail(STATUS status) {
  if (failure_.status == NOERROR) failure_.status = status;
  return failure_.status;
}

void NamedStore::BeginDatabase(const DatabaseStart&) {}

// Runs on the worker thread (or on the run's thread while the worker is
// idle). An attachment below the minimum is only counted.
void NamedStore::CountOnWorker(void* context, const NamedItem& item) {
  auto* store = static_cast<NamedStore*>(context);
  // Small attachments skip the queue, so they are counted ahead of larger ones still waiting in
  // it.
  if (item.numbers.storedSize < XAROMinimum) {
    CountAttachment(&store->block_, item.numbers.storedSize, item.compressionType);
    return;
  }
  const HashedIdentity hashed{{item.numbers, item.name, item.nameBytes}, item.hash};
  // The queue's failure only sets the flag, which the run's thread reads after each hand-over.
  if (store->arrivals_.Add(hashed, item.compressionType, item.refCount) != NOERROR) {
    store->countOutOfMemory_.store(true, std::memory_order_relaxed);
  }
}

STATUS NamedStore::Add(const AttachmentEntry& entry, bool firstInDatabase) {
  return AddOne(entry, nullptr, firstInDatabase);
}

STATUS NamedStore::AddFingerprinted(const AttachmentEntry& entry, const HashedAttachment& hashed,
                                    bool firstInDatabase) {
  return AddOne(entry, &hashed, firstInDatabase);
}

STATUS NamedStore::AddOne(const AttachmentEntry& entry, const HashedAttachment* hashed,
                          bool firstInDatabase) {
  if (failure_.status != NOERROR) return failure_.status;
  // This decides both whether the sample sees the attachment and whether it is hashed for the
  // tree.
  const bool counted = entry.storedSize >= XAROMinimum;
  // Only first occurrences within a database, at or above the minimum, reach the coverage; a
  // fingerprint already computed is used when given.
  if (coverage_ && firstInDatabase && counted &&
      !coverage_->Add(hashed != nullptr ? hashed->fingerprint : FingerprintOf(entry),
                      tally_->Database())) {
    return Fail(ERR_NO_MEMORY);
  }
  // An attachment below the minimum is not hashed for the tree.
  const HashedIdentity identity = hashed != nullptr ? AttachmentTree::Hash(entry, *hashed)
                                  : counted         ? AttachmentTree::Hash(entry)
                                                    : HashedIdentity{IdentityOf(entry), 0};
  const uint16_t nameBytes = identity.identity.nameBytes;
  // The fill copies the name into bytes the worker provides and points the item at them; entry and
  // identity are captured by reference, so the fill relies on running within this call.
  Worker().HandWithBytes(nameBytes, [&entry, &identity, nameBytes](NamedItem* item, char* name) {
    std::memcpy(name, entry.name, nameBytes);
    *item = {identity.identity.numbers, entry.refCount, entry.compressionType, nameBytes,
             identity.hash, name};
  });
  // The run fails at the first AddOne after the worker flags a lack of memory.
  if (countOutOfMemory_.load(std::memory_order_relaxed)) return Fail(ERR_NO_MEMORY);
  return NOERROR;
}

void NamedStore::EndDatabase(const ListHeader& database) {
  if (tally_) tally_->Close(database);
}

STATUS NamedStore::Settle(RunWideFigures* figures) {
  // Finish comes before Drain, so the queue is emptied only once the worker is done.
  if (worker_) worker_->Finish();
  if (arrivals_.Drain() != NOERROR) countOutOfMemory_.store(true, std::memory_order_relaxed);
  if (countOutOfMemory_.load(std::memory_order_relaxed)) Fail(ERR_NO_MEMORY);
  // After any failure no figures are written.
  if (failure_.status != NOERROR) return failure_.status;
  TotalsInto(block_, figures);
  // Distinct is counted minus repeats; distinctKB is the tree's unique stored KB.
  figures->distinct = block_.numCounted - block_.numDups;
  figures->distinctKB = block_.uniqueStoredKB;
  figures->buckets = buckets_;
  if (coverage_) {
    DistinctAttachments::Totals distinct;  // the tree's own count is exact
    // The coverage's own distinct totals are discarded; it is settled for the sample figures only,
    // then freed.
    const bool settled = coverage_->Settle(*tally_, &figures->sample, &distinct);
    coverage_.reset();
    if (!settled) return Fail(ERR_NO_MEMORY);
  }
  return NOERROR;
}

void NamedStore::Visit(const NodeVisitor& visit) {
  bt_inorder(&block_, WalkScope::kEvery, visit);
}

// The worker is idle once the store is settled: it takes half the visits.
bool NamedStore::VisitOnTwoThreads(const std::function<void(const TwoThreadWalk&)>& use) {
  // Without a worker thread this returns false and use is not called.
  if (!worker_ || !worker_->HasThread()) return false;
  const ShareHalves share = [this](void (*work)(int, void*), void* context) {
    worker_->Share(work, context);
  };
  // The walk's order is put together on both threads too.
  const size_t size = bt_begin_walk(&block_, &share);
  // use gets the walk's size, a visitor for any index range and the share, so it can split the
  // range between the two threads.
  use({size,
       [this](size_t begin, size_t end, const NodeVisitor& visit) {
         bt_visit_range(&block_, begin, end, visit);
       },
       share});
  // The walk is ended after use returns, so the ranges are only valid inside use.
  bt_end_walk(&block_);
  return true;
}
