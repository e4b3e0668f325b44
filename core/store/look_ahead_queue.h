// Attachments on their way into a block's tree, a few arrivals behind: a
// run-wide tree with names holds millions of them, and nearly every lookup
// in it misses the cache. While an attachment waits, the memory its lookup
// will read is asked for, so that the misses of successive attachments
// overlap instead of coming one after another. Each is counted exactly as
// AddHashedEntry counts it, in arrival order; only later. Nothing of the
// run's own state is read or written, so the queue may live on a worker.
#ifndef XAROEST_CORE_STORE_LOOK_AHEAD_QUEUE_H_
#define XAROEST_CORE_STORE_LOOK_AHEAD_QUEUE_H_

#include <cstddef>
#include <cstdint>

#include "core/stats/histogram.h"
#include "core/stats/stats.h"

struct HashedIdentity;  // core/stats/attachment_tree_storage.h

class LookAheadQueue {
 public:
  // Counts into `list` and `histogram`, which outlive the queue.
  LookAheadQueue(ListHeader* list, HistogramCounts* histogram)
      : list_(list), histogram_(histogram) {}
  LookAheadQueue(const LookAheadQueue&) = delete;
  LookAheadQueue& operator=(const LookAheadQueue&) = delete;

  // Queues a copy of the attachment, given by its hashed identity (its name
  // need not be terminated) and the two fields the identity leaves out, and
  // counts the one that waited longest once the queue is full. Returns the
  // status of what was counted: 0, or ERR_NO_MEMORY when a new attachment
  // could not be stored (it still counts as new).
  STATUS Add(const HashedIdentity& hashed, uint16_t compressionType, uint32_t refCount);

  // Counts every attachment waiting, in order. Returns the first failure.
  STATUS Drain();

 private:
  // Asking this far ahead covers a miss at the pace the run's thread
  // brings attachments; the records are asked for half-way.
  static constexpr size_t kSlots = 16;
  static constexpr size_t kRecordStage = kSlots / 2;

  struct Waiting {
    AttachmentEntry entry;  // the numbers, and the name up to nameBytes
    uint64_t hash;
    uint16_t nameBytes;
  };

  Waiting& At(size_t age) { return waiting_[(oldest_ + age) % kSlots]; }
  HashedIdentity HashedOf(const Waiting& waiting) const;
  STATUS CountOldest();

  ListHeader* list_;
  HistogramCounts* histogram_;
  size_t oldest_ = 0;
  size_t count_ = 0;
  Waiting waiting_[kSlots];
};

#endif  // XAROEST_CORE_STORE_LOOK_AHEAD_QUEUE_H_
