/*
 * Keeps a ring of 16 copied attachments. Each Add counts the oldest into the tree when the ring is
 * full, then fills the newest slot and asks for the tree memory: stage 0 for the new one, stage 1
 * for the one eight arrivals behind it. Drain counts the rest in order.
 */
#include "core/store/look_ahead_queue.h"

#include <cstring>

#include "core/stats/attachment_identity.h"
#include "core/stats/attachment_tree.h"
#include "core/stats/attachment_tree_storage.h"

HashedIdentity LookAheadQueue::HashedOf(const Waiting& waiting) const {
  return {IdentityOf(waiting.entry, waiting.nameBytes), waiting.hash};
}

// Counted as AddHashedEntry counts, but a lack of memory is returned, not
// noted for the run: the queue may be on a worker.
STATUS LookAheadQueue::CountOldest() {
  Waiting& oldest = waiting_[oldest_];
  // The slot is released before it is counted, but Add overwrites it only after CountOldest
  // returns.
  oldest_ = (oldest_ + 1) % kSlots;
  count_ -= 1;
  // When CountAttachment returns false the tree is not touched and no failure is reported.
  if (!CountAttachment(list_, &oldest.entry)) return NOERROR;
  const Inserted inserted = InsertIntoTree(list_, &oldest.entry, HashedOf(oldest), histogram_);
  return inserted == Inserted::kNotStored ? ERR_NO_MEMORY : NOERROR;
}

STATUS LookAheadQueue::Add(const HashedIdentity& hashed, uint16_t compressionType,
                           uint32_t refCount) {
  STATUS status = NOERROR;
  if (count_ == kSlots) status = CountOldest();

  Waiting& waiting = At(count_);
  count_ += 1;
  const AttachmentIdentity& identity = hashed.identity;
  AttachmentEntry& entry = waiting.entry;
  entry.key = identity.numbers.key;
  entry.nameLength = identity.numbers.nameLength;
  entry.fileSize = identity.numbers.fileSize;
  entry.storedSize = identity.numbers.storedSize;
  entry.compressionType = compressionType;
  entry.refCount = refCount;
  std::memcpy(entry.name, identity.name, identity.nameBytes);
  // The copy is terminated, so nameBytes must leave room for the terminator in the entry's name.
  entry.name[identity.nameBytes] = '\0';
  waiting.nameBytes = identity.nameBytes;
  waiting.hash = hashed.hash;

  bt_prefetch(list_, hashed, 0);
  // When the ring is full, this is age 7, eight arrivals behind the newest at age 15.
  if (count_ > kRecordStage) {
    bt_prefetch(list_, HashedOf(At(count_ - 1 - kRecordStage)), 1);
  }
  return status;
}

STATUS LookAheadQueue::Drain() {
  STATUS first = NOERROR;
  while (count_ > 0) {
    const STATUS status = CountOldest();
    // Draining goes on past a failure, so every waiting attachment is counted; only the first
    // failure is returned.
    if (first == NOERROR) first = status;
  }
  return first;
}
