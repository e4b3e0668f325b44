// For a sampled run: each database's own figures, and which analysed
// databases hold each distinct attachment, so that the savings of the
// whole server can be estimated with repeats across databases the sample
// did not reach (core/estimate/sampled_estimate.h).
#ifndef XAROEST_CORE_STORE_SAMPLE_COVERAGE_H_
#define XAROEST_CORE_STORE_SAMPLE_COVERAGE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/estimate/sampled_estimate.h"
#include "core/store/distinct_attachments.h"
#include "core/stats/stats.h"

// The databases of a run in the order they close: the analysed ones with
// their own figures, the others by size, and the group of ten that each
// analysed one falls in.
class SampleTally {
 public:
  // The database whose attachments arrive now: its number in the run (from
  // 1; every database closed counts) and its group if it is analysed.
  uint64_t Database() const { return database_; }
  int Group() const { return static_cast<int>(analysed_.size() % kSampleGroups); }

  // The end of a database, with its own figures.
  void Close(const ListHeader& list);

  uint64_t AnalysedCount() const { return analysed_.size(); }

  // The analysed database that `database` (a number as above) was, or -1.
  int64_t AnalysedIndexOf(uint64_t database) const;

  // The analysed databases (their rows left empty) and the unanalysed
  // ones' sizes, into `inputs`.
  void DatabasesInto(SampleInputs* inputs) const;

 private:
  uint64_t database_ = 1;
  std::vector<int64_t> analysedIndex_;  // by database number - 1
  std::vector<AnalysedDatabase> analysed_;
  uint64_t unanalysedKilobytes_ = 0;
  std::vector<uint64_t> unanalysedSizes_;
  std::vector<UnanalysedDatabase> largest_;  // largest first
};

// The sample's distinct attachments, each with the databases that hold it:
// one record for each counted attachment's first copy in a database, in
// partitions by hash, sorted out once the run settles. A record takes 16
// bytes, as a fingerprint does in a run without a sample: a repeat inside
// a database leaves none.
class SampleCoverage {
 public:
  SampleCoverage();
  ~SampleCoverage();
  SampleCoverage(const SampleCoverage&) = delete;
  SampleCoverage& operator=(const SampleCoverage&) = delete;

  // A counted attachment's first copy in database `database` (its number
  // in the run). False when memory ran out.
  bool Add(const AttachmentFingerprint& fingerprint, uint64_t database);

  // Sorts the records out, giving back their memory as it goes: the
  // coverage tables and each analysed database's rows (with the tally's
  // figures) into `inputs`, and the distinct attachments with their sizes
  // by histogram bucket into `distinct`. False when memory ran out.
  //
  // The partitions are sorted out in two halves by `work(0, ...)` and
  // `work(1, ...)`; `share`, when given, runs the two at once on two threads
  // (as RunWideWorker::Share does), else they run one after the other.
  using Work = void (*)(int half, void* context);
  using Share = void (*)(Work work, void* context, void* shareContext);
  bool Settle(const SampleTally& tally, SampleInputs* inputs,
              DistinctAttachments::Totals* distinct, Share share = nullptr,
              void* shareContext = nullptr);

  // Test-only switch: while set, no memory can be had.
  static void SetFailAllocationsForTesting(bool fail);

 private:
  struct Record;
  struct Block;
  struct Half;
  Block* NewBlock();
  void SettleHalf(int half, const SampleTally& tally, Half* out);
  static void Combine(const SampleTally& tally, Half halves[2], SampleInputs* inputs,
                      DistinctAttachments::Totals* distinct);

  std::unique_ptr<Block*[]> partitions_;
};

#endif  // XAROEST_CORE_STORE_SAMPLE_COVERAGE_H_
