/*
 * Checks and reads the item records of one segment. CheckSegmentItems proves once that the records
 * fill the segment exactly and that each value holds what its data type needs. After that,
 * ReadItem decodes any record boundary with no bounds checks, and ItemNameEquals compares the
 * names taken from those views. Callers must run the check before any ReadItem on the same
 * segment.
 */
#include "platform/db/qdx_items.h"

#include "platform/db/qdx_format.h"

namespace kavel::qdx {
namespace {

// An object value is its data type, the packed descriptor and then exactly
// as many name bytes as the descriptor announces (more is allowed).
bool ObjectValueComplete(const uint8_t* value, uint32_t valueLength) {
  // Checking this first keeps the subtraction below from wrapping: for example, a 50-byte value
  // leaves 50 - 2 - 36 = 12 bytes for the file name.
  if (valueLength < kMinValueLength + kFileObjectSize) return false;
  uint32_t nameLength =
      LoadU16(value + kMinValueLength + file_object::kFileNameLengthAt);
  return valueLength - kMinValueLength - kFileObjectSize >= nameLength;
}

}  // namespace

STATUS CheckSegmentItems(const Segment& segment, uint32_t itemCount) {
  uint32_t offset = 0;
  uint32_t seen = 0;
  while (offset < segment.length) {
    if (seen == itemCount) return ERR_NOTE_DAMAGED;  // bytes past the last
    if (segment.length - offset < kItemHeaderSize) return ERR_NOTE_DAMAGED;
    const uint8_t* record = segment.base + offset;
    uint32_t nameLength = LoadU16(record);
    uint32_t valueLength = LoadU16(record + 2);
    // The record size includes both pad bytes, so the next offset stays even and inside the
    // segment; a value under 2 bytes has no room for its data type.
    if (ItemRecordSize(nameLength, valueLength) > segment.length - offset ||
        valueLength < kMinValueLength) {
      return ERR_NOTE_DAMAGED;
    }
    const uint8_t* value = record + ItemValueOffset(nameLength);
    if (LoadU16(value) == kTypeObject &&
        !ObjectValueComplete(value, valueLength)) {
      return ERR_NOTE_DAMAGED;
    }
    offset += ItemRecordSize(nameLength, valueLength);
    ++seen;
  }
  // This also rejects a segment that ends too early, such as an empty segment whose entry claims
  // one item.
  return seen == itemCount ? NOERROR : ERR_NOTE_DAMAGED;
}

ItemView ReadItem(const Segment& segment, uint32_t offset) {
  const uint8_t* record = segment.base + offset;
  uint16_t nameLength = LoadU16(record);
  uint16_t valueLength = LoadU16(record + 2);
  ItemView item;
  item.name = std::string_view(
      reinterpret_cast<const char*>(record + kItemHeaderSize), nameLength);
  item.valueOffset = offset + ItemValueOffset(nameLength);
  item.value = segment.base + item.valueOffset;
  item.valueLength = valueLength;
  item.dataType = LoadU16(item.value);
  item.recordSize = ItemRecordSize(nameLength, valueLength);
  return item;
}

bool ItemNameEquals(std::string_view name, std::string_view wanted) {
  if (name.size() != wanted.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(name[i]);
    unsigned char b = static_cast<unsigned char>(wanted[i]);
    if (a == b) continue;
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace kavel::qdx
