// On-disk layout of a database file (.qdx). platform/README.md describes the
// format in prose; this header is the one place that gives the numbers. The
// reader (platform/db) and the builder (tools/qdxtool) both use it.
#ifndef PLATFORM_DB_QDX_FORMAT_H_
#define PLATFORM_DB_QDX_FORMAT_H_

#include <cstdint>
#include <cstring>

namespace kavel::qdx {

// All integers are little-endian and unaligned; read them only through these.
inline uint16_t LoadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t LoadU64(const uint8_t* p) {
  return static_cast<uint64_t>(LoadU32(p)) |
         (static_cast<uint64_t>(LoadU32(p + 4)) << 32);
}
inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// --- File header, at offset 0 -------------------------------------------
inline constexpr char kMagic[8] = {'K', 'A', 'V', 'E', 'L', 'Q', 'D', 'X'};
inline constexpr uint16_t kFormatVersion = 1;
inline constexpr uint32_t kHeaderSize = 64;

namespace header {
inline constexpr int kMagicAt = 0;               // 8 bytes
inline constexpr int kVersionAt = 8;             // u16
inline constexpr int kHeaderSizeAt = 10;         // u16, = kHeaderSize
inline constexpr int kFlagsAt = 12;              // u32, 0
inline constexpr int kMetadataLengthAt = 16;     // u64: bytes mapped
inline constexpr int kNoteTableAt = 24;          // u64 offset
inline constexpr int kNoteCountAt = 32;          // u32
inline constexpr int kSegmentCountAt = 36;       // u32
inline constexpr int kSegmentTableAt = 40;       // u64 offset
inline constexpr int kObjectTableAt = 48;        // u64 offset
inline constexpr int kObjectCountAt = 56;        // u32
inline constexpr int kReservedAt = 60;           // u32, 0
}  // namespace header

// --- Note table: kNoteEntrySize bytes per note, sorted by note id ---------
inline constexpr uint32_t kNoteEntrySize = 16;
namespace note_entry {
inline constexpr int kNoteIdAt = 0;         // u32, never 0
inline constexpr int kClassAt = 4;          // u16
inline constexpr int kFlagsAt = 6;          // u16, kNoteHasFile...
inline constexpr int kFirstSegmentAt = 8;   // u32 index into segment table
inline constexpr int kSegmentCountAt = 12;  // u16, at most kMaxNoteSegments
inline constexpr int kReservedAt = 14;      // u16, 0
}  // namespace note_entry
// Set by the builder when the note holds a "$FILE" item: the search selects
// on it without reading the note's items.
inline constexpr uint16_t kNoteHasFile = 0x0001;
inline constexpr uint16_t kMaxNoteSegments = 64;

// --- Segment table: kSegmentEntrySize bytes per item segment ---------------
inline constexpr uint32_t kSegmentEntrySize = 16;
namespace segment_entry {
inline constexpr int kOffsetAt = 0;     // u64, a multiple of kSegmentAlign
inline constexpr int kLengthAt = 8;     // u32, at most kMaxSegmentLength
inline constexpr int kItemCountAt = 12; // u32, records in the segment
}  // namespace segment_entry
inline constexpr uint32_t kSegmentAlign = 8;
// Item and value positions are 16-bit offsets from the segment start.
inline constexpr uint32_t kMaxSegmentLength = 0xFFFF;

// --- Item record, inside a segment, 2-byte aligned --------------------------
// u16 name length, u16 value length, the name, a pad byte when the name length
// is odd, the value, a pad byte when the value length is odd. The value starts
// with its u16 data type.
inline constexpr uint32_t kItemHeaderSize = 4;
inline constexpr uint32_t kMinValueLength = 2;
inline constexpr uint32_t PadToEven(uint32_t n) { return n + (n & 1u); }
inline constexpr uint32_t ItemRecordSize(uint32_t nameLength,
                                         uint32_t valueLength) {
  return kItemHeaderSize + PadToEven(nameLength) + PadToEven(valueLength);
}
inline constexpr uint32_t ItemValueOffset(uint32_t nameLength) {
  return kItemHeaderSize + PadToEven(nameLength);
}

// Packed stored file object descriptor inside a value of data type 3.
inline constexpr uint32_t kFileObjectSize = 36;
namespace file_object {
inline constexpr int kObjectTypeAt = 0;        // u16
inline constexpr int kObjectIdAt = 2;          // u32
inline constexpr int kFileNameLengthAt = 6;    // u16
inline constexpr int kHostTypeAt = 8;          // u16
inline constexpr int kCompressionTypeAt = 10;  // u16
inline constexpr int kFileAttributesAt = 12;   // u16
inline constexpr int kFlagsAt = 14;            // u16
inline constexpr int kFileSizeAt = 16;         // u32
inline constexpr int kCreatedAt = 20;          // 8 bytes
inline constexpr int kModifiedAt = 28;         // 8 bytes
}  // namespace file_object

// --- Object table: kObjectEntrySize bytes per object, sorted by id ---------
inline constexpr uint32_t kObjectEntrySize = 24;
namespace object_entry {
inline constexpr int kObjectIdAt = 0;     // u32
inline constexpr int kTypeAt = 4;         // u16
inline constexpr int kClassAt = 6;        // u16
inline constexpr int kStoredSizeAt = 8;   // u32
inline constexpr int kReservedAt = 12;    // u32, 0
inline constexpr int kDataOffsetAt = 16;  // u64, + stored size <= file size
}  // namespace object_entry

inline constexpr uint16_t kTypeObject = 3;
inline constexpr uint16_t kTypeText = 1280;
inline constexpr uint16_t kTypeNumber = 768;
inline constexpr char kFileItemName[] = "$FILE";

}  // namespace kavel::qdx

#endif  // PLATFORM_DB_QDX_FORMAT_H_
