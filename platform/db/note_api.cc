// Opening and closing documents, walking their items and locking item
// values.
#include <string_view>

#include "platform/db/library_state.h"
#include "platform/db/note_walk.h"
#include "platform/kavel_db.h"
#include "platform/kavel_os.h"

namespace kavel {
namespace {

struct ItemOutputs {
  BlockRef* item;
  uint16_t* dataType;
  BlockRef* value;
  uint32_t* valueLength;

  void Clear() const {
    if (item != nullptr) *item = BlockRef{};
    if (dataType != nullptr) *dataType = 0;
    if (value != nullptr) *value = BlockRef{};
    if (valueLength != nullptr) *valueLength = 0;
  }
};

std::string_view ItemName(const char* name, uint16_t nameLength) {
  if (name == nullptr) return {};
  return std::string_view(name, nameLength);
}

// Finds the next matching item from `from`, remembers it as the walk's
// position and fills the outputs.
STATUS ReportItem(NOTEHANDLE handle, OpenNote* note, ItemPosition from,
                  std::string_view name, const ItemOutputs& out) {
  ItemPosition at;
  qdx::ItemView item;
  STATUS status = FindItemFrom(note, from, name, &at, &item);
  if (status != NOERROR) return status;
  note->lastItem = at;
  note->afterLastItem = NextPosition(*note, at, item.recordSize);
  note->haveLastItem = true;
  DHANDLE pool = MakePoolHandle(handle, at.segment);
  if (out.item != nullptr) {
    *out.item = BlockRef{pool, static_cast<uint16_t>(at.offset)};
  }
  if (out.dataType != nullptr) *out.dataType = item.dataType;
  if (out.value != nullptr) {
    *out.value = BlockRef{pool, static_cast<uint16_t>(item.valueOffset)};
  }
  if (out.valueLength != nullptr) *out.valueLength = item.valueLength;
  return NOERROR;
}

// Where a walk resumes after `previous`: at once when it is the item the
// walk last handed out, else after checking that it starts an item.
STATUS PositionAfter(const OpenNote& note, BlockRef previous,
                     ItemPosition* from) {
  uint32_t segment = 0;
  if (FindPool(previous.pool, &segment) != &note) return ERR_INVALID_ARG;
  ItemPosition at{segment, previous.offset};
  if (note.haveLastItem && at == note.lastItem) {
    *from = note.afterLastItem;
    return NOERROR;
  }
  uint32_t recordSize = 0;
  if (!IsItemStart(note, at, &recordSize)) return ERR_INVALID_ARG;
  *from = NextPosition(note, at, recordSize);
  return NOERROR;
}

}  // namespace
}  // namespace kavel

using kavel::State;

extern "C" {

STATUS QDXNoteOpenExt(DBHANDLE db, NOTEID noteId, uint32_t /*flags*/,
                      NOTEHANDLE* note) {
  if (note == nullptr) return ERR_INVALID_ARG;
  *note = 0;
  kavel::OpenDatabase* open = State().databases.Find(db);
  if (open == nullptr) return ERR_BAD_HANDLE;
  const STATUS loaded = open->file->Load();
  if (loaded != NOERROR) return loaded;
  kavel::qdx::NoteEntry entry;
  if (!open->file->FindNote(noteId, &entry, &open->nextNoteIndex)) {
    return ERR_NOTE_NOT_FOUND;
  }
  if (!open->file->NoteEntryUsable(entry)) return ERR_NOTE_DAMAGED;
  kavel::OpenNote* opened = nullptr;
  NOTEHANDLE handle = State().notes.AddDefault(&opened);
  if (handle == 0) return ERR_NO_MEMORY;
  opened->file = open->file;
  opened->entry = entry;
  // Damage in the first segment fails the open; later segments are checked
  // when the item walk reaches them.
  if (entry.segmentCount > 0 &&
      kavel::LoadNoteSegment(opened, 0) != NOERROR) {
    State().notes.Remove(handle);
    return ERR_NOTE_DAMAGED;
  }
  *note = handle;
  return NOERROR;
}

STATUS QDXNoteClose(NOTEHANDLE note) {
  return State().notes.Remove(note) ? NOERROR : ERR_BAD_HANDLE;
}

STATUS QDXItemInfo(NOTEHANDLE note, const char* name, uint16_t nameLength,
                   BlockRef* item, uint16_t* dataType, BlockRef* value,
                   uint32_t* valueLength) {
  kavel::ItemOutputs out{item, dataType, value, valueLength};
  out.Clear();
  kavel::OpenNote* open = State().notes.Find(note);
  if (open == nullptr) return ERR_BAD_HANDLE;
  return kavel::ReportItem(note, open, kavel::ItemPosition{},
                           kavel::ItemName(name, nameLength), out);
}

STATUS QDXItemInfoNext(NOTEHANDLE note, BlockRef previousItem,
                       const char* name, uint16_t nameLength, BlockRef* item,
                       uint16_t* dataType, BlockRef* value,
                       uint32_t* valueLength) {
  kavel::ItemOutputs out{item, dataType, value, valueLength};
  out.Clear();
  kavel::OpenNote* open = State().notes.Find(note);
  if (open == nullptr) return ERR_BAD_HANDLE;
  kavel::ItemPosition from;
  STATUS status = kavel::PositionAfter(*open, previousItem, &from);
  if (status != NOERROR) return status;
  return kavel::ReportItem(note, open, from, kavel::ItemName(name, nameLength),
                           out);
}

// The address of an item segment of an open note. The memory is the
// database's read-only mapping: it must not be written.
void* OSLockObject(DHANDLE pool) {
  uint32_t segment = 0;
  kavel::OpenNote* note = kavel::FindPool(pool, &segment);
  if (note == nullptr) return nullptr;
  ++note->lockCount;
  return const_cast<uint8_t*>(note->segments[segment].base);
}

KBOOL OSUnlockObject(DHANDLE pool) {
  uint32_t segment = 0;
  kavel::OpenNote* note = kavel::FindPool(pool, &segment);
  if (note == nullptr || note->lockCount == 0) return 0;
  --note->lockCount;
  return 1;
}

}  // extern "C"
