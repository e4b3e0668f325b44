// Everything the database half of the library holds between calls: the
// handle tables of open databases, directories, notes and formulas.
//
// The library serves one thread, as the estimator is single-threaded;
// callers that share it between threads must serialize their calls.
#ifndef PLATFORM_DB_LIBRARY_STATE_H_
#define PLATFORM_DB_LIBRARY_STATE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/db/handle_table.h"
#include "platform/db/qdx_file.h"
#include "platform/db/qdx_format.h"

namespace kavel {

struct OpenDatabase {
  // Shared with the notes opened from it and with a running search, so that
  // closing the handle never unmaps memory still in use.
  // Its metadata is read on first use: Load() before any lookup.
  std::shared_ptr<qdx::QdxFile> file;
  // Where the next note and object lookups look first.
  uint32_t nextNoteIndex = 0;
  uint32_t nextObjectIndex = 0;
};

struct OpenDirectory {
  std::string path;  // absolute, lexically normal
};

// Where an item walk stands: a segment of the note and a record offset.
struct ItemPosition {
  uint32_t segment = 0;
  uint32_t offset = 0;
  bool operator==(const ItemPosition&) const = default;
};

struct OpenNote {
  std::shared_ptr<const qdx::QdxFile> file;
  qdx::NoteEntry entry;
  // Segments [0, loadedSegments) have passed their checks; the walk checks
  // the next one when it gets there.
  std::array<qdx::Segment, qdx::kMaxNoteSegments> segments{};
  uint32_t loadedSegments = 0;
  bool damaged = false;
  uint32_t lockCount = 0;
  // The last item handed out and the position after it, so that a walk of
  // next-item calls costs one record each.
  ItemPosition lastItem;
  ItemPosition afterLastItem;
  bool haveLastItem = false;
};

// A document is opened and closed once per document of a scan: its 1 KB
// segment table is not cleared, only the count of segments that are valid.
template <>
inline void ResetHandleValue(OpenNote* note) {
  note->file.reset();
  note->entry = qdx::NoteEntry{};
  note->loadedSegments = 0;
  note->damaged = false;
  note->lockCount = 0;
  note->lastItem = ItemPosition{};
  note->afterLastItem = ItemPosition{};
  note->haveLastItem = false;
}

struct CompiledFormula {
  bool selectsAttachments = false;
};

struct LibraryState {
  // Note slots are limited to 12 bits: a pool handle carries the note's slot
  // beside a segment number.
  static constexpr uint32_t kMaxOpenNotes = 4096;
  static constexpr uint32_t kMaxOpenHandles = 1u << 18;

  HandleTable<OpenDatabase> databases{HandleKind::kDatabase, kMaxOpenHandles};
  HandleTable<OpenDirectory> directories{HandleKind::kDirectory,
                                         kMaxOpenHandles};
  HandleTable<OpenNote> notes{HandleKind::kNote, kMaxOpenNotes};
  HandleTable<CompiledFormula> formulas{HandleKind::kFormula,
                                        kMaxOpenHandles};
};

// The process's one state. It is never destroyed, so that a call made while
// the process exits still finds it.
LibraryState& State();

// Pool handles name one item segment of one open note: kind, the note's
// generation, the note's slot (12 bits) and the segment (6 bits).
DHANDLE MakePoolHandle(NOTEHANDLE note, uint32_t segment);
// The open note and segment a pool handle names; null when stale.
OpenNote* FindPool(DHANDLE pool, uint32_t* segment);

}  // namespace kavel

#endif  // PLATFORM_DB_LIBRARY_STATE_H_
