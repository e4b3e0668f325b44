/*
 * Turns an existing database file back into manifest text. DumpDatabase opens and loads the file.
 * Dumper then writes a comment with the object count, note count and file size, then one line per
 * object entry, then each note followed by its items. File items that a file line can state
 * exactly become file lines with explicit object ids, marked when their object cannot be found;
 * all other items are written as raw items. Damaged note entries and segments are recorded in the
 * output rather than ending the dump.
 */
#include "tools/qdxtool/database_dump.h"

#include <memory>
#include <unordered_set>

#include "platform/db/file_object_codec.h"
#include "platform/db/qdx_file.h"
#include "platform/db/qdx_format.h"
#include "platform/kavel_runtime.h"
#include "tools/qdxtool/manifest_writer.h"

namespace qdxtool {
namespace {

using kavel::qdx::ItemView;
using kavel::qdx::NoteEntry;
using kavel::qdx::QdxFile;

// An item that a file line can say exactly: a "$FILE" object value whose
// name takes the rest of the value.
bool IsPlainFileItem(const ItemView& item, FileObjectInfo* info) {
  using kavel::qdx::kFileObjectSize;
  using kavel::qdx::kMinValueLength;
  // The value holds a kMinValueLength prefix, the packed descriptor, then the name. The item is
  // plain only when the name fills exactly what remains, so any other layout falls back to a raw
  // item line.
  if (item.dataType != kavel::qdx::kTypeObject ||
      item.name != kavel::qdx::kFileItemName) {
    return false;
  }
  *info = kavel::qdx::UnpackFileObject(item.value + kMinValueLength);
  return item.valueLength - kMinValueLength - kFileObjectSize ==
         info->fileNameLength;
}

class Dumper {
 public:
  Dumper(const QdxFile& file, std::string* out) : file_(file), w_(out) {}

  void Run() {
    w_.Comment("objects: " + std::to_string(file_.objectCount()) +
               ", notes: " + std::to_string(file_.noteCount()) +
               ", file size: " + std::to_string(file_.fileSize()));
    for (uint32_t i = 0; i < file_.objectCount(); ++i) {
      kavel::qdx::ObjectEntry o = file_.ObjectAt(i);
      w_.Object(o.objectId, o.type, o.objectClass, o.storedSize);
    }
    for (uint32_t i = 0; i < file_.noteCount(); ++i) Note(file_.NoteAt(i));
  }

 private:
  void Note(const NoteEntry& note) {
    if (!file_.NoteEntryUsable(note)) {
      w_.Note(note.noteId, note.noteClass, std::nullopt);
      w_.Damage("note-entry");
      return;
    }
    // Items go to a separate buffer because the note line comes before them and depends on whether
    // any file item was seen.
    std::string items;
    ManifestWriter itemWriter(&items);
    bool hasFileItem = false;
    for (uint32_t s = 0; s < note.segmentCount; ++s) {
      kavel::qdx::Segment segment;
      // A segment that cannot be loaded ends the note's items with a comment, and the note is
      // still written with what came before.
      if (file_.LoadSegment(note.firstSegment + s, &segment) != NOERROR) {
        itemWriter.Comment("item segment " + std::to_string(s) +
                           " is damaged: " + KavelStatusText(ERR_NOTE_DAMAGED));
        break;
      }
      // A segment marker precedes every segment after the first, and also an empty first segment,
      // so segment boundaries carry over into the text.
      if (s > 0 || segment.length == 0) itemWriter.Segment();
      for (uint32_t at = 0; at < segment.length;) {
        ItemView item = kavel::qdx::ReadItem(segment, at);
        // This matches any item with the file item name, whatever its type, unlike
        // IsPlainFileItem.
        hasFileItem = hasFileItem || kavel::qdx::ItemNameEquals(
                                         item.name, kavel::qdx::kFileItemName);
        Item(item, &itemWriter);
        at += item.recordSize;
      }
    }
    bool flagged = (note.flags & kavel::qdx::kNoteHasFile) != 0;
    // The has-file flag is written only when it disagrees with whether the note's items include a
    // file item.
    w_.Note(note.noteId, note.noteClass,
            flagged == hasFileItem ? std::nullopt : std::optional(flagged));
    w_.Raw(items);
  }

  void Item(const ItemView& item, ManifestWriter* writer) {
    FileObjectInfo info;
    if (IsPlainFileItem(item, &info)) {
      ObjectReference ref;
      ref.explicitId = true;
      kavel::qdx::ObjectEntry object;
      // nextObjectIndex_ goes to every lookup and is kept across notes for the whole dump.
      ref.missing =
          !file_.FindObject(info.objectId, &object, &nextObjectIndex_);
      std::string_view name(
          reinterpret_cast<const char*>(item.value) +
              kavel::qdx::kMinValueLength + kavel::qdx::kFileObjectSize,
          info.fileNameLength);
      writer->File(info, name, ref);
      return;
    }
    writer->Item(item.name, item.dataType,
                 std::string_view(reinterpret_cast<const char*>(item.value) +
                                      kavel::qdx::kMinValueLength,
                                  item.valueLength - kavel::qdx::kMinValueLength));
  }

  const QdxFile& file_;
  ManifestWriter w_;
  uint32_t nextObjectIndex_ = 0;
};

}  // namespace

STATUS DumpDatabase(const std::string& path, std::string* out) {
  std::shared_ptr<QdxFile> file;
  STATUS status = QdxFile::Open(path, &file);
  if (status == NOERROR) status = file->Load();
  // On any open or load failure, the status is returned and nothing is written to out.
  if (status != NOERROR) return status;
  Dumper(*file, out).Run();
  return NOERROR;
}

}  // namespace qdxtool
