// For a sampled run: the analysed databases' own figures in ten groups,
// and in how many analysed databases each distinct attachment was met, so
// that the savings of the whole server can be estimated with repeats
// across databases the sample did not reach (core/estimate/
// sampled_estimate.h).
#ifndef XAROEST_CORE_STORE_SAMPLE_COVERAGE_H_
#define XAROEST_CORE_STORE_SAMPLE_COVERAGE_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/estimate/sampled_estimate.h"
#include "core/stats/stats.h"

// The databases of a run in the order they close, and the group of ten
// that each analysed one falls in, with each group's own figures.
class SampleTally {
 public:
  // The database whose attachments arrive now: its number in the run (from
  // 1; every database closed counts) and its group if it is analysed.
  uint64_t Database() const { return database_; }
  int Group() const { return static_cast<int>(analysedClosed_ % kSampleGroups); }

  // The end of a database, with its own figures.
  void Close(const ListHeader& list);

  // The groups' figures, into `inputs`.
  void GroupsInto(SampleInputs* inputs) const;

 private:
  uint64_t database_ = 1;
  uint64_t analysedClosed_ = 0;
  SampleGroup groups_[kSampleGroups];
};

// The coverage table of a store that keeps its attachments in memory.
class SampleCoverage {
 public:
  SampleCoverage();
  ~SampleCoverage();
  SampleCoverage(const SampleCoverage&) = delete;
  SampleCoverage& operator=(const SampleCoverage&) = delete;

  // A counted attachment of the current database. Returns false when
  // memory ran out.
  bool Add(const AttachmentEntry& entry);
  void Close(const ListHeader& list) { tally_.Close(list); }

  // The groups and the coverage of the whole sample and with each group
  // left out, into `inputs`.
  void TablesInto(SampleInputs* inputs) const;

 private:
  struct Held;
  bool Grow();

  SampleTally tally_;
  std::unique_ptr<Held[]> table_;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

#endif  // XAROEST_CORE_STORE_SAMPLE_COVERAGE_H_
