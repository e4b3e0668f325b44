/*
 * Walks an open note's item records one segment at a time, checking each segment in order the
 * first time the walk reaches it; FindItemFrom drives the search, NextPosition steps past a
 * record, and IsItemStart re-walks a checked segment to confirm a caller's position.
 */
#include "platform/db/note_walk.h"

#include "platform/kavel_testing.h"

namespace kavel {

STATUS LoadNoteSegment(OpenNote* note, uint32_t segment) {
  if (segment < note->loadedSegments) return NOERROR;
  // The loaded segments form a prefix, so a skip ahead is refused, and once damaged, every later
  // segment fails.
  if (note->damaged || segment != note->loadedSegments) return ERR_NOTE_DAMAGED;
  if (segment > 0 && KavelTestFaultOn("truncate-between-segments")) {
    qdx::TruncateForTesting(note->file->path());
  }
  STATUS status = note->file->LoadSegment(note->entry.firstSegment + segment,
                                          &note->segments[segment]);
  if (status != NOERROR) {
    // The flag persists, so later calls fail without reading again.
    note->damaged = true;
    return ERR_NOTE_DAMAGED;
  }
  ++note->loadedSegments;
  return NOERROR;
}

STATUS FindItemFrom(OpenNote* note, ItemPosition from, std::string_view name,
                    ItemPosition* at, qdx::ItemView* item) {
  ItemPosition pos = from;
  while (pos.segment < note->entry.segmentCount) {
    STATUS status = LoadNoteSegment(note, pos.segment);
    if (status != NOERROR) return status;
    const qdx::Segment& segment = note->segments[pos.segment];
    while (pos.offset < segment.length) {
      qdx::ItemView candidate = qdx::ReadItem(segment, pos.offset);
      // An empty name matches any item.
      if (name.empty() || qdx::ItemNameEquals(candidate.name, name)) {
        *at = pos;
        *item = candidate;
        return NOERROR;
      }
      pos.offset += candidate.recordSize;
    }
    // Moves to the next segment's first record.
    pos = ItemPosition{pos.segment + 1, 0};
  }
  return ERR_ITEM_NOT_FOUND;
}

ItemPosition NextPosition(const OpenNote& note, ItemPosition at,
                          uint32_t recordSize) {
  uint32_t next = at.offset + recordSize;
  // A record that ends exactly at the segment's length moves the walk to the start of the next
  // segment; offset 100 with size 28 in a 128-byte segment gives {segment + 1, 0}.
  if (next < note.segments[at.segment].length) return {at.segment, next};
  return {at.segment + 1, 0};
}

bool IsItemStart(const OpenNote& note, ItemPosition at, uint32_t* recordSize) {
  if (at.segment >= note.loadedSegments) return false;
  const qdx::Segment& segment = note.segments[at.segment];
  uint32_t offset = 0;
  // Offsets only grow, so the loop stops once it passes at.offset, and an offset inside a record
  // returns false.
  while (offset < segment.length && offset <= at.offset) {
    uint32_t size = qdx::ReadItem(segment, offset).recordSize;
    if (offset == at.offset) {
      *recordSize = size;
      return true;
    }
    offset += size;
  }
  return false;
}

}  // namespace kavel
