// The run-wide count of distinct attachments when their names need not be
// kept (every run without -v).
//
// A run-wide table of millions of attachments is hundreds of megabytes of
// random accesses, and waiting on memory was most of a run's time. But the
// run-wide duplicate decision is read only at the end of the run, and the
// figures it feeds do not depend on the order attachments arrived in: a
// repeat has the same stored size as its first occurrence, so the distinct
// attachments' count and sizes are all the summary and the histogram need.
// So each counted attachment leaves a 16-byte fingerprint: 96 bits of a
// 128-bit hash of its identity (key, stored size, name length, file size
// and name) and its stored size, appended in one of 1024 partitions chosen
// by 10 more bits of the hash. Appends are sequential; repeats are dropped
// one partition at a time in a hash set small enough for the cache, when
// the fingerprints kept would otherwise pass twice the distinct ones (so
// that memory stays within 32 bytes per distinct attachment) and at the
// end.
//
// Two different attachments are taken for one only if 106 bits of their
// hashes and their stored sizes are equal: for n attachments the chance
// that this happens at all is below n^2 / 2^107, about 6 * 10^-15 for 10^9
// attachments and 6 * 10^-13 for 10^10.
#ifndef XAROEST_CORE_STORE_DISTINCT_ATTACHMENTS_H_
#define XAROEST_CORE_STORE_DISTINCT_ATTACHMENTS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/stats/attachment_fingerprint.h"
#include "core/stats/histogram.h"
#include "core/stats/stats.h"

class DistinctAttachments {
 public:
  struct Totals {
    uint64_t distinct = 0;
    uint64_t kilobytes = 0;  // their stored sizes, each in whole KB
    uint64_t bucketDistinct[kHistBuckets] = {};
    uint64_t bucketKilobytes[kHistBuckets] = {};
  };

  // Repeats are dropped before the end only once `firstCompaction`
  // fingerprints are kept.
  explicit DistinctAttachments(uint64_t firstCompaction = kFirstCompaction);
  static constexpr uint64_t kFirstCompaction = uint64_t{1} << 22;
  ~DistinctAttachments();
  DistinctAttachments(const DistinctAttachments&) = delete;
  DistinctAttachments& operator=(const DistinctAttachments&) = delete;

  // False when memory ran out; the fingerprint is then lost.
  bool Add(const AttachmentFingerprint& fingerprint);

  // The distinct attachments so far, each classified by `bucketOf`, the
  // histogram bucket of a stored size. False when memory ran out.
  bool Count(int (*bucketOf)(uint32_t storedSize), Totals* totals);
  // The same for half `half` (0 or 1) of the partitions: two threads may
  // count the two halves at once, each adding to its own totals.
  bool CountHalf(int half, int (*bucketOf)(uint32_t storedSize),
                 Totals* totals) const;

  // Forgets everything and gives the memory back.
  void Clear();

  // Fingerprints kept, repeats not yet dropped included.
  uint64_t size() const { return kept_; }

  // Test-only switch: while set, no memory can be had.
  static void SetFailAllocationsForTesting(bool fail);

 private:
  struct Block;
  struct Record;
  // A hash set of records, the scratch of one deduplication.
  struct Table {
    std::unique_ptr<Record[]> slots;
    uint64_t capacity = 0;  // allocated
    uint64_t used = 0;      // in use: a power of two
  };

  // Drops the repeats of every partition.
  bool Compact();
  void PlanNextCompaction(uint64_t keptBefore, uint64_t distinctBefore);
  // Drops the repeats of partition `p` into `table`; false when memory ran
  // out. Returns the distinct count in *distinct.
  bool Deduplicate(uint32_t p, Table* table, uint64_t* distinct) const;
  // Rewrites partition `p` with its distinct records from `table`.
  void WriteBack(uint32_t p, const Table& table, uint64_t distinct);
  static bool ReserveTable(uint64_t records, Table* table);
  Block* NewBlock();
  void FreeBlocks(Block* first);

  std::unique_ptr<Block*[]> partitions_;  // the block being filled first
  std::unique_ptr<uint64_t[]> counts_;    // records per partition
  Block* spare_ = nullptr;                // freed blocks, for reuse
  Table table_;  // the scratch of compactions
  uint64_t kept_ = 0;
  uint64_t firstCompaction_;
  uint64_t compactAt_;
  uint64_t distinctAtCompaction_ = 0;
};

#endif  // XAROEST_CORE_STORE_DISTINCT_ATTACHMENTS_H_
