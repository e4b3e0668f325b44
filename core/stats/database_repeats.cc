#include "core/stats/database_repeats.h"

#include <cstring>
#include <new>

#include "core/output/out_of_memory.h"
#include "core/stats/attachment_tree.h"

namespace {

// Large enough that most databases never grow it.
constexpr size_t kFirstSlots = 1024;
// Kept at most half full, so that a probe ends soon.
constexpr size_t kLoadDivisor = 2;
// A table grown for a database many times larger than the one that just
// ended is given back: the next database grows a table of its own size,
// which stays in the cache where a large one would not.
constexpr size_t kSparseFactor = 8;
// Slot numbers are 32 bits.
constexpr size_t kMostSlots = size_t{1} << 32;

bool IsEmpty(uint64_t low, uint64_t high) { return low == 0 && high == 0; }

}  // namespace

DatabaseRepeats::DatabaseRepeats() = default;
DatabaseRepeats::~DatabaseRepeats() = default;

bool DatabaseRepeats::Grow(size_t slots) {
  if (slots > kMostSlots) return false;
  std::unique_ptr<Slot[]> grown(new (std::nothrow) Slot[slots]);
  std::unique_ptr<uint32_t[]> used(new (std::nothrow) uint32_t[slots / kLoadDivisor]);
  if (grown == nullptr || used == nullptr) return false;
  std::memset(grown.get(), 0, slots * sizeof(Slot));
  const size_t mask = slots - 1;
  for (size_t i = 0; i < size_; ++i) {
    const Slot& slot = slots_[used_[i]];
    size_t at = slot.low & mask;
    while (!IsEmpty(grown[at].low, grown[at].high)) at = (at + 1) & mask;
    grown[at] = slot;
    used[i] = static_cast<uint32_t>(at);
  }
  slots_ = std::move(grown);
  used_ = std::move(used);
  capacity_ = slots;
  return true;
}

DatabaseRepeats::Inserted DatabaseRepeats::Insert(const Slot& slot) {
  if (IsEmpty(slot.low, slot.high)) {
    const bool fresh = !zeroSeen_;
    zeroSeen_ = true;
    return fresh ? Inserted::kNew : Inserted::kRepeat;
  }
  if ((size_ + 1) * kLoadDivisor > capacity_ &&
      !Grow(capacity_ == 0 ? kFirstSlots : capacity_ * 2)) {
    // A full table cannot even be searched.
    return Inserted::kNoRoom;
  }
  const size_t mask = capacity_ - 1;
  for (size_t at = slot.low & mask;; at = (at + 1) & mask) {
    Slot& here = slots_[at];
    if (IsEmpty(here.low, here.high)) {
      here = slot;
      used_[size_++] = static_cast<uint32_t>(at);
      return Inserted::kNew;
    }
    if (here.low == slot.low && here.high == slot.high) return Inserted::kRepeat;
  }
}

STATUS DatabaseRepeats::Add(ListHeader* list, const HashedAttachment& attachment,
                            bool* isNew) {
  *isNew = false;
  const AttachmentFingerprint& fingerprint = attachment.fingerprint;
  if (!CountAttachment(list, fingerprint.storedSize, attachment.compressionType)) return 0;
  const Inserted inserted = Insert({fingerprint.low, fingerprint.high});
  *isNew = inserted != Inserted::kRepeat;
  CountOccurrence(list, SizeToKB(fingerprint.storedSize), !*isNew);
  if (inserted != Inserted::kNoRoom) return 0;
  NoteOutOfMemory();
  return ERR_NO_MEMORY;
}

void DatabaseRepeats::Clear() {
  zeroSeen_ = false;
  if (capacity_ > kFirstSlots && size_ * kLoadDivisor * kSparseFactor <= capacity_) {
    slots_.reset();
    used_.reset();
    capacity_ = 0;
  } else {
    for (size_t i = 0; i < size_; ++i) slots_[used_[i]] = {0, 0};
  }
  size_ = 0;
}
