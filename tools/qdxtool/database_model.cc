/*
 * Builds the note contents that the builder writes out. FileItemPayload packs a file descriptor
 * and appends the raw name bytes. AppendItem places each item in a note's last segment and keeps
 * that segment's encodedSize as a running total, so that a segment is started once the next record
 * would pass the format's maximum segment length. NoteHasFileItem scans every segment for an item
 * with the file item name.
 */
#include "tools/qdxtool/database_model.h"

#include "platform/db/file_object_codec.h"
#include "platform/db/qdx_format.h"
#include "platform/db/qdx_items.h"

namespace qdxtool {

std::string FileItemPayload(const FileObjectInfo& info,
                            const std::string& name) {
  // The string starts as kFileObjectSize zero bytes so that PackFileObject has room to write the
  // descriptor in place; the name follows unchecked against the descriptor's own name length.
  std::string payload(kavel::qdx::kFileObjectSize, '\0');
  kavel::qdx::PackFileObject(info, reinterpret_cast<uint8_t*>(payload.data()));
  payload += name;
  return payload;
}

void AppendItem(NoteModel* note, ItemModel item) {
  // The value length counts the payload plus kMinValueLength, so an empty payload still costs
  // kMinValueLength bytes.
  uint32_t size = kavel::qdx::ItemRecordSize(
      static_cast<uint32_t>(item.name.size()),
      static_cast<uint32_t>(item.payload.size()) + kavel::qdx::kMinValueLength);
  // A `segment` line leaves an empty last segment, and items then fill it; an item whose record
  // alone exceeds the limit still goes into a fresh segment.
  if (note->segments.empty() ||
      note->segments.back().encodedSize + size > kavel::qdx::kMaxSegmentLength) {
    note->segments.emplace_back();
  }
  SegmentModel& segment = note->segments.back();
  segment.encodedSize += size;
  segment.items.push_back(std::move(item));
}

bool NoteHasFileItem(const NoteModel& note) {
  for (const SegmentModel& segment : note.segments) {
    for (const ItemModel& item : segment.items) {
      if (kavel::qdx::ItemNameEquals(item.name, kavel::qdx::kFileItemName)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace qdxtool
