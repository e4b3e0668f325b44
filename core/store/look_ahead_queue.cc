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
  oldest_ = (oldest_ + 1) % kSlots;
  count_ -= 1;
  if (!CountAttachment(list_, &oldest.entry)) return NOERROR;
  const Inserted inserted = InsertIntoTree(list_, &oldest.entry, HashedOf(oldest), histogram_);
  return inserted == Inserted::kNotStored ? ERR_NO_MEMORY : NOERROR;
}

LookAheadQueue::Waiting& LookAheadQueue::MakeRoom(STATUS* status) {
  *status = count_ == kSlots ? CountOldest() : NOERROR;
  Waiting& waiting = At(count_);
  count_ += 1;
  return waiting;
}

void LookAheadQueue::Prefetch(const HashedIdentity& newest) {
  bt_prefetch(list_, newest, 0);
  if (count_ > kRecordStage) {
    bt_prefetch(list_, HashedOf(At(count_ - 1 - kRecordStage)), 1);
  }
}

STATUS LookAheadQueue::Add(const AttachmentEntry& entry,
                           const HashedIdentity& hashed) {
  STATUS status;
  Waiting& waiting = MakeRoom(&status);
  waiting.nameBytes = hashed.identity.nameBytes;
  CopyAttachment(entry, waiting.nameBytes, &waiting.entry);
  waiting.hash = hashed.hash;
  Prefetch(hashed);
  return status;
}

STATUS LookAheadQueue::Add(const HashedIdentity& hashed, uint16_t compressionType,
                           uint32_t refCount) {
  STATUS status;
  Waiting& waiting = MakeRoom(&status);
  const AttachmentIdentity& identity = hashed.identity;
  AttachmentEntry& entry = waiting.entry;
  entry.key = identity.numbers.key;
  entry.nameLength = identity.numbers.nameLength;
  entry.fileSize = identity.numbers.fileSize;
  entry.storedSize = identity.numbers.storedSize;
  entry.compressionType = compressionType;
  entry.refCount = refCount;
  std::memcpy(entry.name, identity.name, identity.nameBytes);
  entry.name[identity.nameBytes] = '\0';
  waiting.nameBytes = identity.nameBytes;
  waiting.hash = hashed.hash;
  Prefetch(hashed);
  return status;
}

STATUS LookAheadQueue::Drain() {
  STATUS first = NOERROR;
  while (count_ > 0) {
    const STATUS status = CountOldest();
    if (first == NOERROR) first = status;
  }
  return first;
}
