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

FingerprintStore::FingerprintStore(bool sampling, uint64_t firstCompaction)
    : fingerprints_(firstCompaction) {
  if (sampling) {
    tally_ = std::make_unique<SampleTally>();
    coverage_ = std::make_unique<SampleCoverage>();
  }
}

// The worker is joined before the records it counts go.
FingerprintStore::~FingerprintStore() { worker_.reset(); }

RunWideWorker& FingerprintStore::Worker() {
  if (!worker_) worker_ = std::make_unique<RunWideWorker>(CountOnWorker, this);
  return *worker_;
}

STATUS FingerprintStore::Fail(STATUS status) {
  if (failure_.status == NOERROR) failure_.status = status;
  return failure_.status;
}

void FingerprintStore::ReadingUsesSecondCore(bool uses) { Worker().CountOnCaller(uses); }

void FingerprintStore::BeginDatabase(const DatabaseStart&) {}

// Runs on the worker thread (or on the run's thread while the worker is
// idle, RunWideWorker::CountOnCaller): counts as a repeat for now, since
// which ones are first occurrences is known only when the run settles.
void FingerprintStore::CountOnWorker(void* context, const RunWideItem& item) {
  auto* store = static_cast<FingerprintStore*>(context);
  const uint32_t size = item.fingerprint.storedSize;
  ListHeader& block = store->block_;
  if (!CountIntoTotals(&block, size, item.compressionType)) return;
  AddToHistogram(&store->buckets_, size, 1);
  if (store->workerOutOfMemory_.load(std::memory_order_relaxed)) return;
  bool kept = true;
  if (store->coverage_) {
    // A repeat inside its database tells the sample nothing new.
    if (item.firstInDatabase) {
      kept = store->coverage_->Add(item.fingerprint, item.database);
    }
  } else {
    kept = store->fingerprints_.Add(item.fingerprint);
  }
  if (!kept) store->workerOutOfMemory_.store(true, std::memory_order_relaxed);
}

STATUS FingerprintStore::Add(const AttachmentEntry& entry, bool firstInDatabase) {
  return AddFingerprinted(entry, HashAttachment(entry), firstInDatabase);
}

STATUS FingerprintStore::AddFingerprinted(const AttachmentEntry&, const HashedAttachment& hashed,
                                          bool firstInDatabase) {
  if (failure_.status != NOERROR) return failure_.status;
  const uint64_t database = tally_ ? tally_->Database() : 0;
  Worker().Hand({hashed.fingerprint, static_cast<uint32_t>(database), hashed.compressionType,
                 firstInDatabase});
  if (workerOutOfMemory_.load(std::memory_order_relaxed)) {
    return Fail(ERR_NO_MEMORY);
  }
  return NOERROR;
}

void FingerprintStore::EndDatabase(const ListHeader& database) {
  if (tally_) tally_->Close(database);
}

void FingerprintStore::CountHalf(int half, void* context) {
  auto* shared = static_cast<SharedCount*>(context);
  shared->counted[half] = shared->fingerprints->CountHalf(
      half, HistogramBucketOf, &shared->halves[half]);
}

// The fingerprints' distinct attachments, counted by both threads.
bool FingerprintStore::CountDistinct(DistinctAttachments::Totals* totals) {
  SharedCount shared;
  shared.fingerprints = &fingerprints_;
  if (worker_) {
    worker_->Share(CountHalf, &shared);
  } else {
    // Nothing was handed over: nothing to count but empty partitions.
    CountHalf(0, &shared);
    CountHalf(1, &shared);
  }
  if (!shared.counted[0] || !shared.counted[1]) return false;
  for (const DistinctAttachments::Totals& half : shared.halves) {
    totals->distinct += half.distinct;
    totals->kilobytes += half.kilobytes;
    for (int i = 0; i < kHistBuckets; ++i) {
      totals->bucketDistinct[i] += half.bucketDistinct[i];
      totals->bucketKilobytes[i] += half.bucketKilobytes[i];
    }
  }
  return true;
}

// The sample's coverage, sorted out by both threads when the worker ran.
bool FingerprintStore::SettleCoverage(SampleInputs* sample,
                                      DistinctAttachments::Totals* distinct) {
  if (!worker_) return coverage_->Settle(*tally_, sample, distinct);
  const SampleCoverage::Share share = [](SampleCoverage::Work work, void* context,
                                         void* worker) {
    static_cast<RunWideWorker*>(worker)->Share(work, context);
  };
  return coverage_->Settle(*tally_, sample, distinct, share, worker_.get());
}

STATUS FingerprintStore::Settle(RunWideFigures* figures) {
  if (worker_) worker_->Finish();
  DistinctAttachments::Totals distinct;
  bool counted = failure_.status == NOERROR &&
                 !workerOutOfMemory_.load(std::memory_order_relaxed);
  if (counted) {
    counted = coverage_ ? SettleCoverage(&figures->sample, &distinct)
                        : CountDistinct(&distinct);
  }
  worker_.reset();
  fingerprints_.Clear();
  coverage_.reset();
  if (!counted) return Fail(ERR_NO_MEMORY);

  TotalsInto(block_, figures);
  figures->buckets = buckets_;
  figures->distinct = distinct.distinct;
  figures->distinctKB = distinct.kilobytes;
  for (int i = 0; i < kHistBuckets; ++i) {
    figures->buckets[i].uniqueCount += distinct.bucketDistinct[i];
    figures->buckets[i].uniqueKB += distinct.bucketKilobytes[i];
  }
  return NOERROR;
}

void FingerprintStore::Visit(const NodeVisitor&) {}
