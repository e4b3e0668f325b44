// Walking the items of an open note, checking each item segment the first
// time the walk enters it.
#ifndef PLATFORM_DB_NOTE_WALK_H_
#define PLATFORM_DB_NOTE_WALK_H_

#include <string_view>

#include "platform/db/library_state.h"

namespace kavel {

// Makes sure segment `segment` of the note has passed its checks. Segments
// are checked in order, so REQUIRES: segment <= note->loadedSegments.
// ERR_NOTE_DAMAGED when it (or an earlier one) failed.
STATUS LoadNoteSegment(OpenNote* note, uint32_t segment);

// Finds the first item at or after `from` named `name` (any item when the
// name is empty). ERR_ITEM_NOT_FOUND past the last item.
STATUS FindItemFrom(OpenNote* note, ItemPosition from, std::string_view name,
                    ItemPosition* at, qdx::ItemView* item);

// The position following the item at `at`, whose record is `recordSize`
// bytes long.
ItemPosition NextPosition(const OpenNote& note, ItemPosition at,
                          uint32_t recordSize);

// Whether `at` is the start of an item record in a checked segment; gives
// that record's size.
bool IsItemStart(const OpenNote& note, ItemPosition at, uint32_t* recordSize);

}  // namespace kavel

#endif  // PLATFORM_DB_NOTE_WALK_H_
