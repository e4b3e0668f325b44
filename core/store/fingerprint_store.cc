#include "core/store/fingerprint_store.h"

#include "core/stats/attachment_tree.h"

namespace {

// The final count, shared by the worker and the run's thread: each takes
// half of the partitions.
struct SharedCount {
  const DistinctAttachments* fingerprints = nullptr;
  DistinctAttachments::Totals halves[2];
  bool counted[2] = {false, false};
};

}  // namespace

FingerprintStore::FingerprintStore(bool sampling)
    : coverage_(sampling ? std::make_unique<SampleCoverage>() : nullptr) {}

// The worker is joined before the fingerprints it counts go.
FingerprintStore::~FingerprintStore() { worker_.reset(); }

RunWideWorker& FingerprintStore::Worker() {
  if (!worker_) worker_ = std::make_unique<RunWideWorker>(CountOnWorker, this);
  return *worker_;
}

STATUS FingerprintStore::Fail(STATUS status) {
  if (failure_.status == NOERROR) failure_.status = status;
  return failure_.status;
}

void FingerprintStore::BeginDatabase(const DatabaseStart&) {}

// Runs on the worker thread: counts as a repeat for now, since which ones
// are first occurrences is known only when the run settles.
void FingerprintStore::CountOnWorker(void* context, const RunWideItem& item) {
  auto* store = static_cast<FingerprintStore*>(context);
  const uint32_t size = item.storedSize;
  ListHeader& block = store->block_;
  if (!CountAttachment(&block, size, item.compressionType)) return;
  block.numCounted += 1;
  block.storedKB += SizeToKB(size);
  AddToHistogram(&store->buckets_, size, 1);
  if (store->workerOutOfMemory_.load(std::memory_order_relaxed)) return;
  if (!store->fingerprints_.Add(
          FingerprintOfEncoded(item.identity, item.identityBytes))) {
    store->workerOutOfMemory_.store(true, std::memory_order_relaxed);
  }
}

STATUS FingerprintStore::Add(const AttachmentEntry& entry) {
  if (coverage_ && failure_.status == NOERROR &&
      entry.storedSize >= XAROMinimum && !coverage_->Add(entry)) {
    Fail(ERR_NO_MEMORY);
  }
  if (failure_.status != NOERROR) return failure_.status;
  Worker().Hand(entry);
  if (workerOutOfMemory_.load(std::memory_order_relaxed)) {
    return Fail(ERR_NO_MEMORY);
  }
  return NOERROR;
}

void FingerprintStore::EndDatabase(const ListHeader& database) {
  if (coverage_) coverage_->Close(database);
}

void FingerprintStore::CountHalf(int half, void* context) {
  auto* shared = static_cast<SharedCount*>(context);
  shared->counted[half] = shared->fingerprints->CountHalf(
      half, HistogramBucketOf, &shared->halves[half]);
}

STATUS FingerprintStore::Settle(RunWideFigures* figures) {
  SharedCount shared;
  shared.fingerprints = &fingerprints_;
  if (worker_) worker_->Finish();
  if (failure_.status == NOERROR &&
      !workerOutOfMemory_.load(std::memory_order_relaxed)) {
    if (worker_) {
      worker_->Share(CountHalf, &shared);
    } else {
      // Nothing was handed over: nothing to count but empty partitions.
      CountHalf(0, &shared);
      CountHalf(1, &shared);
    }
  }
  worker_.reset();
  fingerprints_.Clear();
  if (workerOutOfMemory_.load(std::memory_order_relaxed) ||
      !shared.counted[0] || !shared.counted[1]) {
    return Fail(ERR_NO_MEMORY);
  }

  figures->attachments = block_.numFiles;
  for (int i = 0; i < kCompressionTypes; ++i) {
    figures->compression[i] = block_.perCompression[i];
  }
  figures->counted = block_.numCounted;
  figures->storedKB = block_.storedKB;
  figures->buckets = buckets_;
  for (const DistinctAttachments::Totals& half : shared.halves) {
    figures->distinct += half.distinct;
    figures->distinctKB += half.kilobytes;
    for (int i = 0; i < kHistBuckets; ++i) {
      figures->buckets[i].uniqueCount += half.bucketDistinct[i];
      figures->buckets[i].uniqueKB += half.bucketKilobytes[i];
    }
  }
  if (coverage_) coverage_->TablesInto(&figures->sample);
  return NOERROR;
}

void FingerprintStore::Visit(const NodeVisitor&) {}
