// The library's 32-bit handles and the tables behind them.
//
// A handle is kind (3 bits) | generation (11 bits) | slot (18 bits). The kind
// makes a database handle useless as a note handle; the generation, bumped
// each time a slot is freed, makes a closed handle stale instead of quietly
// naming whatever reuses its slot. No handle is 0, because no kind is 0.
#ifndef PLATFORM_DB_HANDLE_TABLE_H_
#define PLATFORM_DB_HANDLE_TABLE_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "platform/kavel_types.h"

namespace kavel {

enum class HandleKind : uint32_t {
  kDatabase = 1,
  kDirectory = 2,
  kNote = 3,
  kFormula = 4,
  kPool = 5,
};

namespace handle_bits {
inline constexpr uint32_t kKindShift = 29;
inline constexpr uint32_t kGenerationShift = 18;
inline constexpr uint32_t kGenerationMask = 0x7FF;
inline constexpr uint32_t kSlotMask = 0x3FFFF;

inline HandleKind KindOf(DHANDLE h) {
  return static_cast<HandleKind>(h >> kKindShift);
}
inline uint32_t GenerationOf(DHANDLE h) {
  return (h >> kGenerationShift) & kGenerationMask;
}
inline uint32_t SlotOf(DHANDLE h) { return h & kSlotMask; }
inline DHANDLE Make(HandleKind kind, uint32_t generation, uint32_t slot) {
  return (static_cast<uint32_t>(kind) << kKindShift) |
         ((generation & kGenerationMask) << kGenerationShift) |
         (slot & kSlotMask);
}
}  // namespace handle_bits

// Puts a freed slot's value back to its start; a type whose default is
// large to build can say how to do it cheaply.
template <typename T>
void ResetHandleValue(T* value) {
  *value = T{};
}

template <typename T>
class HandleTable {
 public:
  HandleTable(HandleKind kind, uint32_t maxSlots)
      : kind_(kind), maxSlots_(maxSlots) {}

  // Returns 0 when the table is full.
  DHANDLE Add(T value) {
    T* stored = nullptr;
    DHANDLE handle = AddDefault(&stored);
    if (handle != 0) *stored = std::move(value);
    return handle;
  }

  // A new handle whose value is in its start state, for the caller to fill
  // in place. Returns 0 when the table is full.
  DHANDLE AddDefault(T** value) {
    uint32_t slot;
    if (!free_.empty()) {
      slot = free_.front();
      free_.pop_front();
    } else {
      if (count_ >= maxSlots_) return 0;
      if (count_ == blocks_.size() << kBlockBits) {
        blocks_.push_back(std::make_unique<Slot[]>(size_t{1} << kBlockBits));
      }
      slot = count_++;
    }
    Slot& s = At(slot);
    s.used = true;
    *value = &s.value;
    return handle_bits::Make(kind_, s.generation, slot);
  }

  // Null for a handle of another kind, an unknown slot or a closed handle.
  T* Find(DHANDLE h) {
    if (handle_bits::KindOf(h) != kind_) return nullptr;
    return FindSlot(handle_bits::SlotOf(h), handle_bits::GenerationOf(h));
  }

  T* FindSlot(uint32_t slot, uint32_t generation) {
    if (slot >= count_) return nullptr;
    Slot& s = At(slot);
    if (!s.used || s.generation != generation) return nullptr;
    return &s.value;
  }

  bool Remove(DHANDLE h) {
    if (Find(h) == nullptr) return false;
    uint32_t slot = handle_bits::SlotOf(h);
    Slot& s = At(slot);
    s.used = false;
    ResetHandleValue(&s.value);
    s.generation = (s.generation + 1) & handle_bits::kGenerationMask;
    // First in, first out: a freed slot is reused as late as possible, which
    // keeps stale handles detectable for longer.
    free_.push_back(slot);
    return true;
  }

 private:
  struct Slot {
    uint32_t generation = 0;
    bool used = false;
    T value{};
  };

  // Slots live in blocks that never move, so that a reference to one stays
  // valid while other handles are added (a search callback opens
  // databases), and a lookup, made at every call on a handle, is two loads.
  static constexpr uint32_t kBlockBits = 6;
  Slot& At(uint32_t slot) {
    return blocks_[slot >> kBlockBits][slot & ((1u << kBlockBits) - 1)];
  }

  HandleKind kind_;
  uint32_t maxSlots_;
  std::vector<std::unique_ptr<Slot[]>> blocks_;
  uint32_t count_ = 0;  // slots handed out at least once
  std::deque<uint32_t> free_;
};

}  // namespace kavel

#endif  // PLATFORM_DB_HANDLE_TABLE_H_
