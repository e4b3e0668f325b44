// What a database file holds, as the builder assembles it before writing:
// notes with their item segments, and objects.
#ifndef TOOLS_QDXTOOL_DATABASE_MODEL_H_
#define TOOLS_QDXTOOL_DATABASE_MODEL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kavel_types.h"

namespace qdxtool {

// Damage the builder writes on purpose, so that tests can reach every path
// of the reader's checks.
enum class ItemDamage {
  kNone,
  kValueOverrun,  // the record's value length runs past its segment
};
enum class SegmentDamage {
  kNone,
  kOutside,     // the segment's offset lies outside the file's metadata
  kWrongCount,  // the segment announces one item more than it holds
};

struct ItemModel {
  std::string name;
  uint16_t dataType = 0;
  std::string payload;  // the value's bytes after its data type
  ItemDamage damage = ItemDamage::kNone;
};

struct SegmentModel {
  std::vector<ItemModel> items;
  SegmentDamage damage = SegmentDamage::kNone;
  uint32_t encodedSize = 0;  // kept by AppendItem
};

struct NoteModel {
  uint32_t noteId = 0;
  uint16_t noteClass = 1;
  bool hasFile = false;       // the note table's attachments flag
  bool badEntry = false;      // the note table entry names no segments
  std::vector<SegmentModel> segments;
};

struct ObjectModel {
  uint32_t objectId = 0;
  uint16_t type = 0;
  uint16_t objectClass = 0;
  uint32_t storedSize = 0;
};

struct DatabaseModel {
  std::vector<NoteModel> notes;
  std::vector<ObjectModel> objects;
};

// Item payload of an attached file: the packed descriptor, then the name.
// The descriptor's name length is taken as given, so that it can announce
// more bytes than follow.
std::string FileItemPayload(const FileObjectInfo& info,
                            const std::string& name);

// Adds an item to the note's last segment, starting a new segment when
// there is none or the item would not fit the last one.
void AppendItem(NoteModel* note, ItemModel item);

// Whether any item of the note is named "$FILE" (ignoring case).
bool NoteHasFileItem(const NoteModel& note);

}  // namespace qdxtool

#endif  // TOOLS_QDXTOOL_DATABASE_MODEL_H_
