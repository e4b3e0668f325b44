/*
 * Keeps the process's one library state and packs an open note's slot and one of its item segments
 * into a single pool handle, which FindPool unpacks and checks against the note table.
 */
#include "platform/db/library_state.h"

namespace kavel {
namespace {

constexpr uint32_t kSegmentBits = 6;
constexpr uint32_t kSegmentMask = (1u << kSegmentBits) - 1;
static_assert(qdx::kMaxNoteSegments == 1u << kSegmentBits);
// 4096 note slots shifted left by 6 segment bits is 0x40000, so every pair of note slot and
// segment fits the handle's 18-bit slot field.
static_assert(LibraryState::kMaxOpenNotes << kSegmentBits ==
              handle_bits::kSlotMask + 1);

}  // namespace

LibraryState& State() {
  static LibraryState* state = new LibraryState();
  return *state;
}

DHANDLE MakePoolHandle(NOTEHANDLE note, uint32_t segment) {
  uint32_t slot = handle_bits::SlotOf(note);
  // The note's generation is copied in, so closing the note makes its pool handles stale; note
  // slot 5 and segment 3 give slot bits 5 << 6 | 3 = 323.
  return handle_bits::Make(HandleKind::kPool, handle_bits::GenerationOf(note),
                           (slot << kSegmentBits) | (segment & kSegmentMask));
}

OpenNote* FindPool(DHANDLE pool, uint32_t* segment) {
  if (handle_bits::KindOf(pool) != HandleKind::kPool) return nullptr;
  uint32_t bits = handle_bits::SlotOf(pool);
  OpenNote* note = State().notes.FindSlot(bits >> kSegmentBits,
                                          handle_bits::GenerationOf(pool));
  if (note == nullptr) return nullptr;
  *segment = bits & kSegmentMask;
  // A segment the walk has not yet checked is refused.
  if (*segment >= note->loadedSegments) return nullptr;
  return note;
}

}  // namespace kavel
