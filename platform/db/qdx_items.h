// Item records inside an item segment of a database file.
#ifndef PLATFORM_DB_QDX_ITEMS_H_
#define PLATFORM_DB_QDX_ITEMS_H_

#include <cstdint>
#include <string_view>

#include "platform/kavel_types.h"

namespace kavel::qdx {

// An item segment; once CheckSegmentItems accepted it, every record in it
// may be read without further checks.
struct Segment {
  const uint8_t* base = nullptr;
  uint32_t length = 0;
};

// One item record of a checked segment.
struct ItemView {
  std::string_view name;
  const uint8_t* value = nullptr;  // starts with the u16 data type
  uint16_t valueLength = 0;
  uint16_t dataType = 0;
  uint32_t valueOffset = 0;  // from the segment start
  uint32_t recordSize = 0;
};

// Checks that exactly `itemCount` records fill the segment, each inside it,
// each value long enough for its data type, and each object value (type 3)
// long enough for its file object descriptor and the file name it announces.
// Callers of the item walk read that far without looking at value lengths,
// so this is what keeps them inside the file. ERR_NOTE_DAMAGED otherwise.
STATUS CheckSegmentItems(const Segment& segment, uint32_t itemCount);

// Reads the record at `offset`.
// REQUIRES: the segment passed CheckSegmentItems and `offset` is one of its
// record boundaries below segment.length.
ItemView ReadItem(const Segment& segment, uint32_t offset);

// Item names compare without regard to ASCII case.
bool ItemNameEquals(std::string_view name, std::string_view wanted);

}  // namespace kavel::qdx

#endif  // PLATFORM_DB_QDX_ITEMS_H_
